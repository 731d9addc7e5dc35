/*
 * Writes and reads a saved game as one byte stream: a version number and the game id, then the
 * Header, Globals and Rooms parts, an extension marker, and the Extension part. Each part is made
 * by running every module state's save or load callback in turn. Loading parses the whole stream
 * first and queues each change as a commit closure in SavedGameLoad. Only when every part has been
 * read do the commits run, so a refused or damaged file leaves the running game untouched.
 * Game_Save and Game_Load add file lookup, secure-mode refusal and error reports, and the F5/F6
 * keys and the game_save/game_load routines call into them.
 */
#include "game/saved_game.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "base/file_access.h"
#include "base/file_io.h"
#include "base/game_file.h"
#include "base/numeric.h"
#include "base/stream.h"
#include "game/compose.h"
#include "script/builtin_args.h"
#include "script/random.h"
#include "script/run_error.h"
#include "script/value.h"
#include "script/variables.h"
#include "world/game_variables.h"
#include "world/game_world.h"
#include "world/input_state.h"
#include "world/instance.h"
#include "world/main_loop.h"
#include "world/object.h"
#include "world/room.h"

namespace kestrin {

namespace {

// Error texts, each followed by the file name exactly as the script gave it.
constexpr const char* kSecureSave = "In secure mode you cannot save game to file ";
constexpr const char* kSaveFailed = "Failed to save game to file ";
constexpr const char* kLoadFailed = "Failed to load game from file ";
constexpr const char* kOtherVersion = "Cannot load game saved with other version.";
constexpr const char* kOtherGame = "This is a save file for a different game!";
// Written at the start of every room record; LoadRoomStateFromStream refuses a room with any other
// number, and that makes the whole load Damaged.
constexpr int32_t kRoomStateVersion = 540;

// A function-local static, so the hooks exist on first use; SetSavedGameHooks replaces all of them
// at once.
SavedGameHooks& Hooks() {
    static SavedGameHooks hooks;
    return hooks;
}

// The hook wins when it is set; otherwise the current loop's flag is used; with neither, the
// answer is true.
bool AutomaticDrawNow() {
    if (Hooks().automatic_draw) return Hooks().automatic_draw();
    const MainLoop* loop = CurrentLoop();
    return loop ? loop->state.automatic_draw : true;
}

// ---- The parts of a room ----

void SaveLayer(const CBack& b, CStream& out) {
    // The stream has no field tags, so LoadLayer must read these in exactly this order and with
    // the same kinds; a field added to only one side shifts every later read.
    out.WriteBoolean(b.visible);
    out.WriteBoolean(b.foreground);
    out.WriteInteger(b.index);
    out.WriteReal(b.x);
    out.WriteReal(b.y);
    out.WriteBoolean(b.htiled);
    out.WriteBoolean(b.vtiled);
    out.WriteReal(b.xscale);
    out.WriteReal(b.yscale);
    out.WriteReal(b.hspeed);
    out.WriteReal(b.vspeed);
    out.WriteInteger(b.blend);
    out.WriteReal(b.alpha);
}

// Mirrors SaveLayer field for field.
void LoadLayer(CBack& b, CStream& in) {
    b.visible = in.ReadBoolean();
    b.foreground = in.ReadBoolean();
    b.index = in.ReadInteger();
    b.x = in.ReadReal();
    b.y = in.ReadReal();
    b.htiled = in.ReadBoolean();
    b.vtiled = in.ReadBoolean();
    b.xscale = in.ReadReal();
    b.yscale = in.ReadReal();
    b.hspeed = in.ReadReal();
    b.vspeed = in.ReadReal();
    b.blend = in.ReadInteger();
    b.alpha = in.ReadReal();
}

void SaveView(const CView& v, CStream& out) {
    // The visibility flag, the eight view and port integers, the angle as a real, then border,
    // speed and followed object; LoadView reads the same sequence.
    out.WriteBoolean(v.visible);
    for (int32_t value : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport})
        out.WriteInteger(value);
    out.WriteReal(v.angle);
    for (int32_t value : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object}) out.WriteInteger(value);
}

