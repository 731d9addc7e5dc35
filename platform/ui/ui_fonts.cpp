#include "platform/ui/ui_fonts.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/font/freetype_glyphs.h"

namespace kestrin {

namespace {

// A face file larger than this is not a font a dialog needs.
constexpr std::streamoff kMaxFaceBytes = 64 << 20;
// Faces of one run; past this the atlas starts again with what the dialogs ask for next.
constexpr size_t kMaxFaces = 24;

const UiFontKey kDefaultKey{"sans-serif", 11, 0, 1};
const UiFontKey kMonospaceKey{"Courier New", 10, 0, 1};

// Letters of the character sets beside Basic Latin and Latin-1, as ImGui's zero-ended
// range lists. The atlas keeps only the letters the face has.
const ImWchar* RangesOf(int32_t charset) {
    static const ImWchar kLatinExtended[] = {0x0020, 0x00FF, 0x0100, 0x024F, 0x1EA0, 0x1EF9, 0};
    static const ImWchar kGreek[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};
    static const ImWchar kHebrew[] = {0x0020, 0x00FF, 0x0590, 0x05FF, 0};
    static const ImWchar kArabic[] = {0x0020, 0x00FF, 0x0600, 0x06FF, 0};
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    switch (charset) {
    case 238: // Eastern Europe
    case 162: // Turkish
    case 186: // Baltic
    case 163: // Vietnamese
        return kLatinExtended;
    case 204:
        return atlas->GetGlyphRangesCyrillic();
    case 161:
        return kGreek;
    case 177:
        return kHebrew;
    case 178:
        return kArabic;
    case 222:
        return atlas->GetGlyphRangesThai();
    case 128:
        return atlas->GetGlyphRangesJapanese();
    case 129:
    case 130:
        return atlas->GetGlyphRangesKorean();
    case 134:
    case 136:
        return atlas->GetGlyphRangesChineseSimplifiedCommon();
    default:
        return atlas->GetGlyphRangesDefault();
    }
}

// The face file's bytes in memory ImGui may free.
void* ReadFace(const std::string& path, int& size) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    const std::streamoff length = in.tellg();
    if (length <= 0 || length > kMaxFaceBytes) return nullptr;
    in.seekg(0);
    void* data = IM_ALLOC(static_cast<size_t>(length));
    if (!in.read(static_cast<char*>(data), length)) {
        IM_FREE(data);
        return nullptr;
    }
    size = static_cast<int>(length);
    return data;
}

} // namespace

float UiFonts::Pixels(int32_t points) {
    return std::clamp(float(points) * 96.0f / 72.0f, 6.0f, 96.0f);
}

bool UiFonts::Init() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The first face added is ImGui's default.
    ImFont* sans = Load(kDefaultKey);
    if (!sans) return false;
    mono_ = Load(kMonospaceKey);
    if (!mono_) mono_ = sans;
    return true;
}

ImFont* UiFonts::Load(const UiFontKey& key) {
    const bool bold = (key.style & 1) != 0, italic = (key.style & 2) != 0;
    const std::optional<FontFaceFile> face = FindSystemFontFace(key.family, bold, italic);
    if (!face) return nullptr;
    int size = 0;
    void* data = ReadFace(face->file, size);
    if (!data) return nullptr;
    ImFontConfig config;
    config.FontNo = face->index;
    config.FontBuilderFlags = (bold && !face->bold ? unsigned(ImGuiFreeTypeBuilderFlags_Bold) : 0u) |
                              (italic && !face->italic ? unsigned(ImGuiFreeTypeBuilderFlags_Oblique) : 0u);
    std::snprintf(config.Name, sizeof config.Name, "%s %d", key.family.c_str(), key.points);
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, size, Pixels(key.points), &config,
                                                               RangesOf(key.charset));
    if (font) fonts_[key] = font;
    return font;
}

void UiFonts::Require(const UiFontKey& key) {
    if (fonts_.count(key)) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (fonts_.size() >= kMaxFaces) {
        // Start again: the defaults first, so the default face stays the first one.
        fonts_.clear();
        atlas->Clear();
        mono_ = nullptr;
        if (!Init()) atlas->AddFontDefault();
    }
    // A face that cannot be loaded is asked for once; the default stands in for it.
    if (!Load(key) && !atlas->Fonts.empty()) fonts_[key] = atlas->Fonts[0];
    UploadAtlas();
}

ImFont* UiFonts::Get(const UiFontKey& key) const {
    const auto it = fonts_.find(key);
    return it != fonts_.end() ? it->second : ImGui::GetIO().Fonts->Fonts[0];
}

void UiFonts::UploadAtlas() {
    // Before the first frame the backend makes the texture itself.
    if (!ImGui::GetIO().Fonts->TexID) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    (void)ImGui_ImplOpenGL3_CreateFontsTexture();
}

} // namespace kestrin
