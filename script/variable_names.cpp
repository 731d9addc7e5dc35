/*
 * Maps variable names to integer indices and back. A built-in name's index is its position in the
 * fixed name table. Any other name gets a user index from kFirstUserVariable upward the first time
 * it is looked up, and the shown code never removes one. All lookups share one NameTables, built
 * on first use, which also holds the read and write routines that BindBuiltinVariable attaches to
 * built-ins. ArgumentUsage records which argument variables a piece of code names as its names are
 * resolved.
 */
#include "script/variable_names.h"

#include <array>
#include <deque>
#include <string>
#include <unordered_map>

#include "script/code.h"

namespace kestrin {

namespace {

// The built-in variables in registration order: the instance variables first, then the
// global ones. A variable's index is its position, so entries are only ever appended.
constexpr std::string_view kBuiltinNames[] = {
    // Instance variables.
    "x",
    "y",
    "xprevious",
    "yprevious",
    "xstart",
    "ystart",
    "hspeed",
    "vspeed",
    "direction",
    "speed",
    "friction",
    "gravity",
    "gravity_direction",
    "object_index",
    "id",
    "alarm",
    "solid",
    "visible",
    "persistent",
    "depth",
    "bbox_left",
    "bbox_right",
    "bbox_top",
    "bbox_bottom",
    "sprite_index",
    "image_index",
    "image_single",
    "image_number",
    "sprite_width",
    "sprite_height",
    "sprite_xoffset",
    "sprite_yoffset",
    "image_xscale",
    "image_yscale",
    "image_angle",
    "image_alpha",
    "image_blend",
    "image_speed",
    "mask_index",
    "path_index",
    "path_position",
    "path_positionprevious",
    "path_speed",
    "path_scale",
    "path_orientation",
    "path_endaction",
    "timeline_index",
    "timeline_position",
    "timeline_speed",
    "timeline_running",
    "timeline_loop",
    // Global variables.
    "argument_relative",
    "argument0",
    "argument1",
    "argument2",
    "argument3",
    "argument4",
    "argument5",
    "argument6",
    "argument7",
    "argument8",
    "argument9",
    "argument10",
    "argument11",
    "argument12",
    "argument13",
    "argument14",
    "argument15",
    "argument",
    "argument_count",
    "room",
    "room_first",
    "room_last",
    "transition_kind",
    "transition_steps",
    "score",
    "lives",
    "health",
    "game_id",
    "working_directory",
    "temp_directory",
    "program_directory",
    "instance_count",
    "instance_id",
    "room_width",
    "room_height",
    "room_caption",
    "room_speed",
    "room_persistent",
    "background_showcolor",
    "view_enabled",
    "background_color",
    "background_visible",
    "background_foreground",
    "background_htiled",
    "background_vtiled",
    "background_index",
    "background_blend",
    "background_x",
    "background_y",
    "background_xscale",
    "background_yscale",
    "background_hspeed",
    "background_vspeed",
    "background_alpha",
    "background_width",
    "background_height",
    "view_current",
    "view_visible",
    "view_xview",
    "view_yview",
    "view_wview",
    "view_hview",
    "view_xport",
    "view_yport",
    "view_wport",
    "view_hport",
    "view_hborder",
    "view_vborder",
    "view_hspeed",
    "view_vspeed",
    "view_object",
    "view_angle",
    "mouse_x",
    "mouse_y",
    "mouse_button",
    "mouse_lastbutton",
    "keyboard_key",
    "keyboard_lastkey",
    "keyboard_lastchar",
    "keyboard_string",
    "cursor_sprite",
    "show_score",
    "show_lives",
    "show_health",
    "caption_score",
    "caption_lives",
    "caption_health",
    "fps",
    "current_time",
    "current_year",
    "current_month",
    "current_day",
    "current_weekday",
    "current_hour",
    "current_minute",
    "current_second",
    "event_type",
    "event_number",
    "event_object",
    "event_action",
    "secure_mode",
    "debug_mode",
    "error_occurred",
    "error_last",
    "kestrin_version",
    "os_type",
    "os_device",
    "os_browser",
    "os_version",
    "browser_width",
    "browser_height",
    "async_load",
    "display_aa",
};

constexpr int32_t kBuiltinCount = static_cast<int32_t>(std::size(kBuiltinNames));
// Indices under kMaxBuiltinVariables are sent to built-in routines rather than instance lists, so
// every built-in must fit below that bound.
static_assert(kBuiltinCount <= kMaxBuiltinVariables, "too many built-in variables");

// The built-in entries with their name lookup, plus the growing table of user names; user index =
// kFirstUserVariable + position in userNames.
struct NameTables {
    std::array<RBuiltinVariable, kBuiltinCount> builtins;
    std::unordered_map<std::string_view, int32_t> builtinIndex;
    // A deque keeps every name at its address, so the views in the map stay valid.
    std::deque<std::string> userNames;
    std::unordered_map<std::string_view, int32_t> userIndex;
    // Cached by the constructor so the argument helpers need no string lookup; -1 only before
    // construction.
    int32_t argument0 = -1;
    int32_t argumentArray = -1;

