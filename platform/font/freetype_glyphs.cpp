/*
 * Finds font faces and renders their glyphs with FreeType behind the engine's glyph interface. A
 * source matches each request either against the system fonts through fontconfig or against a
 * fixed list of files, which it scores by family and style. It opens the matched face, sizes it in
 * points at 96 dpi and wraps it, so that each glyph comes back as gray coverage rescaled to 0..64
 * in rows padded to four bytes. Where the matched face lacks a requested bold or italic, the
 * wrapper emboldens or slants the outline itself. The FreeType library and the fontconfig
 * configuration are created on the first Open and released with the source, which owns the library
 * every face was opened from.
 */
#include "platform/font/freetype_glyphs.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <optional>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace kestrin {

namespace {

// Glyphs beyond this size would only make atlases that cannot hold them.
constexpr int32_t kMaxPoints = 512;
// Asked for after the requested family in every fontconfig pattern, and scored second in
// MatchFiles, so a family with no face still yields this one.
constexpr const char* kFallbackFamily = "Liberation Sans";

// Maps a family to its substitute by case-insensitive name. An unlisted family comes back
// unchanged, as a pointer into the caller's string that is valid only while that string lives.
const char* Substitute(const std::string& family) {
    static constexpr struct {
        const char* from;
        const char* to;
    } kTable[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
    };
    for (const auto& row : kTable)
        if (strcasecmp(row.from, family.c_str()) == 0) return row.to;
    return family.c_str();
}

#ifndef __EMSCRIPTEN__
std::optional<FontFaceFile> MatchFace(FcConfig* config, const std::string& family, bool wantBold,
                                     bool wantItalic) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    // Two family values go into one pattern: fontconfig ranks the first above the second, so the
    // fallback wins only where the wanted family is absent.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Substitute(family)));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, wantBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, wantItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Config and default substitution fill in the pattern's unset properties; FcFontMatch expects
    // both to have run.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    FontFaceFile face;
    FcChar8* path = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    // The file name is copied into face before the match is destroyed below, because the string
    // belongs to the match.
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) face.file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
    (void)FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    (void)FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // These record the style actually found, not the one asked for: demibold or heavier counts as
    // bold, and any non-roman slant counts as italic. Open compares them with the request to
    // decide what to synthesize.
    face.bold = weight >= FC_WEIGHT_DEMIBOLD;
    face.italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    if (!ok) return std::nullopt;
    return face;
}
#endif

// Convert FreeType 26.6 fixed point to whole pixels, rounding up or to nearest. For example, 65
// (1.02 px) gives 2 from Ceil26 and 1 from Round26.
int32_t Ceil26(FT_Pos v) {
    return static_cast<int32_t>((v + 63) >> 6);
}
int32_t Round26(FT_Pos v) {
    return static_cast<int32_t>((v + 32) >> 6);
}

class FreeTypeFace : public GlyphFace {
public:
    FreeTypeFace(FT_Face face, bool emboldenBold, bool slantItalic)
        : face_(face), embolden_(emboldenBold), slant_(slantItalic) {}
    ~FreeTypeFace() override { FT_Done_Face(face_); }

