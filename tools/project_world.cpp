/*
 * Converts object, room, path and time line records between their binary form and readable JSON.
 * Each Save function decodes the record and keeps the readable form only when re-encoding gives
 * the very same bytes and every reference and id would read back; otherwise it writes the hex
 * record through SaveRawRecord. Each Load function accepts that hex record too, and otherwise
 * builds the record from checked JSON fields. Code actions and room creation code go to text files
 * beside the JSON. While a project is read, RecordPlaces notes where each action and its code sit;
 * while a game is written back, those places choose event order and file names, and rooms share
 * one RoomIds so ids stay unique.
 */
#include "tools/project_world.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "base/stream.h"
#include "motion/path_record.h"
#include "script/constants.h"
#include "tools/closest_names.h"
#include "tools/project_fields.h"
#include "world/object_record.h"
#include "world/room_record.h"
#include "world/timeline_record.h"

namespace kestrin::project {

namespace {

// Event type names; each value is the index of the object's event list for that type, and TypeName
// uses the names in file stems.
const NamedValue kEventTypes[] = {
    {"create", 0}, {"destroy", 1}, {"alarm", 2}, {"step", 3},     {"collision", 4},   {"keyboard", 5},
    {"mouse", 6},  {"other", 7},   {"draw", 8},  {"keypress", 9}, {"keyrelease", 10}, {"trigger", 11},
};
// A collision event's number is an object index, so it is written and read as a name when names
// are known.
constexpr int32_t kCollisionEvent = 4;

// Fields that hold the index of a resource.
const ReferenceField kObjectReferences[] = {
    {"sprite", ResourceKind::Sprite}, {"parent", ResourceKind::Object}, {"mask", ResourceKind::Sprite}};
// The index fields of an action, a background layer, a view, an instance and a tile; like the
// object's, they are checked before saving and written as names.
const ReferenceField kActionReferences[] = {{"applies_to", ResourceKind::Object}};
const ReferenceField kLayerReferences[] = {{"background", ResourceKind::Background}};
const ReferenceField kViewReferences[] = {{"object", ResourceKind::Object}};
const ReferenceField kInstanceReferences[] = {{"object", ResourceKind::Object}};
const ReferenceField kTileReferences[] = {{"background", ResourceKind::Background}};

// Serializes a record with its own SaveToStream; each Load function produces its record through
// this.
template <typename Record> std::vector<uint8_t> Bytes(const Record& record) {
    CStream out;
    record.SaveToStream(out);
    return out.TakeBytes();
}

// The readable form is used only when it gives back the very same bytes.
template <typename Record> bool Readable(const RawResource& resource, Record& record) {
    // A record that fails to load, has trailing bytes or throws RunnerFault keeps the hex form.
    CStream in(resource.record);
    try {
        if (!record.LoadFromStream(in) || !in.AtEnd()) return false;
    } catch (const RunnerFault&) {
        return false;
    }
    // The re-encoding must equal the stored bytes, so that the JSON built from the record rebuilds
    // the identical record.
    return Bytes(record) == resource.record;
}

// ---- Objects ----

// Where the project a game was built from had an action, when the game knows.
const SourcePlace* KnownPlace(const ResourceFiles& files, SourceOwner owner, int32_t type, int32_t number,
                              size_t action) {
    // The lookup uses the resource's index with the event type, number and action position; it is
    // null when no map of the source game is given.
    const ResourceSources& sources = files.Sources();
    return sources.known
               ? sources.known->Find(owner, sources.index, type, number, static_cast<int32_t>(action))
               : nullptr;
}

Json SaveAction(const ActionRecord& a, const ResourceFiles& files, const std::string& codeSuffix,
                const SourcePlace* known) {
    Json j = Json::object();
    SaveFields<ActionRecord>(a, kActionFields, j, files.Names(), kActionReferences);
    // The text of a code action reads best in a file of its own, unless the project it came
    // from had it in the JSON; a known file name is kept.
    if (a.kind == kActionCode && !a.args.empty() && !(known && !known->code_field.empty())) {
        // Reached for a code action with arguments whose known place, if any, names no JSON field.
        // Its first argument becomes {"file": path}, for example ".create_0.action2.txt" for the
        // third action of create event 0, or the known name when WriteKnown can use it.
        const std::vector<uint8_t> bytes = BytesFromText(a.args[0]);
        j["arguments"][0] = {{"file", known ? files.WriteKnown(known->code_file, codeSuffix, bytes)
                                            : files.Write(codeSuffix, bytes)}};
    }
    return j;
}

// Records where each action of an event or a moment, and its code, are in the project.
void RecordPlaces(const ResourceFiles& files, SourceOwner owner, int32_t type, int32_t number,
                  const Json& actions, const std::string& path, const std::vector<ActionRecord>& loaded) {
    // Set only while a project is read.
    SourceMap* map = files.Sources().record;
    if (!map) return;
    // Bounded by both lists in case their lengths differ.
    for (size_t k = 0; k < loaded.size() && k < actions.size(); ++k) {
        const ActionRecord& a = loaded[k];
        SourcePlace& p = map->places.emplace_back();
        p.owner = owner;
        p.index = files.Sources().index;
        p.type = type;
        p.number = number;
        p.action = static_cast<int32_t>(k);
        p.file = files.JsonFile();
        // The field is the action's element path under the event's "actions" path.
        p.field = ElementPath(path, k);
        // A code action's code is in a file when its first argument is an object with a string
        // "file"; otherwise it is in that argument itself.
        if (a.kind == kActionCode) {
            const Json* code = nullptr;
            if (auto args = actions[k].find("arguments");
                args != actions[k].end() && args->is_array() && !args->empty() && (*args)[0].is_object())
                if (auto file = (*args)[0].find("file"); file != (*args)[0].end() && file->is_string())
                    code = &*file;
            if (code)
                p.code_file = code->get<std::string>();
            else
                p.code_field = p.field + ".arguments[0]";
        } else if (a.kind == kActionVariable) {
            // Variable actions keep their code in the arguments; other actions that execute code
            // keep it in their "code" field.
            p.code_field = p.field + ".arguments";
        } else if (a.exetype == kExecuteCode) {
            p.code_field = p.field + ".code";
        }
    }
}

ActionRecord LoadAction(JsonObject& j, const ResourceFiles& files) {
    ActionRecord a;
    // The action's own fields and its applies_to reference are read through the shared field
    // table.
    LoadFields<ActionRecord>(j, a, kActionFields, &files, kActionReferences);
    // A code action executes code unless told otherwise; the count defaults to the arguments.
    if (!j.Has("execute") && a.kind == kActionCode) a.exetype = kExecuteCode;
    // Without an explicit count, the number of arguments given is used, and the count is then
    // checked against kMaxActionArguments.
    if (!j.Has("argument_count")) a.argumentcount = static_cast<int32_t>(a.args.size());
    if (a.argumentcount < 0 || a.argumentcount > kMaxActionArguments)
        j.Fail("argument_count", "expected 0 to 8");
    return a;
}

// Whether the readable form reads the actions back: their objects are in range.
bool ActionsValid(const EventRecord& e, const ResourceNames* names) {
    // Without names there is nothing to check the references against, so every action passes.
    if (!names) return true;
    for (const ActionRecord& a : e.actions)
        if (!ReferencesValid<ActionRecord>(a, kActionFields, kActionReferences, *names)) return false;
    return true;
}

// An event's actions; code files are named from `stem`.
Json SaveActions(const EventRecord& e, const ResourceFiles& files, const std::string& stem, SourceOwner owner,
                 int32_t type, int32_t number) {
    Json actions = Json::array();
    // Code files get the event stem plus the action position, for example ".step_30.action1.txt".
    for (size_t i = 0; i < e.actions.size(); ++i)
        actions.push_back(SaveAction(e.actions[i], files, stem + ".action" + std::to_string(i) + ".txt",
                                     KnownPlace(files, owner, type, number, i)));
    return actions;
}

// An event's version and actions.
void LoadActions(JsonObject& je, EventRecord& e, const ResourceFiles& files, SourceOwner owner, int32_t type,
                 int32_t number) {
    // An event of a version other than kEventVersion may only have an empty action list.
    e.version = je.Int("version", kEventVersion);
    const Json& actions = je.Array("actions");
    if (e.version != kEventVersion && !actions.empty())
        je.Fail("actions", "an event of another version has none");
    for (size_t k = 0; k < actions.size(); ++k) {
        JsonObject ja(actions[k], je.File(), ElementPath(je.Field("actions"), k));
        e.actions.push_back(LoadAction(ja, files));
        ja.Finish();
    }
    // Places are recorded once all actions are loaded, under the event's "actions" path.
    RecordPlaces(files, owner, type, number, actions, je.Field("actions"), e.actions);
}

// An event number: an integer, or the name of a built-in constant with an integer value
// ("vk_space", "ev_end_of_path", "mb_left").
int32_t EventNumber(JsonObject& je) {
    const Json* number = je.Find("number");
    // A missing or non-string number goes through the ordinary integer reader and defaults to 0.
    if (!number || !number->is_string()) return je.Int("number", 0);
    const std::string& name = number->get_ref<const std::string&>();
    std::vector<std::string> names;
    // Only built-in constants with a whole real value within the int32 range count; their names
    // also feed the closest-name hint.
    for (int32_t i = 0; i < kBuiltinConstantCount && i < ConstantCount(); ++i) {
        const RValue& value = ConstantValue(i);
        if (!value.IsReal() || value.val() != std::floor(value.val()) || std::fabs(value.val()) > INT32_MAX)
            continue;
        if (ConstantName(i) == name) return static_cast<int32_t>(value.val());
        names.emplace_back(ConstantName(i));
    }
    je.Fail("number", "expected an integer or the name of a built-in constant, no constant is named \"" +
                          name + "\"" + ClosestHint(name, names));
}

// The events by type; in the order of the project the game was built from, when the game
// knows where each of them was.
std::vector<std::pair<int32_t, const EventRecord*>> EventsInProjectOrder(const ObjectRecord& o,
                                                                         const ResourceFiles& files) {
    // The list starts in type order, and within a type in the record's order.
    std::vector<std::pair<int32_t, const EventRecord*>> list;
    std::vector<size_t> written;
    bool known = files.Sources().known != nullptr;
    for (int32_t type = 0; type < kEventTypeCount; ++type)
        for (const EventRecord& e : o.events[static_cast<size_t>(type)]) {
            list.emplace_back(type, &e);
            const SourcePlace* place =
                known ? KnownPlace(files, SourceOwner::Object, type, e.number, 0) : nullptr;
            // "events[N].actions[0]"
            size_t at = 0;
            // known stays true only while every event so far has a known first action whose field
            // parses as "events[N]". Once it is false, no more lookups are made and the record
            // order is returned.
            known = place && place->field.starts_with("events[") &&
                    std::sscanf(place->field.c_str(), "events[%zu]", &at) == 1;
            written.push_back(at);
        }
    if (!known) return list;
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Example: if the known places give N = 2, 0, 1 for three events, the order becomes second,
    // third, first; stable_sort keeps events with equal N in record order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return written[a] < written[b]; });
    std::vector<std::pair<int32_t, const EventRecord*>> sorted;
    for (size_t i : order) sorted.push_back(list[i]);
    return sorted;
}

// Falls back to the number for a type that has no name.
std::string TypeName(int32_t type) {
    for (const NamedValue& n : kEventTypes)
        if (n.value == type) return n.name;
    return std::to_string(type);
}

} // namespace

NamedValues EventTypeNames() {
    return kEventTypes;
}

ActionRecord ReadAction(JsonObject& json, const ResourceFiles& files) {
    return LoadAction(json, files);
}

// The readable form is given up when the record does not round-trip, or when, with names, any
// object field, action or collision partner holds an index that Valid refuses.
void SaveObject(const RawResource& resource, Json& json, const ResourceFiles& files) {
    ObjectRecord o;
    if (!Readable(resource, o)) return SaveRawRecord(resource, json, files);
    const ResourceNames* names = files.Names();
    // References out of range would not read back: such an object keeps its record.
    if (names) {
        if (!ReferencesValid<ObjectRecord>(o, kObjectFields, kObjectReferences, *names))
            return SaveRawRecord(resource, json, files);
        for (int32_t type = 0; type < kEventTypeCount; ++type)
            for (const EventRecord& e : o.events[static_cast<size_t>(type)])
                if (!ActionsValid(e, names) ||
                    (type == kCollisionEvent && !names->Valid(e.number, ResourceKind::Object)))
                    return SaveRawRecord(resource, json, files);
    }
    SaveFields<ObjectRecord>(o, kObjectFields, json, names, kObjectReferences);
    // Written only when it differs from kEventTypeCount - 1.
    if (o.lasttype != kEventTypeCount - 1) json["last_event_type"] = o.lasttype;
    Json events = Json::array();
    std::set<std::string> used;
    for (const auto& [type, event] : EventsInProjectOrder(o, files)) {
        const EventRecord& e = *event;
        Json je = Json::object();
        je["type"] = NamedIntToJson(type, kEventTypes);
        // Collision partners become names when names are known; other numbers stay integers.
        je["number"] =
            type == kCollisionEvent && names ? names->Write(e.number, ResourceKind::Object) : Json(e.number);
        if (e.version != kEventVersion) je["version"] = e.version;
        // Stems are unique within the object: a second step event numbered 0 gets ".step_0_2"
        // after ".step_0", then "_3" and so on.
        std::string stem = "." + TypeName(type) + "_" + std::to_string(e.number);
        for (int n = 2; !used.insert(stem).second; ++n)
            stem = "." + TypeName(type) + "_" + std::to_string(e.number) + "_" + std::to_string(n);
        je["actions"] = SaveActions(e, files, stem, SourceOwner::Object, type, e.number);
        events.push_back(std::move(je));
    }
    json["events"] = std::move(events);
}

void LoadObject(JsonObject& json, RawResource& resource, const ResourceFiles& files) {
    if (json.Has("record")) return LoadRawRecord(json, resource, files);
    ObjectRecord o;
    LoadFields<ObjectRecord>(json, o, kObjectFields, &files, kObjectReferences);
    // An absent field keeps the record's default; the value bounds which event types the events
    // may have.
    o.lasttype = json.Int("last_event_type", o.lasttype);
    if (o.lasttype >= kEventTypeCount) json.Fail("last_event_type", "expected at most 11");
    // Events may come in any order: each joins the list of its type, as the record keeps them.
    const Json& events = json.Array("events");
    for (size_t i = 0; i < events.size(); ++i) {
        JsonObject je(events[i], json.File(), ElementPath(json.Field("events"), i));
        // A missing type yields -1 and so fails, as does a type above last_event_type.
        const int32_t type = je.NamedInt("type", kEventTypes, -1);
        if (type < 0 || type > o.lasttype) je.Fail("type", "expected an event type from create to trigger");
        EventRecord e;
        // A collision event's number is the other object: its name or its index.
        e.number = type == kCollisionEvent && files.Names()
                       ? files.Names()->Read(je, "number", ResourceKind::Object, 0)
                       : EventNumber(je);
        if (e.number < 0) je.Fail("number", "expected 0 or more");
        LoadActions(je, e, files, SourceOwner::Object, type, e.number);
        je.Finish();
        // Events are appended to their type's list in file order.
        o.events[static_cast<size_t>(type)].push_back(std::move(e));
    }
    resource.record = Bytes(o);
}

// ---- Rooms ----

namespace {

// Only instance and tile fields are checked for infinities or NaN.
bool FiniteReals(const RoomRecord& r) {
    for (const auto& i : r.instances)
        if (!FiniteFields<RoomRecord::Instance>(i, kRoomInstanceFields)) return false;
    for (const auto& t : r.tiles)
        if (!FiniteFields<RoomRecord::Tile>(t, kRoomTileFields)) return false;
    return true;
}

// A list of parts of a room, each an object of its table's fields.
template <class Part>
Json SaveParts(const std::vector<Part>& parts, std::span<const RecordField<Part>> fields,
               const ResourceNames* names, std::span<const ReferenceField> refs) {
    Json list = Json::array();
    for (const Part& part : parts) {
        Json j = Json::object();
        SaveFields<Part>(part, fields, j, names, refs);
        list.push_back(std::move(j));
    }
    return list;
}

// Reads into the first parts of a list of fixed length (layers, views: a noun for the
// message) or, without a noun, appends.
template <class Part>
void LoadParts(JsonObject& json, std::string_view key, std::vector<Part>& parts,
               std::span<const RecordField<Part>> fields, const ResourceFiles& files,
               std::span<const ReferenceField> refs, const char* fixed = nullptr) {
    const Json& list = json.Array(key);
    const bool grow = fixed == nullptr;
    // With a noun, the list may not be longer than the existing parts; parts it does not reach
    // keep their values.
    if (!grow && list.size() > parts.size())
        json.Fail(key, "expected at most " + std::to_string(parts.size()) + " " + fixed);
    for (size_t n = 0; n < list.size(); ++n) {
        JsonObject j(list[n], json.File(), ElementPath(json.Field(key), n));
        // Open lists append; fixed lists overwrite the n-th preset part.
        Part& part = grow ? parts.emplace_back() : parts[n];
        LoadFields<Part>(j, part, fields, &files, refs);
        j.Finish();
    }
}

template <class Part>
bool PartsValid(const std::vector<Part>& parts, std::span<const RecordField<Part>> fields,
                std::span<const ReferenceField> refs, const ResourceNames& names) {
    for (const Part& part : parts)
        if (!ReferencesValid<Part>(part, fields, refs, names)) return false;
    return true;
}

// Instance and tile ids are the game's, not the room's: each may be given once. Fails on an
// id given before; false (for the writer) when `file` is empty.
template <class Part>
bool TakeIds(const std::vector<Part>& parts, std::map<int32_t, std::string>& taken, const std::string& file,
             const char* list, const char* noun) {
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string field = ElementPath(list, i);
        // Each id maps to the element path and file of its first place, which the message for a
        // repeat quotes.
        if (auto [it, fresh] = taken.emplace(parts[i].id, field + " in " + file); !fresh) {
            // The writer passes an empty file and only wants to know whether all ids are new.
            if (file.empty()) return false;
            Fail(file, field + ".id",
                 std::to_string(parts[i].id) + " is already the id of the " + noun + " " + it->second);
        }
    }
    return true;
}

template <class Part> int32_t HighestId(const std::vector<Part>& parts) {
    // An empty list gives INT32_MIN, which never exceeds the last ids.
    int32_t highest = INT32_MIN;
    for (const Part& part : parts) highest = std::max(highest, part.id);
    return highest;
}

} // namespace