void LoadView(CView& v, CStream& in) {
    v.visible = in.ReadBoolean();
    for (int32_t* value : {&v.xview, &v.yview, &v.wview, &v.hview, &v.xport, &v.yport, &v.wport, &v.hport})
        *value = in.ReadInteger();
    v.angle = in.ReadReal();
    for (int32_t* value : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object})
        *value = in.ReadInteger();
}

void SaveTile(const RTile& t, CStream& out) {
    // Position, then the five integers of source index and rectangle, then the rest; LoadTile
    // keeps the same order.
    out.WriteReal(t.x);
    out.WriteReal(t.y);
    for (int32_t value : {t.index, t.xo, t.yo, t.w, t.h}) out.WriteInteger(value);
    out.WriteReal(t.depth);
    out.WriteInteger(t.id);
    out.WriteReal(t.xscale);
    out.WriteReal(t.yscale);
    out.WriteInteger(t.blend);
    out.WriteReal(t.alpha);
    out.WriteBoolean(t.visible);
}

void LoadTile(RTile& t, CStream& in) {
    t.x = in.ReadReal();
    t.y = in.ReadReal();
    for (int32_t* value : {&t.index, &t.xo, &t.yo, &t.w, &t.h}) *value = in.ReadInteger();
    t.depth = in.ReadReal();
    t.id = in.ReadInteger();
    t.xscale = in.ReadReal();
    t.yscale = in.ReadReal();
    t.blend = in.ReadInteger();
    t.alpha = in.ReadReal();
    t.visible = in.ReadBoolean();
}

void SaveInstances(const std::vector<std::unique_ptr<CInstance>>& list, CStream& out) {
    // The count comes first so the reader can size its list; the records follow in list order.
    out.WriteInteger(static_cast<int32_t>(list.size()));
    for (const auto& instance : list) SaveInstanceToStream(*instance, out);
}

// Reading in place, the room's lists are made as each instance is read (`lists`, for the
// active list) rather than by a walk over them all afterwards.
void LoadInstances(std::vector<std::unique_ptr<CInstance>>& list, CStream& in, RecordReading reading,
                   CRoom* lists = nullptr) {
    // The cursor reads the stream's bytes directly and hands the position back through Finish;
    // lists are only passed for the active list, so deactivated instances are not entered into the
    // room's lists.
    if (reading == RecordReading::InPlace) {
        StreamCursor cursor(in);
        // The smallest record size is passed with the count, so a count larger than the remaining
        // bytes could hold is refused before anything is reserved.
        const size_t count = cursor.CheckCount(cursor.ReadInteger(), kSavedInstanceMinBytes);
        list.clear();
        list.reserve(count);
        if (lists) lists->StartLists(count);
        for (size_t n = 0; n < count; ++n) {
            auto instance = std::make_unique<CInstance>();
            LoadInstanceInPlace(*instance, cursor);
            if (lists) lists->ListInstance(instance.get());
            list.push_back(std::move(instance));
        }
        cursor.Finish(in);
        return;
    }
    // The plain path builds no lists here; LoadRoomStateFromStream calls RebuildLists once the
    // whole room is read.
    const size_t count = in.CheckCount(in.ReadInteger(), kSavedInstanceMinBytes);
    list.clear();
    list.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        auto instance = std::make_unique<CInstance>();
        LoadInstanceFromStream(*instance, in);
        list.push_back(std::move(instance));
    }
}

} // namespace

void SetSavedGameHooks(SavedGameHooks hooks) {
    Hooks() = std::move(hooks);
}

