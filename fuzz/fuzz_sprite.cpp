// Sprite records, mask records and saved sprite files (".ksspr") against arbitrary bytes. The
// first byte picks the reader; whatever loads must survive our own writer unchanged, and its
// masks are put through the pixel tests with placements taken from the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/stream.h"
#include "fuzz/fuzz_check.h"
#include "graphics/sprite.h"

using namespace kestrin;
using kestrin::fuzz::Check;

namespace {


// Small signed values and scales from the input, so the tests cover odd placements without
// scanning huge regions.
struct Dice {
    // data and size cover the bytes after the selector byte, and pos is the next one to draw. Once
    // they run out, every draw gives a neutral value (0, scale 1, angle 0), so even a short input
    // reaches every test.
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // One byte becomes -128..127: byte 200 gives 72, and byte 0 gives -128.
    int32_t Small() { return pos < size ? int32_t(data[pos++]) - 128 : 0; }
    double Scale() {
        static constexpr double kScales[] = {1, 0, -1, 0.5, 2, 3.25, -0.75};
        // The byte modulo 7 picks a scale, zero and negatives included: byte 9 gives index 2, a
        // scale of -1.
        return pos < size ? kScales[data[pos++] % 7] : 1;
    }
    // Steps of 7.5 from 0 to 1912.5, so byte 48 gives 360.
    double Angle() { return pos < size ? double(data[pos++]) * 7.5 : 0; }
};

// The box is an 80 by 80 square centred on the drawn point, and every test reuses that placement
// with the same scales and turn.
void Exercise(const TMask& m, Dice& dice) {
    const int32_t x = dice.Small(), y = dice.Small();
    const TRect box{x - 40, y - 40, x + 40, y + 40};
    const double sx = dice.Scale(), sy = dice.Scale(), a = dice.Angle();
    (void)m.CollisionPoint(box, x, y, dice.Small(), dice.Small(), sx, sy, a, dice.Small(), dice.Small());
    // The corners are taken as drawn, so the rectangle may be inverted or empty.
    const TRect rr{dice.Small(), dice.Small(), dice.Small(), dice.Small()};
    (void)m.CollisionRectangle(box, x, y, 0, 0, sx, sy, a, rr);
    (void)m.CollisionEllipse(box, x, y, 0, 0, sx, sy, a, rr);
    (void)m.CollisionLine(box, x, y, 0, 0, sx, sy, a, dice.Small(), dice.Small(), dice.Small(), dice.Small());
    (void)m.CollisionMask(box, x, y, 0, 0, sx, sy, a, &m, box, x + dice.Small() / 8, y, 0, 0, 1, 1, 0);
}

// A round trip must keep each of these fields equal.
void CheckSameSprite(const CSprite& a, const CSprite& b) {
    Check(a.i_numb == b.i_numb);
    Check(a.i_bitmap == b.i_bitmap);
    Check(a.i_mask == b.i_mask);
    Check(a.i_bbox == b.i_bbox);
    Check(a.i_xorig == b.i_xorig && a.i_yorig == b.i_yorig && a.i_sepmasks == b.i_sepmasks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The loaders and the placements read the same bytes after data[0], so one input steers both.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Dice dice{data + 1, size - 1};
    // data[0] of 4 picks the mask reader, and 5 picks the sprite file reader.
    switch (data[0] % 3) {
    case 0: {
        CStream in(bytes);
        CSprite spr;
        if (!spr.LoadFromStream(in)) return 0;
        // A loaded sprite holds one texture entry per image it counts.
        Check(spr.i_tex.size() == static_cast<size_t>(spr.i_numb));
        // The sprite is written in both record versions, and each must read back with the same
        // fields.
        for (int32_t v : {kSpriteRecordVersion, kSpriteRecordVersion810}) {
            CStream out;
            spr.SaveToStream(out, v);
            out.Seek(0);
            CSprite again;
            Check(again.LoadFromStream(out));
            CheckSameSprite(spr, again);
        }
        // The mask index comes from the input and may be anything; only a mask that MaskFor
        // returns is tested.
        if (const TMask* m = spr.MaskFor(dice.Small())) Exercise(*m, dice);
        break;
    }
    case 1: {
        CStream in(bytes);
        TMask m;
        if (!m.LoadFromStream(in)) return 0;
        CStream out;
        m.SaveToStream(out);
        out.Seek(0);
        TMask again;
        Check(again.LoadFromStream(out) && again == m);
        Exercise(m, dice);
        break;
    }
    default: {
        CSprite spr;
        if (!spr.LoadFromSpriteBytes(bytes)) return 0;
        Check(spr.i_tex.size() == static_cast<size_t>(spr.i_numb));
        CSprite again;
        // The rewrite is given its own mask, box and rectangle settings, so only the frames are
        // required to match.
        Check(again.LoadFromSpriteBytes(spr.SaveToSpriteBytes(kMaskPrecise, 0, kBoxAutomatic, TRect{})));
        Check(again.i_bitmap == spr.i_bitmap);
        if (const TMask* m = spr.MaskFor(0)) Exercise(*m, dice);
        break;
    }
    }
    return 0;
}
