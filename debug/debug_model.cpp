/*
 * Holds the debugger's view of a running game. A DebugModel wraps a MainLoop's running and paused
 * flags and allows Run, Pause, Step, Stop and Restart only in the states Enabled names. It also
 * keeps a list of watch expressions and builds text windows for globals, the room's instances,
 * chosen instances' local variables and messages. Refresh recomputes the panels, every watch value
 * and the visible windows, and the methods that change something call it afterwards. Watch and
 * execute code runs on a temporary instance that is created and destroyed around each run. A
 * file-wide pointer lets other code reach the current model through SetCurrentDebugModel and
 * CurrentDebugModel.
 */
#include "debug/debug_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "base/file_io.h"
#include "debug/debug_messages.h"
#include "graphics/sprite.h"
#include "motion/collision.h"
#include "script/code.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/variable_names.h"
#include "script/variables.h"
#include "world/game_world.h"
#include "world/instance.h"
#include "world/main_loop.h"
#include "world/object.h"
#include "world/room.h"

namespace kestrin {

namespace {

// Null until SetCurrentDebugModel is called; the DebugModel constructor does not set it.
DebugModel* g_current = nullptr;

// Watch files are lists of expressions: a megabyte is far more than anyone types.
constexpr uint64_t kMaxWatchFileBytes = 1u << 20;

bool NearInteger(double value) {
    return std::fabs(value - std::nearbyint(value)) < 1e-12;
}

// 400 bytes hold any double with 0 decimals: the largest double has 309 digits before the point.
std::string Fixed(double value, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // A tiny negative rounds to "-0.00"; the window shows no sign on a zero.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// The built-in variable's value through its read routine; the real 0 when it cannot be read.
RValue ReadBuiltin(std::string_view name, CScriptInstance* instance) {
    RValue value;
    const RBuiltinVariable* variable = BuiltinVariable(VariableIndex(name));
    if (variable && variable->read && !variable->read(instance, 0, value)) value = RValue();
    return value;
}

void AppendBuiltins(std::string& text, std::initializer_list<std::string_view> names,
                    CScriptInstance* instance) {
    for (std::string_view name : names) text += DebugVariableLine(name, ReadBuiltin(name, instance));
}

// User variables in the list's own order, one DebugVariableLine each.
void AppendVariables(std::string& text, const CVariableList& list) {
    for (const RVariable& v : list.Variables()) text += DebugVariableLine(VariableName(v.ind), v.simplevalue);
}

// An integer answer as the prompts read one: optional blanks around an optional sign and digits.
std::optional<int32_t> ParseInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Gives code a self and other to run against: created at 0,0 on construction and destroyed when
// the scope ends, so nothing outlives the run.
struct TemporaryInstance {
    TemporaryInstance() { instance.Create(0, 0, 0, 0); }
    ~TemporaryInstance() { instance.Destroy(); }
    CInstance instance;
};

} // namespace

// Prints with the fewest even number of decimals, from 2 to 8, that is exact, else 10: 3 gives
// "3", 2.5 gives "2.50", 0.125 gives "0.1250" and 1/3 gives "0.3333333333".
std::string DebugRealText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (NearInteger(value)) {
        const double whole = std::nearbyint(value);
        // Whole numbers of the integer range print as the integer, which is what %.0f gives,
        // without the formatting machinery: the window shows many of them every step.
        if (std::fabs(whole) < 9e15) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(whole)).ptr;
            return std::string(digits, end);
        }
        return Fixed(whole, 0);
    }
    for (int decimals = 2; decimals <= 8; decimals += 2)
        if (NearInteger(value * std::pow(10.0, decimals))) return Fixed(value, decimals);
    return Fixed(value, 10);
}

std::string DebugValueText(const RValue& value) {
    return value.IsString() ? std::string(value.str()) : DebugRealText(value.val());
}

// The name and colon are padded to 20 columns, e.g. "x:" plus 18 spaces then "3\r\n"; a name of 19
// or more characters gets no padding.
std::string DebugVariableLine(std::string_view name, const RValue& value) {
    std::string line(name);
    line += ':';
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    line += DebugValueText(value);
    line += "\r\n";
    return line;
}

std::string DebugSeparatorLine() {
    return std::string(32, '_') + "\r\n";
}

