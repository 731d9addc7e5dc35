/*
 * Keeps the game's backgrounds: an id-indexed table of owned CBackground objects with a parallel
 * name table, each background holding a 32-bit bitmap and a texture handle that is -1 when there
 * is none. Backgrounds come from records, image files, background files, a plain colour or a
 * gradient, and the builders that make a picture from a file, colour or gradient end with
 * InitTexture so the texture matches the bitmap. Adding and replacing load into a fresh background
 * first and install it only on success. Deleting empties a slot but keeps its index, so other ids
 * never shift, and the chunk functions write and read the whole table with deleted slots marked by
 * a false flag.
 */
#include "graphics/background.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "base/file_io.h"
#include "base/game_file.h"
#include "base/numeric.h"
#include "base/stream.h"
#include "graphics/graphics_draw.h"
#include "graphics/graphics_texture.h"
#include "world/game_data.h"

namespace kestrin {

namespace {
// Index is the background id; a null entry is a deleted or absent background. Every function that
// changes the table keeps g_names the same length as this.
std::vector<std::unique_ptr<CBackground>> g_backgrounds;
std::vector<std::string> g_names;

// Runner colours put red in the lowest byte, green in the next and blue in the third, with bits
// above them dropped; for example 0x0000FF is pure red. Alpha is passed separately.
TColor32 FromRunnerColour(int32_t colour, uint8_t alpha) {
    const uint32_t c = static_cast<uint32_t>(colour);
    return MakeColor32(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), alpha);
}
} // namespace

// Leaves an empty bitmap and no texture (handle -1).
void CBackground::Clear() {
    i_bitmap.Clear();
    FreeTexture();
}

// The early return matters: without it, Clear would empty the source before it is copied. A
// texture is made only if the source had one.
void CBackground::Assign(const CBackground& back) {
    if (&back == this) return;
    Clear();
    i_bitmap.Assign(back.i_bitmap);
    if (back.i_tex >= 0) InitTexture();
}

// A record of another version returns false before anything is cleared. A RunnerFault from a
// cut-short stream becomes false as well. No texture is made here.
bool CBackground::LoadFromStream(CStream& stream) {
    try {
        if (stream.ReadInteger() != kBackgroundRecordVersion) return false;
        Clear();
        return i_bitmap.LoadFromStream(stream);
    } catch (const RunnerFault&) {
        return false;
    }
}

void CBackground::SaveToStream(CStream& stream) const {
    stream.WriteInteger(kBackgroundRecordVersion);
    i_bitmap.SaveToStream(stream);
}

// The key is the RGB of the bottom-left pixel, and each pixel with that RGB becomes fully
// transparent (alpha bits zero). For example, with key 0x123456, the pixel 0xFF123456 becomes
// 0x00123456.
void RemoveBackground(TBitmap32& bm) {
    if (bm.Empty()) return;
    const TColor32 key = bm.GetPixel(0, bm.Height() - 1) & 0xFFFFFF;
    for (TColor32& p : bm.s_data)
        if ((p & 0xFFFFFF) == key) p = key;
}

// Each fully transparent pixel lowers by 32 the alpha of every pixel in its 3x3 block (clipped at
// edges) whose alpha is at least 32. The scan changes pixels in place, so a pixel beside two
// transparent ones drops twice (255, then 223, then 191). A pixel at exactly 32 falls to 0 and
// then softens its own neighbours when the scan reaches it.
void SmoothEdges(TBitmap32& bm) {
    for (int32_t y = 0; y < bm.Height(); ++y)
        for (int32_t x = 0; x < bm.Width(); ++x) {
            if (AlphaOf(bm.GetPixel(x, y)) != 0) continue;
            for (int32_t j = std::max(y - 1, 0); j <= std::min(y + 1, bm.Height() - 1); ++j)
                for (int32_t i = std::max(x - 1, 0); i <= std::min(x + 1, bm.Width() - 1); ++i) {
                    const TColor32 p = bm.GetPixel(i, j);
                    if (AlphaOf(p) >= 32) bm.SetPixel(i, j, (p & 0xFFFFFF) | uint32_t(AlphaOf(p) - 32) << 24);
                }
        }
}