void SaveRoom(const RawResource& resource, Json& json, const ResourceFiles& files) {
    RoomRecord r;
    // JSON has no infinities or NaN, so such rooms keep the hex form too.
    if (!Readable(resource, r) || !FiniteReals(r)) return SaveRawRecord(resource, json, files);
    const ResourceNames* names = files.Names();
    // References out of range and ids given twice would not read back.
    if (names &&
        (!PartsValid<RoomRecord::Layer>(r.layers, kRoomLayerFields, kLayerReferences, *names) ||
         !PartsValid<RoomRecord::View>(r.views, kRoomViewFields, kViewReferences, *names) ||
         !PartsValid<RoomRecord::Instance>(r.instances, kRoomInstanceFields, kInstanceReferences, *names) ||
         !PartsValid<RoomRecord::Tile>(r.tiles, kRoomTileFields, kTileReferences, *names)))
        return SaveRawRecord(resource, json, files);
    // The ids are tried on a copy, so a room that falls back to hex leaves no ids taken. They are
    // committed only when every check passes, and each later room is checked against them.
    if (RoomIds* ids = files.Ids()) {
        // So are ids above the game's last ones, which the reader refuses.
        RoomIds trial = *ids;
        if (!TakeIds(r.instances, trial.instances, "", "instances", "instance") ||
            !TakeIds(r.tiles, trial.tiles, "", "tiles", "tile") ||
            HighestId(r.instances) > ids->last_instance || HighestId(r.tiles) > ids->last_tile)
            return SaveRawRecord(resource, json, files);
        *ids = std::move(trial);
    }
    // The version is always written.
    json["version"] = r.version;
    SaveFields<RoomRecord>(r, kRoomFields, json);
    // Bit 1 of flags is show_colour, bit 2 set means the view background is not cleared, and any
    // other bits go to other_flags. Example: flags 6 gives show_colour false,
    // clear_view_background false and other_flags 4.
    json["show_colour"] = (r.flags & 1) != 0;
    json["clear_view_background"] = (r.flags & 2) == 0;
    if (r.flags & ~3) json["other_flags"] = r.flags & ~3;
    // Empty creation code is written as "" instead of as a file.
    json["creation_code"] =
        r.code.empty() ? Json("") : Json({{"file", files.Write(".code.txt", BytesFromText(r.code))}});
    json["backgrounds"] = SaveParts<RoomRecord::Layer>(r.layers, kRoomLayerFields, names, kLayerReferences);
    json["enable_views"] = r.enable_views;
    json["views"] = SaveParts<RoomRecord::View>(r.views, kRoomViewFields, names, kViewReferences);
    json["instances"] =
        SaveParts<RoomRecord::Instance>(r.instances, kRoomInstanceFields, names, kInstanceReferences);
    json["tiles"] = SaveParts<RoomRecord::Tile>(r.tiles, kRoomTileFields, names, kTileReferences);
}

