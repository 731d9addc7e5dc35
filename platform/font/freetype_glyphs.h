#pragma once
// Run-time font rendering with FreeType, faces found through fontconfig. Families of the
// original platform map to their metric-compatible substitutes ("Arial" to Liberation Sans,
// "Times New Roman" to Liberation Serif, "Courier New" to Liberation Mono), and a family that
// matches nothing falls back to Liberation Sans, so the same request gives the same face on
// every machine with those fonts.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/glyph_source.h"

namespace kestrin {

// The system's face for a family and style, as the game's fonts find it: the file and the
// face's index in it, and whether it really is bold and italic (a family without those
// styles gives its regular face, which the renderer then emboldens or slants).
struct FontFaceFile {
    std::string file;
    int index = 0;
    bool bold = false;
    bool italic = false;
};
std::optional<FontFaceFile> FindSystemFontFace(const std::string& family, bool bold, bool italic);

// The folder of the browser's file system that a web site's fonts are copied to.
inline constexpr const char* kWebFontFolder = "/fonts";
// Faces from the system's fonts (in the browser, those in kWebFontFolder).
std::shared_ptr<GlyphSource> MakeFreeTypeGlyphSource();
// Faces from these font files only (tests and reproducible builds).
std::shared_ptr<GlyphSource> MakeFreeTypeGlyphSource(std::vector<std::string> fontFiles);

} // namespace kestrin