// Four groups separated by lines of underscores: mouse and keyboard, game and room, files and
// errors, then the user's globals, with the built-ins read against a temporary instance.
std::string GlobalVariablesText() {
    TemporaryInstance temporary;
    CScriptInstance* self = &temporary.instance;
    std::string text;
    AppendBuiltins(text,
                   {"mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key",
                    "keyboard_lastkey", "keyboard_lastchar", "keyboard_string"},
                   self);
    text += DebugSeparatorLine();
    AppendBuiltins(text,
                   {"score", "lives", "health", "room", "room_width", "room_height", "room_speed",
                    "room_persistent", "cursor_sprite"},
                   self);
    text += DebugSeparatorLine();
    AppendBuiltins(text,
                   {"working_directory", "temp_directory", "program_directory", "secure_mode",
                    "error_occurred", "error_last"},
                   self);
    text += DebugSeparatorLine();
    AppendVariables(text, Globals().List());
    return text;
}

std::string AllInstancesText() {
    std::string text;
    WriteAllInstancesText(text);
    return text;
}

// Replaces text with the header and then one line per unmarked instance: the id right-aligned in 6
// columns, and the object and sprite names right-aligned in 14; longer names overflow their
// columns.
void WriteAllInstancesText(std::string& text) {
    text = msg::kInstancesHeader;
    const CRoom* room = World().Current();
    // With no room, only the header remains.
    if (!room) return;
    // Rebuilt on every refresh, into the block of the last one, each line put together in
    // place and appended once, the names looked up once for a run of the same object.
    constexpr size_t kIdWidth = 6, kNameWidth = 14;
    // INT32_MIN stands for no lookup yet, so the first instance always looks up both names.
    int32_t lastObject = INT32_MIN, lastSprite = INT32_MIN;
    std::string_view objectName, spriteName;
    char line[256];
    for (const auto& instance : room->r_instance) {
        if (instance->i_marked) continue;
        if (instance->i_objectindex != lastObject) {
            lastObject = instance->i_objectindex;
            objectName = Objects().Name(lastObject);
        }
        if (instance->i_spriteindex != lastSprite) {
            lastSprite = instance->i_spriteindex;
            spriteName = Sprite_NameView(lastSprite);
        }
        char* at = line;
        auto padded = [&at](std::string_view field, size_t width) {
            // Names are as long as their authors made them: padded, never cut.
            if (field.size() < width) at = std::fill_n(at, width - field.size(), ' ');
            at = std::copy(field.begin(), field.end(), at);
        };
        char id[16];
        const auto end = std::to_chars(id, id + sizeof id, instance->i_id).ptr;
        // The line buffer leaves 64 bytes for id, padding and separators; names longer than 192
        // bytes together take the slower path that appends straight to text.
        if (objectName.size() + spriteName.size() > sizeof line - 64) {
            // Long names: the line as pieces.
            auto piece = [&text](std::string_view field, size_t width) {
                if (field.size() < width) text.append(width - field.size(), ' ');
                text += field;
            };
            piece(std::string_view(id, static_cast<size_t>(end - id)), kIdWidth);
            text += ' ';
            piece(objectName, kNameWidth);
            text += ' ';
            piece(spriteName, kNameWidth);
            text += "\r\n";
            continue;
        }
        padded(std::string_view(id, static_cast<size_t>(end - id)), kIdWidth);
        *at++ = ' ';
        padded(objectName, kNameWidth);
        *at++ = ' ';
        padded(spriteName, kNameWidth);
        *at++ = '\r';
        *at++ = '\n';
        // The whole line is appended to text at once.
        text.append(line, static_cast<size_t>(at - line));
    }
}

// Builds a key of what the window shows: each unmarked instance's id, object and sprite, plus the
// names looked up. The text is rewritten only when this differs from the stored key, so an
// unchanged room costs no rebuild.
void RefreshAllInstancesText(std::string& text, AllInstancesKey& key) {
    AllInstancesKey now;
    now.rows.reserve(key.rows.size());
    now.valid = true;
    if (const CRoom* room = World().Current()) {
        int32_t lastObject = INT32_MIN, lastSprite = INT32_MIN;
        // Each name as its length and bytes, so two lists of names cannot read alike.
        auto name = [&now](std::string_view n) {
            const uint32_t size = static_cast<uint32_t>(n.size());
            // The length goes in front as 4 raw bytes, so "ab","c" and "a","bc" give different
            // keys.
            now.names.append(reinterpret_cast<const char*>(&size), sizeof size);
            now.names += n;
        };
        for (const auto& instance : room->r_instance) {
            if (instance->i_marked) continue;
            if (instance->i_objectindex != lastObject) {
                lastObject = instance->i_objectindex;
                name(Objects().Name(lastObject));
            }
            if (instance->i_spriteindex != lastSprite) {
                lastSprite = instance->i_spriteindex;
                name(Sprite_NameView(lastSprite));
            }
            // Three ints per row, in room order.
            now.rows.insert(now.rows.end(), {instance->i_id, lastObject, lastSprite});
        }
    } else {
        now.rows.push_back(INT32_MIN); // no room: unlike any room, empty ones included
    }
    // The first call finds key.valid false and always writes the text.
    if (key.valid && key.rows == now.rows && key.names == now.names) return;
    key = std::move(now);
    WriteAllInstancesText(text);
}