    GlyphFaceMetrics Metrics() const override {
        GlyphFaceMetrics m;
        const FT_Size_Metrics& sm = face_->size->metrics;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        // The OS/2 table's win ascent and descent, in font units, are scaled by FT_MulFix with the
        // size's y scale into 26.6 and rounded up. A font without the table, or with both values
        // zero, uses FreeType's own size metrics, with half the widest advance as the average
        // width.
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            // The line metrics the original platform reads: the font's Windows ascent and descent.
            m.ascent = Ceil26(FT_MulFix(os2->usWinAscent, sm.y_scale));
            m.height = m.ascent + Ceil26(FT_MulFix(os2->usWinDescent, sm.y_scale));
            m.average_width = Round26(FT_MulFix(os2->xAvgCharWidth, sm.x_scale));
        } else {
            m.ascent = Ceil26(sm.ascender);
            m.height = m.ascent + Ceil26(-sm.descender);
            m.average_width = Round26(sm.max_advance) / 2;
        }
        m.max_width = Round26(sm.max_advance);
        return m;
    }

    bool Render(char32_t character, GlyphImage& out) override {
        // Cleared first, so every false return leaves an empty glyph.
        out = GlyphImage();
        const FT_UInt index = FT_Get_Char_Index(face_, character);
        // Glyph index 0 is the missing glyph. Embedded bitmaps are skipped so the slot holds an
        // outline, which the emboldening and oblique calls below work on.
        if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        if (embolden_) FT_GlyphSlot_Embolden(slot);
        if (slant_) FT_GlyphSlot_Oblique(slot);
        // Read after the synthetic styles have changed the slot.
        out.advance = Round26(slot->advance.x);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& bm = slot->bitmap;
        // Only 8-bit gray output is copied. An empty glyph such as a space returns false but keeps
        // the advance set above.
        if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY || !bm.buffer) return false;
        out.black_w = static_cast<int32_t>(bm.width);
        out.black_h = static_cast<int32_t>(bm.rows);
        out.origin_x = slot->bitmap_left;
        out.origin_y = slot->bitmap_top;
        // Rows are padded to a multiple of four bytes: width 13 gives pitch 16, while width 12
        // stays 12.
        out.pitch = (out.black_w + 3) & ~3;
        out.coverage.assign(size_t(out.pitch) * size_t(out.black_h), 0);
        // Coverage is rescaled from 0..num_grays-1 to 0..64 with rounding. With 256 grays, 255
        // becomes 64 and 128 becomes 32.
        const int grays = std::max<int>(bm.num_grays - 1, 1);
        for (int32_t r = 0; r < out.black_h; ++r) {
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            for (int32_t c = 0; c < out.black_w; ++c)
                out.coverage[size_t(r) * size_t(out.pitch) + size_t(c)] =
                    static_cast<uint8_t>((row[c] * 64 + grays / 2) / grays);
        }
        return true;
    }

private:
    FT_Face face_;
    bool embolden_, slant_;
};

class FreeTypeSource : public GlyphSource {
public:
    explicit FreeTypeSource(std::vector<std::string> files) : files_(std::move(files)) {}
    ~FreeTypeSource() override {
#ifndef __EMSCRIPTEN__
        if (config_) FcConfigDestroy(config_);
#endif
        if (library_) FT_Done_FreeType(library_);
    }

    std::unique_ptr<GlyphFace> Open(const GlyphFontRequest& request) override {
        if (!Ready()) return nullptr;
        std::string file;
        int index = 0;
        bool bold = false, italic = false;
        if (!Match(request, file, index, bold, italic)) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
        // A size of zero or less means 12 points, and larger sizes stop at kMaxPoints. At 96 dpi,
        // 12 points is 16 pixels.
        int32_t points = request.size > 0 ? std::min(request.size, kMaxPoints) : 12;
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(points) * 64, 96, 96) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        // Bold or italic is synthesized only when it was asked for and the matched face does not
        // already have it.
        return std::make_unique<FreeTypeFace>(face, request.bold && !bold, request.italic && !italic);
    }

private:
    bool Ready() {
        // Setup runs once; later calls report the outcome of that first attempt without retrying.
        if (tried_) return library_ && (config_ || !files_.empty());
        tried_ = true;
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return false;
        }
        // A fixed file list never needs fontconfig.
        if (!files_.empty()) return true;
#ifdef __EMSCRIPTEN__
        return false;
#else
        config_ = FcInitLoadConfigAndFonts();
        return config_ != nullptr;