void LoadRoom(JsonObject& json, RawResource& resource, const ResourceFiles& files) {
    if (json.Has("record")) return LoadRawRecord(json, resource, files);
    RoomRecord r;
    r.version = json.Int("version", r.version);
    // Only the record versions RoomRecord knows are accepted.
    if (!RoomRecord::KnownVersion(r.version)) json.Fail("version", "expected 541, 810 or 811");
    LoadFields<RoomRecord>(json, r, kRoomFields);
    // With all three fields absent, the flags come out as 1: colour shown, view background
    // cleared.
    r.flags = (json.Bool("show_colour", true) ? 1 : 0) | (json.Bool("clear_view_background", true) ? 0 : 2) |
              (json.Int("other_flags", 0) & ~3);
    // The creation code is either {"file": path} or the text itself.
    if (const Json* code = json.Find("creation_code"); code && code->is_object()) {
        JsonObject file(*code, json.File(), json.Field("creation_code"));
        r.code = TextFromBytes(files.Read(file, "file"));
        file.Finish();
    } else if (code) {
        r.code = AsString(*code, json.File(), json.Field("creation_code"));
    }
    // Layers and views fill the room's preset lists, so at most that many may be given; instances
    // and tiles are appended.
    LoadParts<RoomRecord::Layer>(json, "backgrounds", r.layers, kRoomLayerFields, files, kLayerReferences,
                                 "layers");
    r.enable_views = json.Bool("enable_views", r.enable_views);
    LoadParts<RoomRecord::View>(json, "views", r.views, kRoomViewFields, files, kViewReferences, "views");
    LoadParts<RoomRecord::Instance>(json, "instances", r.instances, kRoomInstanceFields, files,
                                    kInstanceReferences);
    LoadParts<RoomRecord::Tile>(json, "tiles", r.tiles, kRoomTileFields, files, kTileReferences);
    // With a file name, a repeated id reaches Fail instead of a false return, so the result is
    // discarded; the ids stay taken for later rooms.
    if (RoomIds* ids = files.Ids()) {
        (void)TakeIds(r.instances, ids->instances, json.File(), "instances", "instance");
        (void)TakeIds(r.tiles, ids->tiles, json.File(), "tiles", "tile");
    }
    resource.record = Bytes(r);
}