// A transparent pixel takes the RGB of its first neighbour with non-zero alpha, checked left,
// right, up, then down, and keeps alpha zero. A pixel filled earlier in the scan still has alpha
// zero, so it never serves as a source.
void FillTransparentColours(TBitmap32& bm) {
    const int32_t w = bm.Width(), h = bm.Height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 p = bm.GetPixel(x, y);
            if (AlphaOf(p) != 0) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                const TColor32 n = bm.GetPixel(nx[k], ny[k]);
                if (AlphaOf(n) != 0) {
                    bm.SetPixel(x, y, n & 0xFFFFFF);
                    break;
                }
            }
        }
}

// Order matters: smoothing works on the alpha that removal produced, and filling runs last so it
// copies colours from edges that are already softened. Filling happens only when the background
// colour was removed.
void CBackground::CreateFromBitmap(const TBitmap32& bitmap, bool removeback, bool smooth) {
    Clear();
    i_bitmap.Assign(bitmap);
    if (removeback) RemoveBackground(i_bitmap);
    if (smooth) SmoothEdges(i_bitmap);
    if (removeback) FillTransparentColours(i_bitmap);
    InitTexture();
}

// Clears before trying the file, so a failed load leaves this background empty; the table
// functions call it on a fresh background through LoadAside.
bool CBackground::LoadFromFile(const std::string& fname, bool removeback, bool smooth) {
    Clear();
    TBitmap32 bm;
    if (!bm.LoadFromGameImageFile(fname)) return false;
    CreateFromBitmap(bm, removeback, smooth);
    return true;
}

// Layout: a magic number, then a length-prefixed body holding the version, a boolean and six
// integers that are skipped, then the bitmap. A wrong magic returns false without clearing; any
// failure after that leaves the bitmap empty. Unlike LoadFromFile, there is no background removal,
// only filling of transparent pixels.
bool CBackground::LoadFromBackgroundBytes(std::vector<uint8_t> bytes) {
    try {
        CStream file(std::move(bytes));
        if (file.ReadInteger() != kBackgroundFileMagic) return false;
        Clear();
        CStream body = file.ReadStreamC();
        if (body.ReadInteger() != kBackgroundRecordVersion) return false;
        (void)body.ReadBoolean();
        for (int i = 0; i < 6; ++i) (void)body.ReadInteger();
        if (!i_bitmap.LoadFromStream(body)) {
            i_bitmap.Clear();
            return false;
        }
    } catch (const RunnerFault&) {
        i_bitmap.Clear();
        return false;
    }
    FillTransparentColours(i_bitmap);
    InitTexture();
    return true;
}

bool CBackground::LoadFromBackgroundFile(const std::string& fname) {
    std::vector<uint8_t> bytes;
    if (ReadGameFile(fname, bytes) != GameFileStatus::Ok) return false;
    return LoadFromBackgroundBytes(std::move(bytes));
}

// Writes the layout LoadFromBackgroundBytes reads, with false and six zeros in the fields that
// reader skips.
std::vector<uint8_t> CBackground::SaveToBackgroundBytes() const {
    CStream body;
    body.WriteInteger(kBackgroundRecordVersion);
    body.WriteBoolean(false);
    for (int i = 0; i < 6; ++i) body.WriteInteger(0);
    i_bitmap.SaveToStream(body);
    CStream file;
    file.WriteInteger(kBackgroundFileMagic);
    file.WriteStreamC(body);
    return file.TakeBytes();
}

// Sizes below 1 become 1, so a 0 by 0 request gives one opaque pixel of the colour.
void CBackground::CreateColor(int32_t w, int32_t h, int32_t colour) {
    Clear();
    i_bitmap.Resize(std::max(w, 1), std::max(h, 1), FromRunnerColour(colour, 255));
    InitTexture();
}

