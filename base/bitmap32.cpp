/*
 * Holds a 32-bit image as a row-major pixel vector s_data of s_w by s_h, kept within
 * kMaxBitmapPixels, and gives it resizing, box-filtered stretching, clipped rectangle copies and
 * alpha queries. Every BlendMode argument is ignored, so drawing and filling overwrite pixels
 * outright. Images come in three ways: from the serialized record that SaveToStream writes and
 * LoadFromStream reads back, from image files whose extension picks a decoder, and from game
 * files. They go out as PNG. Loaders decode into a temporary bitmap and replace this one only once
 * decoding succeeds.
 */
#include "base/bitmap32.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include "base/game_file.h"
#include "base/image_bmp.h"
#include "base/image_gif.h"
#include "base/image_ico.h"
#include "base/image_jpeg.h"
#include "base/image_pcx.h"
#include "base/image_png.h"
#include "base/image_pnm.h"
#include "base/image_psd.h"
#include "base/image_sgi.h"
#include "base/image_tga.h"
#include "base/image_tiff.h"
#include "base/stream.h"

namespace kestrin {

namespace {

// Reads a run of bytes as little-endian 32-bit words, so that a vector is filled from them
// in one pass.
class LittleWords {
public:
    using iterator_category = std::random_access_iterator_tag; // for its distance only
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;

    LittleWords() = default;
    // Walks 4 bytes per step. Its random-access category lets vector::assign measure the range and
    // allocate once.
    explicit LittleWords(const uint8_t* at) : at_(at) {}
    uint32_t operator*() const {
        // The bytes are assembled as little-endian regardless of the host's byte order.
        return uint32_t(at_[0]) | uint32_t(at_[1]) << 8 | uint32_t(at_[2]) << 16 | uint32_t(at_[3]) << 24;
    }
    LittleWords& operator++() {
        at_ += 4;
        return *this;
    }
    LittleWords operator++(int) {
        LittleWords before = *this;
        at_ += 4;
        return before;
    }
    LittleWords& operator--() {
        at_ -= 4;
        return *this;
    }
    LittleWords& operator+=(difference_type n) {
        at_ += 4 * n;
        return *this;
    }
    bool operator==(const LittleWords& other) const { return at_ == other.at_; }
    friend difference_type operator-(const LittleWords& a, const LittleWords& b) {
        // The byte distance divided by 4 gives the word count that assign allocates for.
        return (a.at_ - b.at_) / 4;
    }

private:
    const uint8_t* at_ = nullptr;
};

bool AreaAllowed(int64_t w, int64_t h) {
    // The product is taken in 64 bits, so 100000 by 100000 gives 1e10 and is rejected rather than
    // wrapping.
    return w > 0 && h > 0 && w * h <= kMaxBitmapPixels;
}

// Channel sum over n samples, rounded with halves to even.
uint32_t RoundedMean(uint64_t sum, uint64_t n) {
    uint64_t q = sum / n;
    uint64_t twice = 2 * (sum % n);
    // Halves go to the even neighbour. A sum of 5 over 2 stays at 2, and 7 over 2 becomes 4.
    if (twice > n || (twice == n && (q & 1))) ++q;
    return static_cast<uint32_t>(q);
}

std::string LowerExtension(const std::string& fname) {
    size_t dot = fname.find_last_of('.');
    size_t slash = fname.find_last_of("/\\");
    // A dot before the last slash belongs to a directory, so "a.dir/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = fname.substr(dot + 1);
    // Only ASCII capitals are lowered.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Bounds the file read: no image this runner decodes needs more than its raw pixels plus
// generous room for headers and ancillary data.
constexpr uint64_t kMaxImageFileBytes = uint64_t(kMaxBitmapPixels) * 4 + (uint64_t(64) << 20);

bool ReadImageFile(const std::string& fname, std::vector<uint8_t>& out) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fname, error)) return false;
    std::ifstream in(fname, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // Files larger than the cap are refused before any allocation. An empty file reads
    // successfully as no bytes.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxImageFileBytes) return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return false;
    return true;
}

} // namespace

void TBitmap32::Assign(const TBitmap32* source) {
    // A null source or self-assignment changes nothing, and an empty source clears this bitmap.
    if (!source || source == this) return;
    if (source->Empty()) {
        Clear();
        return;
    }
    s_w = source->s_w;
    s_h = source->s_h;
    s_data = source->s_data;
}

