/*
 * Helpers shared by the save and load code of each resource kind. ResourceFiles writes a
 * resource's files under its base name, adding "_2", "_3" and so on to avoid names already
 * written, and reads files named by JSON fields. ResourceNames lets JSON refer to a resource by
 * name or by index, and writes a name back only when it would read back as the same index.
 * Objects, time-lines and scripts can be marked in a SourceMap as kept as a raw record. kFormats
 * ties each ResourceKind to its folder and its save and load functions, in ResourceKind order.
 */
#include "tools/project_kinds.h"

#include "tools/project_background.h"
#include "tools/project_font.h"
#include "tools/project_script.h"
#include "tools/project_sound.h"
#include "tools/project_sprite.h"
#include "tools/project_world.h"

namespace kestrin::project {

// Starts from base_ plus suffix, and while that name is in Written(), inserts "_n" before the
// suffix's last dot. Base "sprites/hero" with ".0.png" already taken gives "sprites/hero.0_2.png";
// a suffix with no dot gets "_n" at its end. The chosen name is recorded so later calls avoid it.
std::string ResourceFiles::Write(std::string_view suffix, const std::vector<uint8_t>& bytes) const {
    std::string relative = base_ + std::string(suffix);
    // Only a name taken from a known place can be in the way.
    const size_t dot = suffix.rfind('.');
    for (int n = 2; Written().count(relative); ++n)
        relative = base_ + std::string(suffix.substr(0, dot)) + "_" + std::to_string(n) +
                   std::string(dot == std::string_view::npos ? "" : suffix.substr(dot));
    folder_.WriteBytes(relative, bytes);
    Written().insert(relative);
    return relative;
}

// Reuses known only if it is a .txt file directly in this resource's folder and has not been
// written yet. Its name must be plain characters with no two dots in a row, and must either begin
// with this resource's base plus "." (but not be its .json) or have exactly one dot outside the
// scripts folder. Anything else goes through Write under a fresh name.
std::string ResourceFiles::WriteKnown(const std::string& known, std::string_view suffix,
                                      const std::vector<uint8_t>& bytes) const {
    // base_ is "<folder>/<stem>"; stems are letters, digits, "_" and "-".
    const size_t slash = base_.find('/');
    const std::string folder = base_.substr(0, slash + 1);
    const std::string name = known.starts_with(folder) ? known.substr(folder.size()) : "";
    bool safe = name.size() > 4 && name.ends_with(".txt") && !Written().count(known);
    size_t dots = 0;
    for (size_t i = 0; safe && i < name.size(); ++i) {
        const char c = name[i];
        dots += c == '.';
        safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || (c == '.' && i > 0 && name[i - 1] != '.');
    }
    // The writer's own names are "<stem>.json", "<stem>.<part>.txt" and, for scripts,
    // "<stem>.txt": one of this resource's, or one no other resource can be given.
    const bool own = known.starts_with(base_ + ".") && known != base_ + ".json";
    // A name with one dot cannot match a "<stem>.<part>.txt" name, but in scripts it could be
    // another script's "<stem>.txt", so it is excluded there.
    const bool apart = dots == 1 && folder != "scripts/";
    if (!safe || !(own || apart)) return Write(suffix, bytes);
    folder_.WriteBytes(known, bytes);
    Written().insert(known);
    return known;
}

// The field is required: a missing key or a non-string fails. The file is read through ReadBytes,
// so it must resolve inside the project.
std::vector<uint8_t> ResourceFiles::Read(JsonObject& json, std::string_view key) const {
    const Json* value = json.Find(key);
    if (!value) json.Fail(key, "missing (expected a file name)");
    std::string relative = AsString(*value, json.File(), json.Field(key));
    return folder_.ReadBytes(relative, json.File(), json.Field(key));
}

// Adds every slot of each kind, present or not, so a resource's JSON index equals its position in
// game.resources.
ResourceNames::ResourceNames(const GameData& game) {
    for (int k = 0; k < kResourceKindCount; ++k)
        for (const RawResource& r : game.resources[k]) Add(static_cast<ResourceKind>(k), r.present, r.name);
}

void ResourceNames::Add(ResourceKind kind, bool present, std::string name) {
    // Absent slots keep an empty name, so no lookup by name can find them.
    slots_[static_cast<size_t>(kind)].push_back({present, present ? std::move(name) : std::string()});
}

// -1 (none) and any special's value are always valid. Otherwise the index must be below the slot
// count, even when that slot is not present.
bool ResourceNames::Valid(int32_t index, ResourceKind kind, NamedValues specials) const {
    if (index == -1) return true;
    for (const NamedValue& n : specials)
        if (n.value == index) return true;
    return index >= 0 && static_cast<size_t>(index) < slots_[static_cast<size_t>(kind)].size();
}

int32_t ResourceNames::Read(JsonObject& json, std::string_view key, ResourceKind kind, int32_t fallback,
                            NamedValues specials) const {
    const Json* value = json.Find(key);
    if (!value) return fallback;
    return ReadValue(*value, json.File(), json.Field(key), kind, specials);
}

// A string is matched against specials first, then against present slots, and fails when no slot
// or more than one slot has that name. Only JSON integers count as indexes, so 2.0 fails here even
// though AsInt would accept it.
int32_t ResourceNames::ReadValue(const Json& value, std::string_view file, std::string_view field,
                                 ResourceKind kind, NamedValues specials) const {
    const std::string noun = ResourceKindName(kind);
    const auto& slots = slots_[static_cast<size_t>(kind)];
    if (value.is_string()) {
        const std::string& name = value.get_ref<const std::string&>();
        for (const NamedValue& n : specials)
            if (name == n.name) return n.value;
        int32_t found = -1;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].present || slots[i].name != name) continue;
            if (found >= 0)
                Fail(file, field, "more than one " + noun + " is named \"" + name + "\"; use its index");
            found = static_cast<int32_t>(i);
        }
        if (found < 0) Fail(file, field, "no " + noun + " is named \"" + name + "\"");
        return found;
    }
    if (!value.is_number_integer())
        Fail(file, field, "expected the name or the index of a " + noun + " (-1 for none)");
    const int32_t index = AsInt(value, file, field);
    if (!Valid(index, kind, specials)) {
        // With three slots the message ends "expected -1 (none) or 0 to 2".
        std::string what = noun + " index " + std::to_string(index) + " is out of range: ";
        what += slots.empty() ? "the project has no " + noun + "s"
                              : "expected -1 (none) or 0 to " + std::to_string(slots.size() - 1);
        Fail(file, field, what);
    }
    return index;
}