// An id of -1 means search by object name, taking the first unmarked instance of that object in
// room order; any other id matches the instance with that id.
CInstance* FindShownInstance(int32_t id, std::string_view objectName) {
    const CRoom* room = World().Current();
    if (!room) return nullptr;
    for (const auto& instance : room->r_instance) {
        if (instance->i_marked) continue;
        if (id != -1 ? instance->i_id == id
                     : Objects().Exists(instance->i_objectindex) &&
                           Objects().Name(instance->i_objectindex) == objectName)
            return instance.get();
    }
    return nullptr;
}

std::string LocalVariablesText(int32_t id, std::string_view objectName) {
    CInstance* instance = FindShownInstance(id, objectName);
    // When the instance is gone, the window shows the no-such-instance message in place of
    // variables.
    if (!instance) return msg::kNoSuchInstance;
    std::string text;
    AppendBuiltins(
        text,
        {"x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction"},
        instance);
    text += DebugSeparatorLine();
    AppendBuiltins(text,
                   {"id", "object_index", "sprite_index", "image_index", "image_single", "image_speed",
                    "image_xscale", "image_yscale", "mask_index", "solid", "visible", "persistent", "depth"},
                   instance);
    text += DebugSeparatorLine();
    AppendBuiltins(text, {"path_index", "path_position", "path_orientation", "path_scale"}, instance);
    text += DebugSeparatorLine();
    AppendVariables(text, instance->i_vars);
    return text;
}

// When instances overlap, the last one in room order wins; -1 when the point hits nothing or there
// is no room.
int32_t InstanceAtPoint(double x, double y) {
    const CRoom* room = World().Current();
    if (!room) return -1;
    int32_t found = -1;
    for (const auto& instance : room->r_instance)
        if (!instance->i_marked && Collision_Point(*instance, x, y, true)) found = instance->i_id;
    return found;
}

DebugModel* CurrentDebugModel() {
    return g_current;
}

void SetCurrentDebugModel(DebugModel* model) {
    g_current = model;
}

// The messages window is not made here; ShowMessages or AddMessage create it on first use.
DebugModel::DebugModel(MainLoop* loop) : loop_(loop) {
    global_.caption = msg::kGlobalCaption;
    instances_.caption = msg::kInstancesCaption;
}

bool DebugModel::Running() const {
    return loop_ && loop_->state.running;
}

bool DebugModel::Paused() const {
    return loop_ && loop_->state.paused;
}

// With no loop every action is refused, since Running() and Paused() are both false.
bool DebugModel::Enabled(DebugAction action) const {
    switch (action) {
    case DebugAction::Run:
    case DebugAction::Step:
        return Running() && Paused();
    case DebugAction::Pause:
        return Running() && !Paused();
    case DebugAction::Stop:
    case DebugAction::Restart:
        return Running();
    }
    return false;
}

bool DebugModel::Run() {
    if (!Enabled(DebugAction::Run)) return false;
    loop_->state.paused = false;
    return true;
}

bool DebugModel::Pause() {
    if (!Enabled(DebugAction::Pause)) return false;
    loop_->state.paused = true;
    return true;
}

bool DebugModel::Step() {
    if (!Enabled(DebugAction::Step)) return false;
    // One step while the game stays paused.
    loop_->StepOnce();
    return true;
}

bool DebugModel::Stop() {
    if (!Enabled(DebugAction::Stop)) return false;
    // The loop then returns and the session ends the game with its end events.
    loop_->state.running = false;
    loop_->state.paused = false;
    return true;
}

