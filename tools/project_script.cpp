#include "tools/project_script.h"

#include "base/stream.h"
#include "script/scripts.h"
#include "tools/project_world.h"

namespace kestrin::project {

namespace {

std::vector<uint8_t> ScriptRecord(std::string_view text) {
    CStream out;
    out.WriteInteger(kScriptVersion);
    out.WriteString(text);
    return out.TakeBytes();
}

// The text of a record that the readable form reproduces exactly; false for any other record
// (another version, bytes after the text, a cut-short record).
bool ReadableText(const RawResource& resource, std::string& text) {
    CStream in(resource.record);
    try {
        if (in.ReadInteger() != kScriptVersion) return false;
        text = in.ReadString();
        if (!in.AtEnd()) return false;
    } catch (const RunnerFault&) {
        return false;
    }
    return ScriptRecord(text) == resource.record;
}

} // namespace

void SaveScript(const RawResource& resource, Json& json, const ResourceFiles& files) {
    std::string text;
    if (!ReadableText(resource, text)) return SaveRawRecord(resource, json, files);
    // As the project the game was built from had it, when the game knows.
    const ResourceSources& sources = files.Sources();
    const SourcePlace* known =
        sources.known ? sources.known->Find(SourceOwner::Script, sources.index, 0, 0, 0) : nullptr;
    if (known && known->code_field == "code") {
        json["code"] = text;
        return;
    }
    // A script without code was written without the field.
    if (known && known->code_file.empty() && text.empty()) return;
    const std::vector<uint8_t> bytes = BytesFromText(text);
    json["code"] = Json(
        {{"file", known ? files.WriteKnown(known->code_file, ".txt", bytes) : files.Write(".txt", bytes)}});
}

void LoadScript(JsonObject& json, RawResource& resource, const ResourceFiles& files) {
    if (json.Has("record")) return LoadRawRecord(json, resource, files);
    std::string text;
    SourcePlace place;
    place.owner = SourceOwner::Script;
    place.index = files.Sources().index;
    place.file = files.JsonFile();
    if (const Json* code = json.Find("code"); code && code->is_object()) {
        JsonObject file(*code, json.File(), json.Field("code"));
        text = TextFromBytes(files.Read(file, "file"));
        place.code_file = AsString(*file.Find("file"), file.File(), file.Field("file"));
        file.Finish();
    } else if (code) {
        text = AsString(*code, json.File(), json.Field("code"));
        place.code_field = "code";
    }
    resource.record = ScriptRecord(text);
    if (SourceMap* map = files.Sources().record) map->places.push_back(std::move(place));
}

} // namespace kestrin::project