// Writes the name only when ReadValue would map it back to this index. Absent and unnamed slots,
// and names that equal a special's or belong to another slot too, fall back to the number.
Json ResourceNames::Write(int32_t index, ResourceKind kind, NamedValues specials) const {
    for (const NamedValue& n : specials)
        if (n.value == index) return n.name;
    const auto& slots = slots_[static_cast<size_t>(kind)];
    if (index < 0 || static_cast<size_t>(index) >= slots.size() || !slots[index].present) return index;
    const std::string& name = slots[static_cast<size_t>(index)].name;
    if (name.empty()) return index;
    // A special's name would read back as the special.
    for (const NamedValue& n : specials)
        if (name == n.name) return index;
    for (size_t i = 0; i < slots.size(); ++i)
        if (i != static_cast<size_t>(index) && slots[i].present && slots[i].name == name) return index;
    return name;
}

// Kinds without a runtime class yet keep their stored record, as hex text.
namespace {

// Only these three kinds have a SourceOwner. For every other kind the mark functions do nothing
// and KeptAsRecord returns false.
bool PlacedKind(ResourceKind kind, SourceOwner& owner) {
    switch (kind) {
    case ResourceKind::Object:
        owner = SourceOwner::Object;
        return true;
    case ResourceKind::TimeLine:
        owner = SourceOwner::TimeLine;
        return true;
    case ResourceKind::Script:
        owner = SourceOwner::Script;
        return true;
    default:
        return false;
    }
}

// The action number under which the record mark is stored and looked up.
constexpr int32_t kRecordMark = -1;

} // namespace

// Finds the place that NoteKeptAsRecord adds for this owner and index, and checks that its field
// is "record".
bool KeptAsRecord(const SourceMap& map, ResourceKind kind, int32_t index) {
    SourceOwner owner;
    if (!PlacedKind(kind, owner)) return false;
    const SourcePlace* mark = map.Find(owner, index, 0, 0, kRecordMark);
    return mark && mark->field == "record";
}

void NoteKeptAsRecord(SourceMap& map, ResourceKind kind, int32_t index, const std::string& file) {
    SourceOwner owner;
    if (!PlacedKind(kind, owner)) return;
    SourcePlace& mark = map.places.emplace_back();
    mark.owner = owner;
    mark.index = index;
    mark.action = kRecordMark;
    mark.file = file;
    mark.field = "record";
}

// Stores the raw record as the text produced by CStream's ConvertToString; LoadRawRecord reads it
// back with ConvertFromString.
void SaveRawRecord(const RawResource& resource, Json& json, const ResourceFiles&) {
    json["record"] = CStream(resource.record).ConvertToString();
}

// A missing key is read as empty text. Text that ConvertFromString rejects fails on the "record"
// field.
void LoadRawRecord(JsonObject& json, RawResource& resource, const ResourceFiles&) {
    std::string hex = json.String("record", "");
    CStream record;
    if (!record.ConvertFromString(hex)) json.Fail("record", "expected hex digits, two per byte");
    resource.record = record.TakeBytes();
}

namespace {

// ORDER ResourceKind
constexpr std::array<ResourceFormat, kResourceKindCount> kFormats = {{
    {ResourceKind::Sound, "sounds", SaveSound, LoadSound},
    {ResourceKind::Sprite, "sprites", SaveSprite, LoadSprite},
    {ResourceKind::Background, "backgrounds", SaveBackground, LoadBackground},
    {ResourceKind::Path, "paths", SavePath, LoadPath},
    {ResourceKind::Script, "scripts", SaveScript, LoadScript},
    {ResourceKind::Font, "fonts", SaveFont, LoadFont},
    {ResourceKind::TimeLine, "timelines", SaveTimeLine, LoadTimeLine},
    {ResourceKind::Object, "objects", SaveObject, LoadObject},
    {ResourceKind::Room, "rooms", SaveRoom, LoadRoom},
}};

// Checked at compile time by the static_assert below. Entry i must describe kind i, so
// ResourceFormats() can be indexed by a kind's number.
constexpr bool InKindOrder() {
    for (size_t i = 0; i < kFormats.size(); ++i)
        if (static_cast<size_t>(kFormats[i].kind) != i) return false;
    return true;
}
static_assert(InKindOrder(), "kFormats must follow ResourceKind");

} // namespace

const std::array<ResourceFormat, kResourceKindCount>& ResourceFormats() {
    return kFormats;
}

} // namespace kestrin::project