// Its order must match ReadInstanceFields, followed by the creation code and the variable list
// read by LoadInstanceFromStream and LoadInstanceInPlace.
void SaveInstanceToStream(const CInstance& i, CStream& out) {
    out.WriteInteger(i.i_id);
    out.WriteInteger(i.i_spriteindex);
    for (double v :
         {i.i_imageindex, i.i_imagespeed, i.i_imagescalex, i.i_imagescaley, i.i_imageangle, i.i_imagealpha})
        out.WriteReal(v);
    // The blend colour is stored as a signed integer, and ReadInstanceFields casts it back to
    // unsigned, so its bits survive the round trip.
    out.WriteInteger(static_cast<int32_t>(i.i_imageblend));
    out.WriteInteger(i.i_maskindex);
    for (double v :
         {i.i_depth, i.i_x, i.i_y, i.i_xstart, i.i_ystart, i.i_xprevious, i.i_yprevious, i.i_direction,
          i.i_speed, i.i_friction, i.i_gravitydir, i.i_gravity, i.i_hspeed, i.i_vspeed})
        out.WriteReal(v);
    for (int32_t v : {i.i_bbox.left, i.i_bbox.right, i.i_bbox.top, i.i_bbox.bottom}) out.WriteInteger(v);
    out.WriteBoolean(i.i_visible);
    out.WriteBoolean(i.i_solid);
    out.WriteBoolean(i.i_persistent);
    out.WriteInteger(i.i_objectindex);
    for (int32_t alarm : i.i_timer) out.WriteInteger(alarm);
    out.WriteBoolean(i.i_marked);
    out.WriteBoolean(i.i_deactivated);
    out.WriteInteger(i.i_pathindex);
    for (double v :
         {i.i_pathposition, i.i_pathpositionprevious, i.i_pathspeed, i.i_pathscale, i.i_pathorientation})
        out.WriteReal(v);
    out.WriteInteger(i.i_pathend);
    out.WriteReal(i.i_pathxstart);
    out.WriteReal(i.i_pathystart);
    out.WriteInteger(i.i_timelineindex);
    out.WriteReal(i.i_timelineposition);
    out.WriteReal(i.i_timelinespeed);
    out.WriteBoolean(i.i_timelinerunning);
    out.WriteBoolean(i.i_timelineloop);
    out.WriteString(i.i_initcode);
    i.i_vars.SaveToStream(out);
}

namespace {

// Every field of an instance record before its creation code, through either reader (the
// stream's own reads or a cursor over its bytes): one list, so the two paths cannot drift.
template <typename Reader> void ReadInstanceFields(CInstance& i, Reader& in) {
    // Both readers supply ReadInteger, ReadReal and ReadBoolean with the same meaning, so one
    // template fixes the field order for both.
    i.i_id = in.ReadInteger();
    i.i_spriteindex = in.ReadInteger();
    for (double* v : {&i.i_imageindex, &i.i_imagespeed, &i.i_imagescalex, &i.i_imagescaley, &i.i_imageangle,
                      &i.i_imagealpha})
        *v = in.ReadReal();
    i.i_imageblend = static_cast<uint32_t>(in.ReadInteger());
    i.i_maskindex = in.ReadInteger();
    for (double* v :
         {&i.i_depth, &i.i_x, &i.i_y, &i.i_xstart, &i.i_ystart, &i.i_xprevious, &i.i_yprevious,
          &i.i_direction, &i.i_speed, &i.i_friction, &i.i_gravitydir, &i.i_gravity, &i.i_hspeed, &i.i_vspeed})
        *v = in.ReadReal();
    for (int32_t* v : {&i.i_bbox.left, &i.i_bbox.right, &i.i_bbox.top, &i.i_bbox.bottom})
        *v = in.ReadInteger();
    i.i_visible = in.ReadBoolean();
    i.i_solid = in.ReadBoolean();
    i.i_persistent = in.ReadBoolean();
    // The object is looked up by index when used; one that no longer exists leaves none.
    i.i_objectindex = in.ReadInteger();
    // Both sides walk i_timer with a range loop, so the number of alarms read equals the number
    // written.
    for (int32_t& alarm : i.i_timer) alarm = in.ReadInteger();
    i.i_marked = in.ReadBoolean();
    i.i_deactivated = in.ReadBoolean();
    i.i_pathindex = in.ReadInteger();
    for (double* v :
         {&i.i_pathposition, &i.i_pathpositionprevious, &i.i_pathspeed, &i.i_pathscale, &i.i_pathorientation})
        *v = in.ReadReal();
    i.i_pathend = in.ReadInteger();
    i.i_pathxstart = in.ReadReal();
    i.i_pathystart = in.ReadReal();
    i.i_timelineindex = in.ReadInteger();
    i.i_timelineposition = in.ReadReal();
    i.i_timelinespeed = in.ReadReal();
    i.i_timelinerunning = in.ReadBoolean();
    i.i_timelineloop = in.ReadBoolean();
}

} // namespace

