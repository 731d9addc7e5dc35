/*
 * Converts background resources between their binary record and a PNG file in the project. Saving
 * writes a PNG only when the PNG rebuilds the record byte for byte, and otherwise falls back to
 * the raw record form. Loading reads the raw form when a "record" field exists, and otherwise
 * rebuilds the record from the PNG.
 */
#include "tools/project_background.h"

#include "graphics/background.h"
#include "base/image_png.h"
#include "base/stream.h"
#include "tools/project_world.h"

namespace kestrin::project {

namespace {

std::vector<uint8_t> RecordOf(const TBitmap32& image) {
    CBackground back;
    back.i_bitmap.Assign(image);
    CStream out;
    back.SaveToStream(out);
    return out.TakeBytes();
}

// The PNG of a record that the PNG gives back byte for byte; empty for an empty image, and
// nothing when the record needs the hex form.
std::optional<std::vector<uint8_t>> ReadableImage(const RawResource& resource) {
    CBackground back;
    CStream in(resource.record);
    try {
        // Bytes left after a successful load would be lost by the PNG, so such records keep the
        // raw form.
        if (!back.LoadFromStream(in) || !in.AtEnd()) return std::nullopt;
    } catch (const RunnerFault&) {
        return std::nullopt;
    }
    if (back.i_bitmap.Empty()) {
        if (RecordOf(TBitmap32()) != resource.record) return std::nullopt;
        return std::vector<uint8_t>();
    }
    std::vector<uint8_t> png = EncodePng(back.i_bitmap);
    TBitmap32 decoded;
    // The decoded PNG must record to exactly the original bytes; any difference falls back to the
    // raw form.
    if (!DecodePng(png, decoded) || RecordOf(decoded) != resource.record) return std::nullopt;
    return png;
}

} // namespace

void SaveBackground(const RawResource& resource, Json& json, const ResourceFiles& files) {
    const std::optional<std::vector<uint8_t>> png = ReadableImage(resource);
    if (!png) {
        SaveRawRecord(resource, json, files);
        return;
    }
    if (png->empty())
        json["image"] = nullptr;
    else
        json["image"] = files.Write(".png", *png);
}

void LoadBackground(JsonObject& json, RawResource& resource, const ResourceFiles& files) {
    // A "record" field takes precedence over any "image".
    if (json.Has("record")) {
        LoadRawRecord(json, resource, files);
        return;
    }
    TBitmap32 image;
    const Json* path = json.Find("image");
    // A missing or null image leaves `image` empty, so the record built is that of an empty
    // background.
    if (path && !path->is_null()) {
        const std::vector<uint8_t> bytes = files.Read(json, "image");
        if (!DecodePng(bytes, image)) json.Fail("image", PngRefusal(bytes));
    }
    resource.record = RecordOf(image);
}

} // namespace kestrin::project