bool TBitmap32::Resize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    // The same size keeps the pixels. Any other valid size replaces them with zeros, so old
    // content is never kept.
    if (w == s_w && h == s_h) return true;
    if (!AreaAllowed(w, h)) return false;
    s_data.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    s_w = w;
    s_h = h;
    return true;
}

bool TBitmap32::Resize(int32_t w, int32_t h, TColor32 col) {
    if (!Resize(w, h)) return false;
    // This fills even when the size was unchanged, since the inner Resize returns true then.
    std::fill(s_data.begin(), s_data.end(), col);
    return true;
}

void TBitmap32::Stretch(int32_t w, int32_t h, int32_t quality) {
    if (w <= 0 || h <= 0 || (w == s_w && h == s_h) || !AreaAllowed(w, h)) return;
    // A copy is kept because Resize discards the pixels being sampled.
    const TBitmap32 old = *this;
    Resize(w, h);
    // Only 1 is used by the runner; the cap keeps q² samples per pixel reasonable.
    const int64_t q = std::clamp<int64_t>(quality, 1, 16);
    const int64_t oldW = old.s_w, oldH = old.s_h;
    const uint64_t samples = static_cast<uint64_t>(q * q);
    // Source columns are computed once per output column and sub-sample, then reused for every
    // row. With q = 1, w = 2 and oldW = 4, the columns are 0 and 2.
    std::vector<int32_t> columns(static_cast<size_t>(int64_t(w) * q));
    // Source column floor((u/q + j) / (w/oldW)), in exact integer arithmetic.
    for (int64_t j = 0; j < w; ++j)
        for (int64_t u = 0; u < q; ++u)
            columns[static_cast<size_t>(j * q + u)] = static_cast<int32_t>((u + j * q) * oldW / (q * w));
    for (int64_t i = 0; i < h; ++i) {
        TColor32* dst = Row(static_cast<int32_t>(i));
        for (int64_t j = 0; j < w; ++j) {
            uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int64_t v = 0; v < q; ++v) {
                const auto sy = static_cast<int32_t>((v + i * q) * oldH / (q * h));
                for (int64_t u = 0; u < q; ++u) {
                    TColor32 c = old.GetPixel(columns[static_cast<size_t>(j * q + u)], sy);
                    // Fully transparent samples add nothing but still count in the divisor, so
                    // pixels next to transparent areas come out fainter.
                    if (AlphaOf(c) == 0) continue;
                    sa += c >> 24;
                    sr += (c >> 16) & 0xFF;
                    sg += (c >> 8) & 0xFF;
                    sb += c & 0xFF;
                }
            }
            dst[j] = RoundedMean(sa, samples) << 24 | RoundedMean(sr, samples) << 16 |
                     RoundedMean(sg, samples) << 8 | RoundedMean(sb, samples);
        }
    }
}

void TBitmap32::Fill(TColor32 col, BlendMode) {
    // The blend mode is ignored; every pixel is overwritten.
    std::fill(s_data.begin(), s_data.end(), col);
}

void TBitmap32::DrawPart(int32_t x, int32_t y, const TBitmap32* bm, int32_t xo, int32_t yo, int32_t wo,
                         int32_t ho, BlendMode) {
    if (!bm || bm->Empty() || Empty()) return;
    // 64-bit so that extreme arguments cannot overflow while clipping.
    int64_t dx = x, dy = y, sx = xo, sy = yo, cw = wo, ch = ho;
    // The rectangle is clipped against the source first, then the destination. At x = -3 with wo =
    // 10, from an 8-wide source into a 5-wide target, source columns 3 to 7 land at 0 to 4.
    if (sx < 0) {
        dx -= sx;
        cw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        ch += sy;
        sy = 0;
    }
    cw = std::min<int64_t>(cw, bm->s_w - sx);
    ch = std::min<int64_t>(ch, bm->s_h - sy);
    if (dx < 0) {
        sx -= dx;
        cw += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        ch += dy;
        dy = 0;
    }
    cw = std::min<int64_t>(cw, s_w - dx);
    ch = std::min<int64_t>(ch, s_h - dy);
    if (cw <= 0 || ch <= 0) return;

    // Drawing a bitmap onto itself may overlap; copy the source first.
    TBitmap32 copy;
    if (bm == this) {
        copy = *this;
        bm = &copy;
    }
    for (int64_t r = 0; r < ch; ++r) {
        const TColor32* src = bm->Row(static_cast<int32_t>(sy + r)) + sx;
        // Rows are copied straight, with no blending, whatever the mode.
        std::memcpy(Row(static_cast<int32_t>(dy + r)) + dx, src, static_cast<size_t>(cw) * sizeof(TColor32));
    }
}