// The stream path: creation code as a string, then the variables through their own stream loader.
void LoadInstanceFromStream(CInstance& i, CStream& in) {
    ReadInstanceFields(i, in);
    i.i_initcode = in.ReadString();
    i.i_vars.LoadFromStream(in);
}

void LoadInstanceInPlace(CInstance& i, StreamCursor& in) {
    ReadInstanceFields(i, in);
    // The cursor path borrows the string's bytes; valid UTF-8 is copied as it is, and anything
    // else is stored as a sanitized copy.
    const std::string_view code = in.ReadStringBytes();
    if (IsValidUtf8(code)) [[likely]]
        i.i_initcode.assign(code);
    else
        i.i_initcode = SanitizeUtf8(code);
    i.i_vars.LoadInPlace(in);
}

void SaveRoomStateToStream(const CRoom& room, CStream& out) {
    // The version comes first so a reader can reject the record before reading any field.
    out.WriteInteger(kRoomStateVersion);
    out.WriteString(room.r_caption);
    out.WriteInteger(room.r_width);
    out.WriteInteger(room.r_height);
    out.WriteInteger(room.r_speed);
    out.WriteBoolean(room.r_persistent);
    out.WriteInteger(room.r_color);
    // Two bits: 1 when the colour is shown, 2 when the view background is not cleared. Showing
    // colour without clearing gives 3, which reads back as shown and not cleared.
    out.WriteInteger((room.r_showcolor ? 1 : 0) | (room.r_clearViewBackground ? 0 : 2));
    out.WriteString(room.r_code);
    // The count is written as the constant, and the reader refuses any other value.
    out.WriteInteger(kRoomLayerCount);
    for (const CBack& b : room.r_background) SaveLayer(b, out);
    out.WriteBoolean(room.r_enableviews);
    out.WriteInteger(kRoomViewCount);
    for (const CView& v : room.r_view) SaveView(v, out);
    SaveInstances(room.r_instance, out);
    SaveInstances(room.r_instance_deact, out);
    // The tile count goes before the tiles so the reader can allocate them all at once.
    out.WriteInteger(room.r_tnumb());
    for (const RTile& t : room.r_tile) SaveTile(t, out);
}

// False on a wrong version or layer or view count; a short stream throws StreamError, which
// LoadGameFromBytes turns into Damaged.
bool LoadRoomStateFromStream(CRoom& room, CStream& in, RecordReading reading) {
    if (in.ReadInteger() != kRoomStateVersion) return false;
    room.r_caption = in.ReadString();
    room.r_width = in.ReadInteger();
    room.r_height = in.ReadInteger();
    room.r_speed = in.ReadInteger();
    room.r_persistent = in.ReadBoolean();
    room.r_color = in.ReadInteger();
    const int32_t flags = in.ReadInteger();
    room.r_showcolor = (flags & 1) != 0;
    room.r_clearViewBackground = (flags & 2) == 0;
    room.r_code = in.ReadString();
    if (in.ReadInteger() != kRoomLayerCount) return false;
    for (CBack& b : room.r_background) LoadLayer(b, in);
    room.r_enableviews = in.ReadBoolean();
    if (in.ReadInteger() != kRoomViewCount) return false;
    for (CView& v : room.r_view) LoadView(v, in);
    LoadInstances(room.r_instance, in, reading, &room);
    LoadInstances(room.r_instance_deact, in, reading);
    // The count is checked against the smallest tile record, then that many default tiles are made
    // and each is filled in place.
    room.r_tile.assign(in.CheckCount(in.ReadInteger(), kSavedTileMinBytes), RTile());
    for (RTile& t : room.r_tile) LoadTile(t, in);
    // The last-tile marker is reset so no lookup result cached before the load is trusted.
    room.r_lasttile = -1;
    // InPlace reading already built the active list while reading instances; only the plain path
    // needs the full rebuild.
    if (reading == RecordReading::Plain) room.RebuildLists();
    return true;
}

// ---- Each module's share of a saved game ----