// t from 0 to 1 chooses the mix from col1 to col2 through MergeColour. For kind 0 with w = 4, the
// columns get t 0, 0.25, 0.5 and 0.75, so the last column never reaches col2 exactly. Unknown
// kinds keep the col1 fill. A failed Resize returns without a texture.
void CBackground::CreateGradient(int32_t w, int32_t h, int32_t col1, int32_t col2, int32_t kind) {
    Clear();
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!i_bitmap.Resize(w, h, FromRunnerColour(col1, 255))) return;
    auto at = [&](double t) { return FromRunnerColour(MergeColour(col1, col2, t), 255); };
    auto column = [&](int32_t x, TColor32 c) {
        for (int32_t y = 0; y < h; ++y) i_bitmap.SetPixel(x, y, c);
    };
    auto row = [&](int32_t y, TColor32 c) {
        for (int32_t x = 0; x < w; ++x) i_bitmap.SetPixel(x, y, c);
    };
    // For example, 10 by 6 gives half 3; rectangle insets run 0 to 2, giving t of 0, 1/3 and 2/3.
    const int32_t half = std::max(std::min(w, h) / 2, 1);
    switch (kind) {
    case 0:
        for (int32_t x = 0; x < w; ++x) column(x, at(double(x) / w));
        break;
    case 1:
        for (int32_t y = 0; y < h; ++y) row(y, at(double(y) / h));
        break;
    case 2: // concentric rectangles: inset i is the distance to the nearest edge
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t i = std::min({x, y, w - 1 - x, h - 1 - y});
                i_bitmap.SetPixel(x, y, at(std::min(1.0, double(i) / half)));
            }
        break;
    // Pixels outside the unit ellipse, near the corners, keep col1 from the initial fill.
    case 3: // concentric ellipses: inset by the elliptic distance from the rim
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
                const double r = std::sqrt(dx * dx + dy * dy);
                if (r > 1.0) continue;
                const double i = std::floor((1.0 - r) * half);
                i_bitmap.SetPixel(x, y, at(std::min(1.0, i / half)));
            }
        break;
    // Mirrored about the middle. For w = 5, x runs 0 to 2 with divisor 2, giving t 0, 0.5 and 1,
    // so both edges are col1 and the centre column is col2.
    case 4:
        for (int32_t x = 0; x < (w + 1) / 2; ++x) {
            const TColor32 c = at(double(x) / std::max(w / 2, 1));
            column(x, c);
            column(w - 1 - x, c);
        }
        break;
    case 5:
        for (int32_t y = 0; y < (h + 1) / 2; ++y) {
            const TColor32 c = at(double(y) / std::max(h / 2, 1));
            row(y, c);
            row(h - 1 - y, c);
        }
        break;
    // The divisor w + h - 2 makes the far corner reach t = 1; for 3 by 2, d runs 0 to 3 with
    // divisor 3.
    case 6:
    case 7: // diagonals: t along x + y (6) or along x + (h - 1 - y) (7)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t d = kind == 6 ? x + y : x + (h - 1 - y);
                i_bitmap.SetPixel(x, y, at(double(d) / std::max(w + h - 2, 1)));
            }
        break;
    default:
        break;
    }
    InitTexture();
}

// Alpha becomes the brightness of the other background, the average of its three colour bytes; for
// example, 90, 120 and 150 give 120. Only the overlapping area changes; the texture is then
// rebuilt.
void CBackground::SetAlphaFromBackground(const CBackground& back) {
    const int32_t w = std::min(GetWidth(), back.GetWidth()), h = std::min(GetHeight(), back.GetHeight());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 s = back.i_bitmap.GetPixel(x, y);
            const uint32_t a = ((s >> 16 & 0xFF) + (s >> 8 & 0xFF) + (s & 0xFF)) / 3;
            i_bitmap.SetPixel(x, y, (i_bitmap.GetPixel(x, y) & 0xFFFFFF) | a << 24);
        }
    InitTexture();
}

// The old handle is freed first, so rebuilding never leaves an orphaned texture.
void CBackground::InitTexture() {
    FreeTexture();
    i_tex = GR_Texture_Create_From_Bitmap(&i_bitmap);
    GR_Texture_Preload(i_tex);
}

void CBackground::FreeTexture() {
    if (i_tex >= 0) GR_Texture_Free(i_tex);
    i_tex = -1;
}

void CBackground::DrawSimple(double x, double y) const {
    GR_Texture_Draw(i_tex, x, y);
}

// Angles arrive in degrees and are converted to radians for the texture calls.
void CBackground::Draw(double x, double y, double xscale, double yscale, double angle, int32_t colour,
                       double alpha) const {
    GR_Texture_DrawTransformed(i_tex, colour, 0, 0, x, y, xscale, yscale, angle * M_PI / 180.0, alpha);
}