#endif
    }

    bool Match(const GlyphFontRequest& request, std::string& file, int& index, bool& bold, bool& italic) {
        return files_.empty() ? MatchSystem(request, file, index, bold, italic)
                              : MatchFiles(request, file, index, bold, italic);
    }

    // Among the given files: the face of the (substituted) family, else of the fallback family,
    // else the first; within a family the closest style.
    bool MatchFiles(const GlyphFontRequest& request, std::string& file, int& index, bool& bold,
                    bool& italic) {
        const std::string wanted = Substitute(request.family);
        int best = -1;
        for (const std::string& f : files_) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, f.c_str(), 0, &face) != 0) continue;
            const std::string family = face->family_name ? face->family_name : "";
            const bool b = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            const bool i = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            FT_Done_Face(face);
            // A family match scores 8, the fallback family 4, matching bold 2 and matching italic
            // 1. So for a regular request, the regular face of the wanted family scores 11 and
            // beats its bold face at 9. Because the comparison is strict, ties keep the earlier
            // file.
            const int score = (strcasecmp(family.c_str(), wanted.c_str()) == 0    ? 8
                               : strcasecmp(family.c_str(), kFallbackFamily) == 0 ? 4
                                                                                  : 0) +
                              (b == request.bold ? 2 : 0) + (i == request.italic ? 1 : 0);
            if (score > best) {
                best = score;
                file = f;
                // Only the first face of each file is considered.
                index = 0;
                bold = b;
                italic = i;
            }
        }
        // Any file that opens scores at least 0, so this fails only when none of the files opens.
        return best >= 0;
    }

#ifdef __EMSCRIPTEN__
    bool MatchSystem(const GlyphFontRequest&, std::string&, int&, bool&, bool&) { return false; }
#else
    bool MatchSystem(const GlyphFontRequest& request, std::string& file, int& index, bool& bold,
                     bool& italic) {
        const std::optional<FontFaceFile> face = MatchFace(config_, request.family, request.bold, request.italic);
        if (!face) return false;
        file = face->file;
        index = face->index;
        bold = face->bold;
        italic = face->italic;
        return true;
    }
#endif

    std::vector<std::string> files_;
    bool tried_ = false;
    FT_Library library_ = nullptr;
#ifdef __EMSCRIPTEN__
    void* config_ = nullptr;
#else
    FcConfig* config_ = nullptr;
#endif
};

} // namespace

std::optional<FontFaceFile> FindSystemFontFace(const std::string& family, bool bold, bool italic) {
#ifdef __EMSCRIPTEN__
    // The site's fonts are the Liberation families, named FAMILY-STYLE.ttf.
    std::string name = Substitute(family);
    // Names outside the substitute families fall back, and spaces are removed. A bold "Arial"
    // request therefore looks for /fonts/LiberationSans-Bold.ttf.
    if (name.rfind("Liberation ", 0) != 0) name = kFallbackFamily;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    const char* style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    FontFaceFile face{std::string(kWebFontFolder) + "/" + name + "-" + style + ".ttf", 0, bold, italic};
    std::error_code error;
    // Reported only when that file exists; the error code keeps a failed check from throwing.
    if (!std::filesystem::is_regular_file(face.file, error)) return std::nullopt;
    return face;
#else
    // Loading the configuration reads every font folder: once a run.
    static FcConfig* config = FcInitLoadConfigAndFonts();
    // A failed load stays null for the whole run, so every later call also returns nothing.
    if (!config) return std::nullopt;
    return MatchFace(config, family, bold, italic);
#endif
}

std::shared_ptr<GlyphSource> MakeFreeTypeGlyphSource() {
#ifdef __EMSCRIPTEN__
    // A browser has no system fonts: the site carries them in this folder.
    std::vector<std::string> files;
    std::error_code error;
    // A missing folder ends the loop through the error code and leaves an empty list, with which
    // Ready then fails.
    for (const auto& entry : std::filesystem::directory_iterator(kWebFontFolder, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path().string());
    // Sorted so the scan order, and with it MatchFiles' choice between tied files, does not depend
    // on the directory's order.
    std::sort(files.begin(), files.end());
    return std::make_shared<FreeTypeSource>(std::move(files));
#else
    return std::make_shared<FreeTypeSource>(std::vector<std::string>{});
#endif
}

// The files are used as given. An empty list makes the source match system fonts instead, as the
// parameterless maker does.
std::shared_ptr<GlyphSource> MakeFreeTypeGlyphSource(std::vector<std::string> fontFiles) {
    return std::make_shared<FreeTypeSource>(std::move(fontFiles));
}

} // namespace kestrin
