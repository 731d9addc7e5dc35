// Sprites from image files, GIF animations, ".ksspr" files, other bitmaps and other sprites,
// and the frame clean-ups those loads apply.

#include <algorithm>
#include <cstdint>

#include "base/file_io.h"
#include "base/game_file.h"
#include "base/image_gif.h"
#include "base/stream.h"
#include "graphics/background.h"
#include "graphics/sprite.h"

namespace kestrin {

namespace {

// What transparent parts of GIF frames show before the clean-ups key them out.
constexpr TColor32 kGifFill = MakeColor32(64, 128, 0, 255);

// Nothing this runner decodes needs more than the pixels it may hold plus room for headers.
constexpr int64_t kMaxSpriteFileBytes = kMaxBitmapPixels * 4 + (int64_t(64) << 20);

// Reads the whole file through ReadGameFile with a cap of kMaxSpriteFileBytes; any status other
// than Ok counts as failure.
bool ReadBoundedFile(const std::string& fname, std::vector<uint8_t>& bytes) {
    return ReadGameFile(fname, bytes, static_cast<uint64_t>(kMaxSpriteFileBytes)) == GameFileStatus::Ok;
}

// A sprite grown by adding frames holds no more pixels in all than one loaded image or GIF
// animation may: frames of w x h, counted before any is copied.
bool GrowthFits(int64_t frames, int32_t w, int32_t h) {
    // Sizes below zero count as zero, and the product is taken in 64 bits. For example, 100 frames
    // of 64 × 64 make 409,600 pixels, which must not exceed kMaxBitmapPixels.
    return frames <= kMaxSpriteFrames &&
           int64_t(std::max(w, 0)) * std::max(h, 0) * frames <= kMaxBitmapPixels;
}

bool HasGifExtension(const std::string& fname) {
    // The dot must come after the last slash or backslash. "dir.gif/pic" is therefore not a GIF,
    // while "PIC.GIF" is, because only ASCII capitals are folded to lower case before the compare.
    const size_t dot = fname.find_last_of('.');
    const size_t slash = fname.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = fname.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".gif";
}

} // namespace

void MakeOpaque(TBitmap32& bm) {
    // Sets the top byte of each pixel, where this code keeps alpha, to 255 and leaves the colour
    // bytes as they are.
    for (TColor32& p : bm.s_data) p |= 0xFF000000u;
}

void AlphaFromIntensity(TBitmap32& bm, const TBitmap32& src) {
    // Only the region the two bitmaps share is touched. For example, a source pixel of red 30,
    // green 60, blue 90 gives alpha (30 + 60 + 90) / 3 = 60, and the colour of bm is kept.
    const int32_t w = std::min(bm.Width(), src.Width()), h = std::min(bm.Height(), src.Height());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 s = src.GetPixel(x, y);
            const uint32_t a = ((s >> 16 & 0xFF) + (s >> 8 & 0xFF) + (s & 0xFF)) / 3;
            bm.SetPixel(x, y, (bm.GetPixel(x, y) & 0xFFFFFF) | a << 24);
        }
}

void CleanFrame(TBitmap32& bm, bool removeback, bool smooth) {
    // The order is fixed: background removal, then smoothing, then the colour fill. The fill runs
    // only when the background was removed.
    if (removeback) RemoveBackground(bm);
    if (smooth) SmoothEdges(bm);
    if (removeback) FillTransparentColours(bm);
}

bool CSprite::LoadFromFile(const std::string& fname, int32_t imgnumb, bool removeback, bool smooth,
                           int32_t xo, int32_t yo) {
    // Decodes into a local sprite, so a failed GIF or strip load returns before anything of this
    // sprite changes. A ".gif" name goes to the GIF decoder and every other name to the strip
    // loader.
    CSprite loaded;
    const bool ok = HasGifExtension(fname) ? loaded.LoadGifFromFile(fname, removeback, smooth)
                                           : loaded.LoadStripFromFile(fname, imgnumb, removeback, smooth);
    if (!ok) return false;
    loaded.i_xorig = xo;
    loaded.i_yorig = yo;
    // Origin and a precise, automatically boxed mask are set on the temporary first. TakeFrom then
    // moves them over with the frames.
    loaded.ComputeMask(false, kBoxAutomatic, TRect{}, kMaskPrecise, 0);
    TakeFrom(loaded);
    // TakeFrom does not move textures, so they are built here for the frames just taken over.
    InitTexture();
    return true;
}

bool CSprite::LoadGifFromFile(const std::string& fname, bool removeback, bool smooth) {
    std::vector<uint8_t> bytes;
    if (!ReadBoundedFile(fname, bytes)) return false;
    return LoadGifFromBytes(bytes, removeback, smooth);
}