bool DebugModel::Restart() {
    if (!Enabled(DebugAction::Restart)) return false;
    // Restart is left as a request on the world, and the game is unpaused.
    World().room_request = kRequestRestart;
    loop_->state.paused = false;
    return true;
}

bool DebugModel::Perform(DebugAction action) {
    switch (action) {
    case DebugAction::Run:
        return Run();
    case DebugAction::Pause:
        return Pause();
    case DebugAction::Step:
        return Step();
    case DebugAction::Stop:
        return Stop();
    case DebugAction::Restart:
        return Restart();
    }
    return false;
}

// Closing while paused ends the game through Stop; a running game keeps running.
void DebugModel::CloseWindow() {
    shown_ = false;
    if (Paused()) (void)Stop();
}

namespace {

// The value stays the default RValue when the run fails, and its error is cleared.
std::string RunWatch(CCode& code) {
    TemporaryInstance temporary;
    RValue value;
    // A failing watch shows ERROR; it is not the player's error to see.
    if (!RunCodeValue(&temporary.instance, &temporary.instance, code, value)) ClearCodeError();
    return DebugValueText(value);
}

} // namespace

// Compiles afresh on every call, with nothing kept.
std::string DebugModel::EvaluateWatch(std::string_view expression) {
    CCode code(expression, true);
    if (!code.Compile()) {
        ClearCodeError();
        return msg::kCompileError;
    }
    return RunWatch(code);
}

// Recompiled only when never compiled, when NameGeneration has moved on or when the text changed.
// A failed compile is kept as null code, so a broken watch is not recompiled on every refresh.
std::string DebugModel::EvaluateWatch(DebugWatch& watch) {
    DebugWatchCompiled& kept = watch.compiled;
    if (!kept.valid || kept.generation != NameGeneration() || kept.text != watch.expression) {
        auto code = std::make_shared<CCode>(watch.expression, true);
        const bool compiled = code->Compile();
        if (!compiled) ClearCodeError();
        // Read after compiling: a compilation may itself add the names it meets.
        kept.generation = NameGeneration();
        kept.text = watch.expression;
        kept.code = compiled ? std::move(code) : nullptr;
        kept.valid = true;
    }
    if (!kept.code) return msg::kCompileError;
    return RunWatch(*kept.code);
}

// An empty expression is refused; Refresh gives the new watch its first value.
bool DebugModel::AddWatch(std::string_view expression) {
    if (expression.empty()) return false;
    DebugWatch& watch = watches_.emplace_back();
    watch.expression = std::string(expression);
    Refresh();
    return true;
}

bool DebugModel::DeleteWatch(size_t row) {
    if (row >= watches_.size()) return false;
    watches_.erase(watches_.begin() + static_cast<ptrdiff_t>(row));
    Refresh();
    return true;
}

// A row past the end appends a new watch instead.
bool DebugModel::ChangeWatch(size_t row, std::string_view expression) {
    if (row >= watches_.size()) return AddWatch(expression);
    if (expression.empty()) return false;
    watches_[row].expression = std::string(expression);
    Refresh();
    return true;
}

void DebugModel::ClearWatches() {
    watches_.clear();
    Refresh();
}

// Appends to the present watches, from a file of at most kMaxWatchFileBytes; "a\nb\n" gives two
// watches, and "a\n\nb" three, the middle one empty, unlike AddWatch, which refuses empty
// expressions.
bool DebugModel::LoadWatches(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (ReadRegularFile(path, bytes, kMaxWatchFileBytes) != FileReadStatus::Ok) return false;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Every line is a watch, as the file was written; only a missing last line is none.
        watches_.emplace_back().expression = std::string(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    Refresh();
    return true;
}

// Truncates the file and writes one watch per CRLF line; false when the file could not be opened
// or written.
bool DebugModel::SaveWatches(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const DebugWatch& watch : watches_) out << watch.expression << "\r\n";
    out.flush();
    return static_cast<bool>(out);
}

DebugModel::ExecuteResult DebugModel::Execute(std::string_view text) {
    if (text.empty()) return ExecuteResult::Empty;
    // Kept even when the code then fails to compile.
    last_code_ = std::string(text);
    CCode code(text, false);
    if (!code.Compile()) {
        ClearCodeError();
        return ExecuteResult::CompileError;
    }
    {
        // The temporary instance is destroyed before Refresh, so the windows show the code's
        // effects without it.
        TemporaryInstance temporary;
        RValue result;
        (void)RunCodeReported(&temporary.instance, &temporary.instance, code, result);
    }
    Refresh();
    return ExecuteResult::Ran;
}