// The scales make the whole picture fill w by h (32 wide into 64 gives xscale 2). An empty picture
// draws nothing, which also avoids dividing by zero.
void CBackground::DrawStretched(double x, double y, double w, double h, int32_t colour, double alpha) const {
    if (GetWidth() <= 0 || GetHeight() <= 0) return;
    GR_Texture_DrawTransformed(i_tex, colour, 0, 0, x, y, w / GetWidth(), h / GetHeight(), 0, alpha);
}

void CBackground::DrawPart(double xo, double yo, double w, double h, double x, double y, double xscale,
                           double yscale, int32_t colour, double alpha) const {
    GR_Texture_DrawPart(i_tex, colour, xo, yo, w, h, x, y, xscale, yscale, 0, alpha);
}

void CBackground::DrawGeneral(double xo, double yo, double w, double h, double x, double y, double xscale,
                              double yscale, double angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                              double alpha) const {
    GR_Texture_DrawGeneral(i_tex, c1, c2, c3, c4, xo, yo, w, h, x, y, xscale, yscale, angle * M_PI / 180.0,
                           alpha);
}

void CBackground::DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled,
                            double xr, double yr, double wr, double hr, int32_t colour, double alpha) const {
    GR_Texture_DrawTiled(i_tex, htiled, vtiled, 0, 0, x, y, xscale, yscale, xr, yr, wr, hr, colour, alpha);
}

// False for a deleted slot even when the index is in range.
bool Background_Exists(int32_t ind) {
    return ind >= 0 && ind < Background_Count() && g_backgrounds[size_t(ind)] != nullptr;
}
CBackground* Background_Get(int32_t ind) {
    return Background_Exists(ind) ? g_backgrounds[size_t(ind)].get() : nullptr;
}
// Deleted or out-of-range ids give "<undefined>".
std::string Background_GetName(int32_t ind) {
    return Background_Exists(ind) ? g_names[size_t(ind)] : "<undefined>";
}
int32_t Background_Count() {
    return static_cast<int32_t>(g_backgrounds.size());
}

// Deleted slots are skipped; with duplicate names, the lowest id wins.
int32_t Background_Find(const std::string& name) {
    for (int32_t i = 0; i < Background_Count(); ++i)
        if (g_backgrounds[size_t(i)] && g_names[size_t(i)] == name) return i;
    return -1;
}

// Always appends, so ids of deleted slots are never reused. The generated name carries the new
// index.
int32_t Background_AddNew(std::unique_ptr<CBackground> back) {
    const int32_t ind = Background_Count();
    g_backgrounds.push_back(std::move(back));
    g_names.push_back("__newbackground" + std::to_string(ind));
    return ind;
}

// The slot stays, empty, so later ids keep their numbers.
bool Background_Delete(int32_t ind) {
    if (!Background_Exists(ind)) return false;
    g_backgrounds[size_t(ind)].reset();
    g_names[size_t(ind)].clear();
    return true;
}

namespace {

// Loads into a fresh background, so that a file that does not load changes nothing.
template <typename Load> std::unique_ptr<CBackground> LoadAside(Load load) {
    auto back = std::make_unique<CBackground>();
    if (!load(*back)) return nullptr;
    return back;
}

// A slot with an empty name (deleted, or absent in the records) gets a generated name; an existing
// name is kept. Callers check ind first.
bool ReplaceSlot(int32_t ind, std::unique_ptr<CBackground> back) {
    if (!back) return false;
    g_backgrounds[size_t(ind)] = std::move(back);
    if (g_names[size_t(ind)].empty()) g_names[size_t(ind)] = "__newbackground" + std::to_string(ind);
    return true;
}

} // namespace

int32_t Background_Add(const std::string& fname, bool removeback, bool smooth) {
    auto back = LoadAside([&](CBackground& b) { return b.LoadFromFile(fname, removeback, smooth); });
    return back ? Background_AddNew(std::move(back)) : -1;
}

int32_t Background_AddBackground(const std::string& fname) {
    auto back = LoadAside([&](CBackground& b) { return b.LoadFromBackgroundFile(fname); });
    return back ? Background_AddNew(std::move(back)) : -1;
}