// ---- Paths ----

void SavePath(const RawResource& resource, Json& json, const ResourceFiles& files) {
    PathRecord p;
    // Paths that do not round-trip, or that have a non-finite coordinate or speed, keep the hex
    // form.
    if (!Readable(resource, p)) return SaveRawRecord(resource, json, files);
    // JSON has no infinities or NaN.
    for (const RWayPoint& w : p.points)
        if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.speed))
            return SaveRawRecord(resource, json, files);
    SaveFields<PathRecord>(p, kPathFields, json);
    Json points = Json::array();
    // Each point becomes an object of x, y and speed.
    for (const RWayPoint& w : p.points) points.push_back({{"x", w.x}, {"y", w.y}, {"speed", w.speed}});
    json["points"] = std::move(points);
}

void LoadPath(JsonObject& json, RawResource& resource, const ResourceFiles& files) {
    if (json.Has("record")) return LoadRawRecord(json, resource, files);
    PathRecord p;
    LoadFields<PathRecord>(json, p, kPathFields);
    const Json& points = json.Array("points");
    for (size_t i = 0; i < points.size(); ++i) {
        JsonObject j(points[i], json.File(), ElementPath(json.Field("points"), i));
        RWayPoint& w = p.points.emplace_back();
        // Absent values keep the RWayPoint defaults.
        w.x = Real(j, "x", w.x);
        w.y = Real(j, "y", w.y);
        w.speed = Real(j, "speed", w.speed);
        j.Finish();
    }
    resource.record = Bytes(p);
}