void SaveWorldPart(SavedPart part, CStream& out) {
    const CGameWorld& world = World();
    // The Header part of the world: the current room index and the transition kind.
    if (part == SavedPart::Header) {
        out.WriteInteger(world.CurrentIndex());
        out.WriteInteger(world.transition_kind);
    } else if (part == SavedPart::Rooms) {
        // Every room's slot, with a copy only for the rooms that run.
        const int32_t slots = std::max(world.RoomCount(), world.RunningCount());
        out.WriteInteger(slots);
        for (int32_t r = 0; r < slots; ++r) {
            const CRoom* room = world.RunningRoom(r);
            out.WriteBoolean(room != nullptr);
            if (room) SaveRoomStateToStream(*room, out);
        }
        // The id counters follow the rooms, and LoadWorldPart reads them in that position.
        out.WriteInteger(LastIds().last_instance);
        out.WriteInteger(LastIds().last_tile);
    }
}

// Nothing here touches the world; every change goes into load.commits. The Header part stores
// current_room in load for the Rooms part to check, so Header must be read first, as
// LoadGameFromBytes does.
bool LoadWorldPart(SavedPart part, CStream& in, SavedGameLoad& load) {
    if (part == SavedPart::Header) {
        load.current_room = in.ReadInteger();
        const int32_t transition_kind = in.ReadInteger();
        load.commits.emplace_back([transition_kind] { World().transition_kind = transition_kind; });
    } else if (part == SavedPart::Rooms) {
        // A slot takes at least its presence flag.
        const size_t slots = in.CheckCount(in.ReadInteger(), 4);
        // The rooms are held through a shared pointer that the commit captures, so they stay alive
        // until the commit moves them into the world.
        auto rooms = std::make_shared<std::vector<std::unique_ptr<CRoom>>>(slots);
        for (auto& slot : *rooms) {
            if (!in.ReadBoolean()) continue;
            slot = std::make_unique<CRoom>();
            if (!LoadRoomStateFromStream(*slot, in, load.reading)) return false;
        }
        WorldIds ids;
        ids.last_instance = in.ReadInteger();
        ids.last_tile = in.ReadInteger();
        // The game goes on in the current room, which must be one of the copies read.
        const int32_t current = load.current_room;
        // For example, a current room of 5 with only 3 slots, or one whose slot flag was false,
        // makes the load Damaged.
        if (current < 0 || static_cast<size_t>(current) >= rooms->size() ||
            (*rooms)[static_cast<size_t>(current)] == nullptr)
            return false;
        // The ids and the rooms are replaced together, so the counters always match the rooms that
        // were loaded.
        load.commits.emplace_back([rooms, ids, current] {
            LastIds() = ids;
            World().ReplaceRunningRooms(std::move(*rooms), current);
        });
    }
    return true;
}

void SaveGameValuesPart(SavedPart part, CStream& out) {
    // These values exist only in the Header part; the other parts write nothing here.
    if (part != SavedPart::Header) return;
    const GameVariables& values = GameValues();
    const MainLoop* loop = CurrentLoop();
    out.WriteInteger(values.score);
    out.WriteInteger(values.lives);
    out.WriteReal(values.health);
    out.WriteInteger(values.cursor_sprite);
    // Without a loop the cursor frame is written as 0, so the record keeps the same length.
    out.WriteInteger(loop ? loop->state.cursor_frame : 0);
    out.WriteBoolean(AutomaticDrawNow());
}

bool LoadGameValuesPart(SavedPart part, CStream& in, SavedGameLoad& load) {
    // The fields are read in the order SaveGameValuesPart writes them, and all are kept as locals
    // until the commit runs.
    if (part != SavedPart::Header) return true;
    const int32_t score = in.ReadInteger();
    const int32_t lives = in.ReadInteger();
    const double health = in.ReadReal();
    const int32_t cursor_sprite = in.ReadInteger();
    const int32_t cursor_frame = in.ReadInteger();
    const bool automatic_draw = in.ReadBoolean();
    load.commits.emplace_back([=] {
        GameVariables& values = GameValues();
        values.score = score;
        values.lives = lives;
        values.health = health;
        values.cursor_sprite = cursor_sprite;
        // The loop is looked up when the commit runs; without one, the cursor frame and the loop's
        // automatic-draw flag are dropped, but the hook still gets the flag.
        if (MainLoop* loop = CurrentLoop()) {
            loop->state.cursor_frame = cursor_frame;
            loop->state.automatic_draw = automatic_draw;
        }
        if (Hooks().set_automatic_draw) Hooks().set_automatic_draw(automatic_draw);
    });
    return true;
}