bool Background_Replace(int32_t ind, const std::string& fname, bool removeback, bool smooth) {
    if (ind < 0 || ind >= Background_Count()) return false;
    return ReplaceSlot(ind,
                       LoadAside([&](CBackground& b) { return b.LoadFromFile(fname, removeback, smooth); }));
}

bool Background_ReplaceBackground(int32_t ind, const std::string& fname) {
    if (ind < 0 || ind >= Background_Count()) return false;
    return ReplaceSlot(ind, LoadAside([&](CBackground& b) { return b.LoadFromBackgroundFile(fname); }));
}

int32_t Background_Duplicate(int32_t ind) {
    const CBackground* from = Background_Get(ind);
    if (!from) return -1;
    auto copy = std::make_unique<CBackground>();
    copy->Assign(*from);
    return Background_AddNew(std::move(copy));
}

// A deleted target slot is recreated with a generated name before the copy. Assigning a background
// to itself succeeds without doing anything.
bool Background_AssignTo(int32_t ind, int32_t back) {
    if (!Background_Exists(back) || ind < 0 || ind >= Background_Count()) return false;
    if (ind == back) return true;
    auto& slot = g_backgrounds[size_t(ind)];
    if (!slot) {
        slot = std::make_unique<CBackground>();
        g_names[size_t(ind)] = "__newbackground" + std::to_string(ind);
    }
    slot->Assign(*g_backgrounds[size_t(back)]);
    return true;
}

// Rebuilds every texture, including those of backgrounds read from records, which LoadFromStream
// leaves without one.
void Background_InitTextures() {
    for (auto& b : g_backgrounds)
        if (b) b->InitTexture();
}

void Background_ClearAll() {
    g_backgrounds.clear();
    g_names.clear();
}

bool Background_LoadChunk(CStream& stream) {
    // Read aside and installed only whole: a damaged entry leaves the table as it was.
    std::vector<std::unique_ptr<CBackground>> backgrounds;
    std::vector<std::string> names;
    try {
        if (stream.ReadInteger() != kBackgroundChunkVersion) return false;
        const int32_t count = stream.ReadInteger();
        // Every entry takes at least a sub-stream length, so the count cannot exceed what is left.
        stream.CheckCount(count, 4);
        backgrounds.reserve(size_t(count));
        names.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            CStream entry = stream.ReadStreamC();
            if (!entry.ReadBoolean()) {
                backgrounds.emplace_back();
                names.emplace_back();
                continue;
            }
            std::string name = entry.ReadString();
            auto back = std::make_unique<CBackground>();
            if (!back->LoadFromStream(entry)) return false;
            backgrounds.push_back(std::move(back));
            names.push_back(std::move(name));
        }
    } catch (const RunnerFault&) {
        return false;
    }
    Background_ClearAll();
    g_backgrounds = std::move(backgrounds);
    g_names = std::move(names);
    return true;
}

// Replaces the table from the loader's records. Absent records keep their index as an empty slot.
// A single damaged record empties the whole table and returns false.
bool Background_LoadRecords(const std::vector<RawResource>& records) {
    Background_ClearAll();
    for (const RawResource& record : records) {
        std::unique_ptr<CBackground> back;
        if (record.present) {
            back = std::make_unique<CBackground>();
            CStream in(record.record);
            if (!back->LoadFromStream(in)) {
                Background_ClearAll();
                return false;
            }
        }
        g_names.push_back(record.present ? record.name : std::string());
        g_backgrounds.push_back(std::move(back));
    }
    return true;
}

// Each entry is written as a length-prefixed sub-stream: a presence flag, then the name and record
// for present ones. This is the layout Background_LoadChunk reads back.
void Background_SaveChunk(CStream& stream) {
    stream.WriteInteger(kBackgroundChunkVersion);
    stream.WriteInteger(Background_Count());
    for (int32_t i = 0; i < Background_Count(); ++i) {
        CStream entry;
        entry.WriteBoolean(g_backgrounds[size_t(i)] != nullptr);
        if (g_backgrounds[size_t(i)]) {
            entry.WriteString(g_names[size_t(i)]);
            g_backgrounds[size_t(i)]->SaveToStream(entry);
        }
        stream.WriteStreamC(entry);
    }
}

} // namespace kestrin