int32_t DebugModel::RoomSpeed() const {
    const CRoom* room = World().Current();
    return room ? room->r_speed : 0;
}

// A non-number or a missing room leaves the speed unchanged and returns false; "0" and "-5" both
// set 1.
bool DebugModel::SetSpeed(std::string_view answer) {
    const std::optional<int32_t> speed = ParseInteger(answer);
    CRoom* room = World().Current();
    if (!speed || !room) return false;
    // The loop would correct a speed below 1 after the next step; a paused game single-stepped
    // never gets there, and everything else that reads the speed expects it positive.
    room->r_speed = std::max(*speed, 1);
    Refresh();
    return true;
}

void DebugModel::ShowGlobal() {
    global_.visible = true;
    Refresh();
}

void DebugModel::ShowInstances() {
    instances_.visible = true;
    Refresh();
}

void DebugModel::ShowMessages() {
    if (!messages_) {
        messages_.emplace();
        messages_->caption = msg::kMessagesCaption;
    }
    messages_->visible = true;
}

// Reuses the first hidden window before adding one. A whole number picks an instance by id, e.g.
// "17"; anything else, e.g. "mover", picks the first instance of that object.
std::optional<size_t> DebugModel::ShowLocal(std::string_view answer) {
    size_t index = locals_.size();
    for (size_t i = 0; i < locals_.size(); ++i)
        if (!locals_[i].visible) {
            index = i;
            break;
        }
    if (index == locals_.size()) {
        if (locals_.size() >= kMaxLocalWindows) return std::nullopt;
        locals_.emplace_back();
    }
    DebugTextWindow& window = locals_[index];
    window.caption = msg::kLocalCaption + std::string(answer);
    if (const std::optional<int32_t> id = ParseInteger(answer)) {
        window.id = *id;
        window.object_name.clear();
    } else {
        window.id = -1;
        window.object_name = std::string(answer);
    }
    window.visible = true;
    Refresh();
    return index;
}

// When the text grows past kMaxMessageBytes, everything before the first line break within the
// last kMaxMessageBytes bytes is cut; with no break there, the text is cleared.
void DebugModel::AddMessage(std::string_view text) {
    if (!messages_) {
        messages_.emplace();
        messages_->caption = msg::kMessagesCaption;
    }
    std::string& all = messages_->text;
    all.append(text);
    all += "\r\n";
    if (all.size() > kMaxMessageBytes) {
        // Drop whole lines from the front.
        size_t cut = all.find("\r\n", all.size() - kMaxMessageBytes);
        all.erase(0, cut == std::string::npos ? all.size() : cut + 2);
    }
    // Stays set until TakeMessageAdded reads and clears it.
    message_added_ = true;
}

bool DebugModel::TakeMessageAdded() {
    const bool added = message_added_;
    message_added_ = false;
    return added;
}

void DebugModel::UpdateMouseId() {
    TemporaryInstance temporary;
    const double x = ReadBuiltin("mouse_x", &temporary.instance).val();
    const double y = ReadBuiltin("mouse_y", &temporary.instance).val();
    const int32_t id = InstanceAtPoint(x, y);
    // With nothing under the mouse, the panel shows the prefix alone.
    mouse_panel_ = msg::kMouseIdPrefix;
    if (id != -1) mouse_panel_ += std::to_string(id);
}

void DebugModel::RefreshLocal(DebugTextWindow& window) {
    window.text = LocalVariablesText(window.id, window.object_name);
}

// Hidden global, local and instance windows are not rebuilt; the messages window is not rebuilt
// here, since AddMessage writes into it directly.
void DebugModel::Refresh() {
    fps_panel_ = std::to_string(loop_ ? loop_->Fps() : 0) + msg::kFpsSuffix;
    const CRoom* room = World().Current();
    // Counts every instance in the room, marked ones included, unlike the instances window, which
    // skips them.
    inst_panel_ = std::to_string(room ? room->r_instance.size() : 0) + msg::kInstSuffix;
    UpdateMouseId();
    for (DebugWatch& watch : watches_) watch.value = EvaluateWatch(watch);
    if (global_.visible) global_.text = GlobalVariablesText();
    for (DebugTextWindow& window : locals_)
        if (window.visible) RefreshLocal(window);
    if (instances_.visible) RefreshAllInstancesText(instances_.text, instances_key_);
}

} // namespace kestrin