void SaveGlobalsPart(SavedPart part, CStream& out) {
    if (part == SavedPart::Globals) Globals().SaveToStream(out);
}

bool LoadGlobalsPart(SavedPart part, CStream& in, SavedGameLoad& load) {
    if (part != SavedPart::Globals) return true;
    // Globals of another layout are read past and left as they are.
    const size_t start = in.Position();
    const bool ours = in.ReadInteger() == kSavedGlobalsVersion;
    in.Seek(start);
    auto globals = std::make_shared<CGlobalVariables>();
    globals->LoadFromStream(in);
    // The swap puts the loaded globals in place and leaves the old ones in the shared object,
    // which is freed with the commits.
    if (ours) load.commits.emplace_back([globals] { std::swap(Globals(), *globals); });
    return true;
}

void SaveRandomPart(SavedPart part, CStream& out) {
    // The seed exists only in the Extension part; the load casts it back to unsigned, so all 32
    // bits survive.
    if (part == SavedPart::Extension) out.WriteInteger(static_cast<int32_t>(RandomSeed()));
}

bool LoadRandomPart(SavedPart part, CStream& in, SavedGameLoad& load) {
    if (part != SavedPart::Extension) return true;
    const auto seed = static_cast<uint32_t>(in.ReadInteger());
    load.commits.emplace_back([seed] { SetRandomSeed(seed); });
    return true;
}

namespace {

// Modules are visited in ModuleStates order, and LoadPart walks the same order, so each module
// reads exactly what it wrote; a module without a callback is skipped on both sides.
void SavePart(SavedPart part, CStream& out) {
    for (const ModuleState& module : ModuleStates())
        if (module.save) module.save(part, out);
}

bool LoadPart(SavedPart part, CStream& in, SavedGameLoad& load) {
    // The first module that refuses stops the part, and later modules are not asked.
    for (const ModuleState& module : ModuleStates())
        if (module.load && !module.load(part, in, load)) return false;
    return true;
}

} // namespace

std::vector<uint8_t> SaveGameToBytes() {
    CStream out;
    const CGameWorld& world = World();
    // Room for the instances as they are at least, so the stream seldom grows and copies.
    size_t estimate = 4096;
    // For example, one running room with 10 active instances, none deactivated and 5 tiles adds 10
    // times the instance estimate and 5 tile minimums to the base of 4096.
    for (int32_t r = 0; r < world.RunningCount(); ++r)
        if (const CRoom* room = world.RunningRoom(r))
            estimate += (room->r_instance.size() + room->r_instance_deact.size()) * (kSavedInstanceMinBytes + 64) +
                        room->r_tile.size() * kSavedTileMinBytes;
    out.Bytes().reserve(estimate);
    out.WriteInteger(kSavedGameVersion);
    out.WriteInteger(GameValues().game_id);
    SavePart(SavedPart::Header, out);
    SavePart(SavedPart::Globals, out);
    SavePart(SavedPart::Rooms, out);
    // The marker lets a reader tell the Extension part from the end of a file that has no
    // extension.
    out.WriteInteger(kSavedGameExtension);
    SavePart(SavedPart::Extension, out);
    return out.TakeBytes();
}