bool CSprite::LoadGifFromBytes(std::span<const uint8_t> bytes, bool removeback, bool smooth) {
    std::vector<TBitmap32> frames;
    // Transparent GIF pixels arrive filled with kGifFill, so the clean-ups can key them out like
    // any other background. The frame count follows the decoder's output, and an empty result
    // gives a sprite with no frames.
    if (!DecodeGifOnFill(bytes, kGifFill, frames)) return false;
    CSprite loaded;
    loaded.i_bitmap = std::move(frames);
    loaded.i_numb = static_cast<int32_t>(loaded.i_bitmap.size());
    for (TBitmap32& bm : loaded.i_bitmap) CleanFrame(bm, removeback, smooth);
    // No mask or texture is built here; LoadFromFile does both after this returns.
    TakeFrom(loaded);
    return true;
}

bool CSprite::LoadStripFromFile(const std::string& fname, int32_t imgnumb, bool removeback, bool smooth) {
    TBitmap32 image;
    // The only failure is an image that does not load. Cutting it into frames cannot fail.
    if (!image.LoadFromGameImageFile(fname)) return false;
    LoadStripFromBitmap(image, imgnumb, removeback, smooth);
    return true;
}

void CSprite::LoadStripFromBitmap(const TBitmap32& image, int32_t imgnumb, bool removeback, bool smooth) {
    CSprite loaded;
    // Example: an image 100 wide with imgnumb 3 gives frames 33 wide covering columns 0..98.
    const int32_t count = std::clamp(imgnumb, 1, kMaxSpriteFrames);
    // Columns left over at the right are dropped.
    const int32_t fw = image.Width() / count;
    loaded.i_bitmap.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TBitmap32& frame = loaded.i_bitmap[static_cast<size_t>(i)];
        // When the image is narrower than the frame count (fw is 0), or the resize fails, that
        // frame stays an empty bitmap but is still counted in i_numb.
        if (fw <= 0 || !frame.Resize(fw, image.Height())) continue;
        frame.DrawPart(0, 0, &image, i * fw, 0, fw, image.Height());
        CleanFrame(frame, removeback, smooth);
    }
    loaded.i_numb = count;
    TakeFrom(loaded);
}

bool CSprite::LoadFromSpriteFile(const std::string& fname) {
    std::vector<uint8_t> bytes;
    if (!ReadBoundedFile(fname, bytes)) return false;
    return LoadFromSpriteBytes(std::move(bytes));
}

bool CSprite::LoadFromSpriteBytes(std::vector<uint8_t> bytes) {
    // Layout: the magic number, then a nested stream holding the version, the origin, the frame
    // count, the frames, then kind, tolerance, separate-masks flag, box mode and the box in the
    // order Left, Right, Bottom, Top. Every mismatch and every StreamError returns before
    // TakeFrom, so the sprite is left unchanged.
    CSprite loaded;
    int32_t kind = 0, tolerance = 0, bbmode = 0;
    bool sepmasks = false;
    TRect box;
    try {
        CStream file(std::move(bytes));
        if (file.ReadInteger() != kSpriteFileMagic) return false;
        CStream body = file.ReadStreamC();
        if (body.ReadInteger() != kSpriteFileVersion) return false;
        loaded.i_xorig = body.ReadInteger();
        loaded.i_yorig = body.ReadInteger();
        const int32_t n = body.ReadInteger();
        // Counts above kMaxSpriteFrames are rejected before any frame is allocated.
        if (n < 0 || n > kMaxSpriteFrames) return false;
        body.CheckCount(n, 12);
        loaded.i_bitmap.resize(static_cast<size_t>(n));
        for (TBitmap32& bm : loaded.i_bitmap) {
            if (!bm.LoadFromStream(body)) return false;
            FillTransparentColours(bm);
        }
        loaded.i_numb = n;
        kind = body.ReadInteger();
        tolerance = body.ReadInteger();
        sepmasks = body.ReadBoolean();
        bbmode = body.ReadInteger();
        box.Left = body.ReadInteger();
        box.Right = body.ReadInteger();
        box.Bottom = body.ReadInteger();
        box.Top = body.ReadInteger();
    } catch (const StreamError&) {
        return false;
    }
    // The mask is rebuilt from the stored settings, and only once the whole body has been read.
    loaded.ComputeMask(sepmasks, bbmode, box, kind, tolerance);
    TakeFrom(loaded);
    InitTexture();
    return true;
}