    NameTables() {
        for (int32_t i = 0; i < kBuiltinCount; ++i) {
            builtins[i].name = kBuiltinNames[i];
            builtinIndex.emplace(kBuiltinNames[i], i);
        }
        // at() would throw on a missing name, but both names are in kBuiltinNames, so these
        // lookups succeed.
        argument0 = builtinIndex.at("argument0");
        argumentArray = builtinIndex.at("argument");
    }
};

// A function-local static is built on the first call from any of the functions below, so no caller
// has to initialise the tables first.
NameTables& Tables() {
    static NameTables tables;
    return tables;
}

} // namespace

int32_t BuiltinVariableCount() {
    return kBuiltinCount;
}

const RBuiltinVariable* BuiltinVariable(int32_t index) {
    // Negative or too-large indices, user indices included, yield nullptr.
    if (index < 0 || index >= kBuiltinCount) return nullptr;
    return &Tables().builtins[index];
}

// Returns false and changes nothing for a name that is not built in; binding the same name again
// replaces its routines.
bool BindBuiltinVariable(std::string_view name, BuiltinVariableRead read, BuiltinVariableWrite write) {
    NameTables& t = Tables();
    const auto it = t.builtinIndex.find(name);
    if (it == t.builtinIndex.end()) return false;
    RBuiltinVariable& entry = t.builtins[it->second];
    entry.read = read;
    entry.write = write;
    // A null write routine makes the variable read-only.
    entry.writable = write != nullptr;
    return true;
}

int32_t ArgumentVariableIndex(int32_t n) {
    // Relies on argument0..argument15 being consecutive in kBuiltinNames: n = 3 gives argument0's
    // index + 3, which is argument3.
    return Tables().argument0 + n;
}
int32_t ArgumentArrayVariableIndex() {
    return Tables().argumentArray;
}

int32_t VariableIndex(std::string_view name) {
    NameTables& t = Tables();
    // Built-ins are searched first, so a user name can never shadow a built-in.
    if (const auto it = t.builtinIndex.find(name); it != t.builtinIndex.end()) return it->second;
    if (const auto it = t.userIndex.find(name); it != t.userIndex.end()) return it->second;
    // New names are numbered in order of first use: with two user names already known, the third
    // gets kFirstUserVariable + 2.
    const int32_t index = kFirstUserVariable + static_cast<int32_t>(t.userNames.size());
    // Called only when a new name is actually added, not on lookups of known names.
    AdvanceNameGeneration();
    t.userNames.emplace_back(name);
    // The key views the stored copy in the deque, not the caller's name, which may not outlive
    // this call.
    t.userIndex.emplace(t.userNames.back(), index);
    return index;
}

void ArgumentUsage::Note(int32_t variableIndex) {
    const int32_t first = ArgumentVariableIndex(0);
    // Only argument0..argument15 count; argument_relative sits just before argument0 and is
    // excluded. Noting argument3 and then argument1 leaves highest at 3.
    if (variableIndex >= first && variableIndex < first + 16) {
        const int32_t n = variableIndex - first;
        if (n > highest) highest = n;
    } else if (variableIndex == ArgumentArrayVariableIndex()) {
        argumentArray = true;
    }
}

int32_t VariableIndex(std::string_view name, ArgumentUsage& usage) {
    const int32_t index = VariableIndex(name);
    usage.Note(index);
    return index;
}

std::string_view VariableName(int32_t index) {
    if (index < kFirstUserVariable) {
        // Negative indices and those between kBuiltinCount and kFirstUserVariable get placeholder
        // text rather than failing.
        if (index >= 0 && index < kBuiltinCount) return kBuiltinNames[index];
        return "<unknown built-in variable>";
    }
    const NameTables& t = Tables();
    // index ≥ kFirstUserVariable here, so the offset is non-negative before the cast.
    const auto n = static_cast<size_t>(index - kFirstUserVariable);
    if (n < t.userNames.size()) return t.userNames[n];
    return "<unknown variable>";
}

int32_t UserVariableCount() {
    // The number of distinct non-built-in names seen so far.
    return static_cast<int32_t>(Tables().userNames.size());
}

} // namespace kestrin