LoadGameResult LoadGameFromBytes(std::vector<uint8_t> bytes, RecordReading reading) {
    SavedGameLoad load;
    load.reading = reading;
    try {
        CStream in(std::move(bytes));
        // The version is checked before the game id; both are checked before any part, so a
        // mismatch queues no commit.
        if (in.ReadInteger() != kSavedGameVersion) return LoadGameResult::OtherVersion;
        if (in.ReadInteger() != GameValues().game_id) return LoadGameResult::OtherGame;
        for (SavedPart part : {SavedPart::Header, SavedPart::Globals, SavedPart::Rooms})
            if (!LoadPart(part, in, load)) return LoadGameResult::Damaged;
        // Files written elsewhere end here; ours go on with what the fields above leave out.
        if (!in.AtEnd() && in.ReadInteger() == kSavedGameExtension && !LoadPart(SavedPart::Extension, in, load))
            return LoadGameResult::Damaged;
    } catch (const StreamError&) {
        // A StreamError from any read, including one from a short record, ends the load with no
        // commit run.
        return LoadGameResult::Damaged;
    }
    // Everything was read: only now does the game change.
    for (auto& commit : load.commits) commit();
    return LoadGameResult::Loaded;
}

bool Game_Save(const std::string& fname) {
    // In secure mode a name with a path is refused before the name is resolved.
    const bool secure = SecureMode();
    if (secure && IsPathName(fname)) {
        ReportRunError(kSecureSave + fname, false);
        return false;
    }
    const ResolvedFile file = ResolveFile(fname);
    if (!file.allowed) {
        ReportRunError(kSecureSave + fname, false);
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = SaveGameToBytes();
    } catch (const StreamError&) {
        ReportRunError(kSaveFailed + fname, false);
        return false;
    }
    // An empty name fails only after the state has been serialized; the file is written with
    // ReplaceFileAtomically.
    if (fname.empty() || !ReplaceFileAtomically(file.path, bytes)) {
        ReportRunError(kSaveFailed + fname, false);
        return false;
    }
    return true;
}

bool Game_Load(const std::string& fname) {
    // Found as file_exists finds it: Windows name forms, any letter case.
    const ResolvedFile file = ResolveFile(fname);
    const std::string& path = file.path;
    std::error_code ec;
    // An empty name or a missing file returns false without any report.
    if (fname.empty() || !std::filesystem::exists(path, ec)) return false;
    if (!file.allowed) {
        ReportRunError(kLoadFailed + fname, false);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (ReadGameFile(fname, bytes) != GameFileStatus::Ok) {
        ReportRunError(kLoadFailed + fname, false);
        return false;
    }
    // Every result except Loaded is reported; a wrong version or a different game gets its own
    // message.
    switch (LoadGameFromBytes(std::move(bytes))) {
    case LoadGameResult::Loaded:
        return true;
    case LoadGameResult::OtherVersion:
        ReportRunError(kOtherVersion, false);
        return false;
    case LoadGameResult::OtherGame:
        ReportRunError(kOtherGame, false);
        return false;
    case LoadGameResult::Damaged:
        break;
    }
    // Damaged or cut short: refused as a whole, the game goes on as it was.
    ReportRunError(kLoadFailed + fname + " (the file is damaged or incomplete)", false);
    return false;
}

// For example, a game id of 42 gives "_save42.sav".
std::string QuickSaveName() {
    return "_save" + std::to_string(GameValues().game_id) + ".sav";
}

// Both keys are checked in the same step, saving first, so pressing both saves and then loads that
// same file; failures are reported inside Game_Save and Game_Load.
void SavedGameKeys(const InputState& input) {
    constexpr int32_t kVkF5 = 116, kVkF6 = 117;
    if (input.KeyPressed(kVkF5)) (void)Game_Save(QuickSaveName());
    if (input.KeyPressed(kVkF6)) (void)Game_Load(QuickSaveName());
}

namespace {

// The game is saved at once, while the calling script is still running.
ROUTINE(game_save) {
    (void)Game_Save(std::string(a[0].str()));
}

// The load is only requested: the file name goes into the loop's state when a loop exists, and the
// world's room request becomes kRequestLoad.
ROUTINE(game_load) {
    if (MainLoop* loop = CurrentLoop()) loop->state.load_file = std::string(a[0].str());
    World().room_request = kRequestLoad;
}

// Each entry gives the script name, the routine and the number of arguments, one for both.
constexpr RFunctionSpec kFunctions[] = {
    {"game_save", game_save, 1},
    {"game_load", game_load, 1},
};

} // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const RFunctionSpec> SavedGameFunctions() {
    return kFunctions;
}

} // namespace kestrin