// ---- Time lines ----

void SaveTimeLine(const RawResource& resource, Json& json, const ResourceFiles& files) {
    TimeLineRecord t;
    if (!Readable(resource, t)) return SaveRawRecord(resource, json, files);
    // Moments whose actions reference objects out of range keep the hex form.
    for (const TimeLineRecord::Moment& m : t.moments)
        if (!ActionsValid(m.event, files.Names())) return SaveRawRecord(resource, json, files);
    // The readable form lists moments in increasing step order, one per step.
    for (size_t i = 1; i < t.moments.size(); ++i)
        if (t.moments[i].step <= t.moments[i - 1].step) return SaveRawRecord(resource, json, files);
    Json moments = Json::array();
    for (const TimeLineRecord::Moment& m : t.moments) {
        Json jm = Json::object();
        jm["step"] = m.step;
        if (m.event.version != kEventVersion) jm["version"] = m.event.version;
        // Code files are named from the step, for example ".step_30.action0.txt"; source places
        // use type 0 and the step as number.
        jm["actions"] =
            SaveActions(m.event, files, ".step_" + std::to_string(m.step), SourceOwner::TimeLine, 0, m.step);
        moments.push_back(std::move(jm));
    }
    json["moments"] = std::move(moments);
}

void LoadTimeLine(JsonObject& json, RawResource& resource, const ResourceFiles& files) {
    if (json.Has("record")) return LoadRawRecord(json, resource, files);
    TimeLineRecord t;
    const Json& moments = json.Array("moments");
    for (size_t i = 0; i < moments.size(); ++i) {
        JsonObject jm(moments[i], json.File(), ElementPath(json.Field("moments"), i));
        TimeLineRecord::Moment& m = t.moments.emplace_back();
        m.step = jm.Int("step", 0);
        // Steps must rise strictly, the same rule the saver checks before it chooses the readable
        // form.
        if (i > 0 && m.step <= t.moments[i - 1].step)
            jm.Fail("step", "moments must be listed in increasing step order, one per step");
        LoadActions(jm, m.event, files, SourceOwner::TimeLine, 0, m.step);
        jm.Finish();
    }
    resource.record = Bytes(t);
}

} // namespace kestrin::project