std::vector<uint8_t> CSprite::SaveToSpriteBytes(int32_t kind, int32_t tolerance, int32_t bbmode,
                                                const TRect& bbox) const {
    // Writes the fields in the exact order LoadFromSpriteBytes reads them. The separate-masks flag
    // comes from this sprite, while the other mask settings come from the arguments.
    CStream body;
    body.WriteInteger(kSpriteFileVersion);
    body.WriteInteger(i_xorig);
    body.WriteInteger(i_yorig);
    body.WriteInteger(i_numb);
    for (const TBitmap32& bm : i_bitmap) bm.SaveToStream(body);
    body.WriteInteger(kind);
    body.WriteInteger(tolerance);
    body.WriteBoolean(i_sepmasks);
    body.WriteInteger(bbmode);
    body.WriteInteger(bbox.Left);
    body.WriteInteger(bbox.Right);
    body.WriteInteger(bbox.Bottom);
    body.WriteInteger(bbox.Top);
    CStream file;
    file.WriteInteger(kSpriteFileMagic);
    file.WriteStreamC(body);
    return file.TakeBytes();
}

void CSprite::CreateFromBitmap(const TBitmap32& bbb, int32_t removeback, bool smooth, int32_t xo,
                               int32_t yo) {
    // Clears first, so the result always has exactly one frame.
    Clear();
    TBitmap32 frame(bbb);
    // removeback 0 only applies the alpha test. 1 also removes the background and fills
    // transparent colours around the smoothing. 2 skips the alpha test. -1 makes the frame opaque
    // after smoothing.
    if (removeback != 2) frame.ApplyAlphaTest();
    if (removeback == 1) RemoveBackground(frame);
    if (smooth) SmoothEdges(frame);
    if (removeback == 1) FillTransparentColours(frame);
    if (removeback == -1) MakeOpaque(frame);
    i_bitmap.push_back(std::move(frame));
    i_numb = 1;
    i_xorig = xo;
    i_yorig = yo;
    InitTexture();
    ComputeMask(false, kBoxAutomatic, TRect{}, kMaskPrecise, 0);
}

void CSprite::AddFromBitmap(const TBitmap32& bbb, bool removeback, bool smooth) {
    // Frames beyond the frame limit, or pixels beyond the pixel cap, are dropped without any
    // error.
    if (i_numb >= kMaxSpriteFrames) return;
    // The check uses the sprite's current size because every added frame is stretched to it. Only
    // the first frame of an empty sprite is measured by its own size.
    if (i_numb > 0 ? !GrowthFits(i_numb + int64_t{1}, GetWidth(), GetHeight())
                   : !GrowthFits(1, bbb.Width(), bbb.Height()))
        return;
    TBitmap32 frame(bbb);
    CleanFrame(frame, removeback, smooth);
    // The first frame of an empty sprite sets the size instead of being squeezed to 1 × 1.
    if (i_numb > 0) frame.Stretch(GetWidth(), GetHeight(), 1);
    i_bitmap.push_back(std::move(frame));
    i_numb = static_cast<int32_t>(i_bitmap.size());
    InitTexture();
    // The mask is rebuilt for all frames, keeping the current separate-masks setting.
    ComputeMask(i_sepmasks, kBoxAutomatic, TRect{}, kMaskPrecise, 0);
}

void CSprite::AddFromSprite(const CSprite& spr) {
    if (spr.i_numb <= 0 || spr.i_bitmap.empty()) return;
    // The total is counted in 64 bits before comparing it with the frame limit.
    const int64_t total = int64_t(i_numb) + int64_t(spr.i_bitmap.size());
    if (total > kMaxSpriteFrames) return;
    // Frames take the size of this sprite's frame 0. When this sprite is empty, they take the size
    // of the source's first frame.
    const int32_t w = i_numb > 0 ? GetWidth() : spr.i_bitmap[0].Width();
    const int32_t h = i_numb > 0 ? GetHeight() : spr.i_bitmap[0].Height();
    // Checked before anything is copied: merging a sprite into itself doubles it each time.
    if (!GrowthFits(total, w, h)) return;
    // Copied first: spr may be this sprite.
    std::vector<TBitmap32> frames = spr.i_bitmap;
    for (TBitmap32& frame : frames) {
        frame.Stretch(w, h, 1);
        i_bitmap.push_back(std::move(frame));
    }
    i_numb = static_cast<int32_t>(i_bitmap.size());
    InitTexture();
    ComputeMask(i_sepmasks, kBoxAutomatic, TRect{}, kMaskPrecise, 0);
}

void CSprite::SetAlphaFromSprite(const CSprite& spr) {
    if (spr.i_numb <= 0 || spr.i_bitmap.empty()) return;
    // Source frames are reused in turn. For example, with 5 frames here and 2 in spr, frames 0..4
    // take alpha from source frames 0, 1, 0, 1, 0.
    for (size_t i = 0; i < i_bitmap.size(); ++i)
        AlphaFromIntensity(i_bitmap[i], spr.i_bitmap[i % spr.i_bitmap.size()]);
    InitTexture();
}

} // namespace kestrin