void TBitmap32::Draw(int32_t x, int32_t y, const TBitmap32* bm, BlendMode mode) {
    if (!bm) return;
    DrawPart(x, y, bm, 0, 0, bm->s_w, bm->s_h, mode);
}

TRect TBitmap32::BoundingBox(int32_t tolerance) const {
    // The box starts inverted. If no pixel has alpha above the tolerance, it stays with Left at
    // s_w - 1 and Right at 0.
    TRect box{s_w - 1, s_h - 1, 0, 0};
    for (int32_t y = 0; y < s_h; ++y) {
        const TColor32* row = Row(y);
        for (int32_t x = 0; x < s_w; ++x) {
            if (int32_t(AlphaOf(row[x])) <= tolerance) continue;
            box.Left = std::min(box.Left, x);
            box.Right = std::max(box.Right, x);
            box.Top = std::min(box.Top, y);
            box.Bottom = std::max(box.Bottom, y);
        }
    }
    return box;
}

void TBitmap32::ApplyAlphaTest() {
    // Any pixel with non-zero alpha leaves the image untouched. Only an image with alpha 0
    // everywhere is made fully opaque.
    for (TColor32 c : s_data)
        if (AlphaOf(c) != 0) return;
    for (TColor32& c : s_data) c |= 0xFF000000u;
}

bool TBitmap32::LoadFromStream(CStream& stream) {
    try {
        if (stream.ReadInteger() != kBitmapRecordVersion) return false;
        // Clearing comes before the size is read, so a failure after this point leaves the bitmap
        // empty.
        Clear();
        const int64_t w = stream.ReadInteger();
        const int64_t h = stream.ReadInteger();
        if (w < 0 || h < 0) return false;
        // A zero width or height is a valid empty record, matching what SaveToStream writes for an
        // empty bitmap.
        if (w == 0 || h == 0) return true;
        if (w * h > kMaxBitmapPixels) return false;
        const int32_t size = stream.ReadInteger();
        const auto needed = static_cast<size_t>(w * h * 4);
        // The sub-stream must hold the pixels and be present in full before anything is allocated.
        if (size < 0 || static_cast<size_t>(size) < needed) return false;
        stream.CheckCount(size, 1);
        TBitmap32 loaded;
        // The pixels are built straight from the record's bytes (little-endian words), with
        // no zero fill before them.
        const uint8_t* bytes = stream.ReadView(needed).data();
        loaded.s_data.assign(LittleWords(bytes), LittleWords(bytes + needed));
        loaded.s_w = static_cast<int32_t>(w);
        loaded.s_h = static_cast<int32_t>(h);
        // Bytes the record holds beyond the pixels are skipped so that the stream stays positioned
        // after the record.
        stream.Skip(static_cast<size_t>(size) - needed);
        *this = std::move(loaded);
        return true;
    } catch (const StreamError&) {
        // A short or malformed stream ends here as a failed load.
        return false;
    }
}

void TBitmap32::SaveToStream(CStream& stream) const {
    stream.WriteInteger(kBitmapRecordVersion);
    const bool empty = Empty();
    stream.WriteInteger(empty ? 0 : s_w);
    stream.WriteInteger(empty ? 0 : s_h);
    // An empty bitmap writes only the version and two zeros, with no pixel block.
    if (empty) return;
    std::vector<uint8_t> bytes(s_data.size() * 4);
    for (size_t i = 0; i < s_data.size(); ++i) {
        bytes[4 * i] = static_cast<uint8_t>(s_data[i]);
        bytes[4 * i + 1] = static_cast<uint8_t>(s_data[i] >> 8);
        bytes[4 * i + 2] = static_cast<uint8_t>(s_data[i] >> 16);
        bytes[4 * i + 3] = static_cast<uint8_t>(s_data[i] >> 24);
    }
    // The pixels go out as a sub-stream of little-endian words, the layout LoadFromStream reads
    // back.
    stream.WriteStream(CStream(std::move(bytes)));
}

bool TBitmap32::LoadFromImageFile(const std::string& fname) {
    std::vector<uint8_t> file;
    // The extension is checked first, so a file with no decoder is never read.
    return HasImageDecoder(fname) && ReadImageFile(fname, file) && LoadFromImageBytes(file, fname);
}

bool TBitmap32::LoadFromGameImageFile(std::string_view name) {
    const std::string fname(name);
    std::vector<uint8_t> file;
    // Game files are read under the same size cap as ordinary files.
    return HasImageDecoder(fname) && ReadGameFile(name, file, kMaxImageFileBytes) == GameFileStatus::Ok &&
           LoadFromImageBytes(file, fname);
}

GameFileStatus TBitmap32::SaveToGameImageFile(std::string_view name) const {
    // The image is always encoded as PNG, whatever the name's extension.
    const std::vector<uint8_t> png = EncodePng(*this);
    if (png.empty()) return GameFileStatus::Failed;
    return WriteGameFile(name, png);
}

namespace {

enum class Decoder { None, Bmp, Png, Jpeg, Gif, Ico, Tga, Tiff, Pcx, Sgi, Psd, Pnm };

// The decoder a file name's extension chooses.
Decoder DecoderFor(const std::string& fname) {
    const std::string ext = LowerExtension(fname);
    Decoder decoder = Decoder::None;
    auto is = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return ext == n; });
    };
    if (is({"bmp", "dib", "rle"}))
        decoder = Decoder::Bmp;
    else if (is({"png"}))
        decoder = Decoder::Png;
    else if (is({"jpg", "jpeg", "jpe", "jfif"}))
        decoder = Decoder::Jpeg;
    else if (is({"gif"}))
        decoder = Decoder::Gif;
    else if (is({"ico"}))
        decoder = Decoder::Ico;
    else if (is({"tga", "vda", "icb", "vst", "win"}))
        decoder = Decoder::Tga;
    else if (is({"tif", "tiff"}))
        decoder = Decoder::Tiff;
    else if (is({"pcx", "pcc", "scr"}))
        decoder = Decoder::Pcx;
    else if (is({"sgi", "rgb", "rgba", "bw"}))
        decoder = Decoder::Sgi;
    else if (is({"psd", "pdd"}))
        decoder = Decoder::Psd;
    else if (is({"ppm", "pgm", "pbm"}))
        decoder = Decoder::Pnm;
    // Refused on purpose, so these load as files without a decoder: wmf and emf are
    // drawing-command formats that need a vector renderer; eps needs a PostScript
    // interpreter; fax, cut (palette kept in a separate file), pcd, psp, cel/pic and rla/rpf
    // are rare proprietary or scanner formats whose published descriptions are incomplete,
    // so a reader could not be checked against real files.
    return decoder;
}

} // namespace

bool TBitmap32::HasImageDecoder(const std::string& fname) {
    return DecoderFor(fname) != Decoder::None;
}

bool TBitmap32::LoadFromImageBytes(std::span<const uint8_t> file, const std::string& fname) {
    // The decoder is chosen by the file name alone, not by the file's content.
    const Decoder decoder = DecoderFor(fname);
    if (decoder == Decoder::None) return false;

    // Decoding into a temporary bitmap leaves this one unchanged when decoding fails.
    TBitmap32 decoded;
    bool ok = false;
    switch (decoder) {
    case Decoder::Bmp:
        ok = DecodeBmp(file, decoded, BmpAlpha::TestAlpha);
        break;
    case Decoder::Png:
        ok = DecodePng(file, decoded);
        break;
    case Decoder::Jpeg:
        ok = DecodeJpeg(file, decoded);
        break;
    case Decoder::Gif:
        ok = DecodeGifFirstFrame(file, decoded);
        break;
    case Decoder::Ico:
        // Masked-out parts show the colour an image is composed on, made opaque.
        ok = DecodeIco(file, decoded, MakeColor32(1, 0, 0, 255));
        break;
    case Decoder::Tga:
        ok = DecodeTga(file, decoded);
        break;
    case Decoder::Tiff:
        ok = DecodeTiff(file, decoded);
        break;
    case Decoder::Pcx:
        ok = DecodePcx(file, decoded);
        break;
    case Decoder::Sgi:
        ok = DecodeSgi(file, decoded);
        break;
    case Decoder::Psd:
        ok = DecodePsd(file, decoded);
        break;
    case Decoder::Pnm:
        ok = DecodePnm(file, decoded);
        break;
    case Decoder::None:
        break;
    }
    if (!ok) return false;
    *this = std::move(decoded);
    return true;
}

bool TBitmap32::SaveToImageFile(const std::string& fname) const {
    const std::vector<uint8_t> png = EncodePng(*this);
    if (png.empty()) return false;
    // Always PNG, replacing any existing file.
    std::ofstream out(fname, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing before the check makes a failed final write show up in fail().
    out.close();
    return !out.fail();
}

} // namespace kestrin
