/*
 * Collision tests of one instance against a point, a rectangle, an ellipse, a line or another
 * instance, and the computation of an instance's box from its mask sprite. Each test returns false
 * for a marked instance, then rejects by the instance's i_bbox, then, when prec is set, asks the
 * mask sprite's current frame using the rounded position, scale and angle. A box covers the reals
 * left..right+1 by top..bottom+1. InstallCollision routes the dispatch hooks to these tests and to
 * the broad phase's candidate queries, which report no index (false or 0) while the index is off
 * or no room runs.
 */
#include "motion/collision.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "base/real_math.h"
#include "graphics/sprite.h"
#include "motion/broad_phase.h"
#include "world/event_dispatch.h"
#include "world/game_world.h"
#include "world/room.h"

namespace kestrin {

namespace {

int32_t Round(double value) {
    return RoundToInt32Saturated(value);
}

// Floor of an image index as a frame number; a NaN or infinite index shows frame 0.
int64_t FrameOf(double imageindex) {
    if (!std::isfinite(imageindex)) return 0;
    // Clamping before the cast keeps the value inside int64 range, so huge indices cannot
    // overflow; for example 2.7 gives frame 2 and -0.5 gives -1.
    return static_cast<int64_t>(std::clamp(std::floor(imageindex), -1e18, 1e18));
}

TRect AsRect(const RBox& box) {
    return TRect{box.left, box.top, box.right, box.bottom};
}

// The mask sprite with at least one frame, which every mask test needs.
const CSprite* MaskWithFrames(const CInstance& instance) {
    const CSprite* sprite = MaskSprite(instance);
    // Null when the sprite is missing or has no frames, so callers can treat both cases as no
    // collision.
    return sprite && sprite->i_numb > 0 ? sprite : nullptr;
}

bool Collide(CInstance& a, CInstance& b) {
    return Collision_Instance(a, b, true);
}

bool ContainsPoint(CInstance& instance, double x, double y) {
    return Collision_Point(instance, x, y, true);
}

// Queries with the instance's own integer box as an inclusive pixel region. Returns false without
// touching positions when there is no index to ask.
bool BoxCandidates(const CInstance& instance, int32_t objind, std::vector<int32_t>& positions) {
    const CRoom* room = World().Current();
    if (!BroadPhaseEnabled() || !room) return false;
    const RBox& b = instance.i_bbox;
    BroadPhaseListPositions(*room, QueryRegion{b.left, b.top, b.right, b.bottom, false}, objind, positions);
    return true;
}

// Also false when BroadPhaseListPairs reports that the index does not list every one of a's
// instances.
bool PairCandidates(int32_t a, int32_t b, std::vector<uint32_t>& first, std::vector<int32_t>& positions) {
    const CRoom* room = World().Current();
    if (!BroadPhaseEnabled() || !room) return false;
    return BroadPhaseListPairs(*room, a, b, first, positions);
}

uint64_t CandidatesVersion() {
    const CRoom* room = World().Current();
    // 0 means no index, and it cannot be mistaken for a real version because BroadPhaseVersion
    // never returns 0.
    if (!BroadPhaseEnabled() || !room) return 0;
    return BroadPhaseVersion(*room);
}

// The box rejection shared by the rectangle, ellipse and line tests: false when the sorted
// extremes lie wholly beside the box.
bool BoxMeetsExtent(const RBox& b, double xmin, double ymin, double xmax, double ymax) {
    // The left and top edges count and the right and bottom edges do not. With left 10 and right
    // 19, an extent starting at xmin 20 is rejected, but one ending at xmax 10 is kept. Because a
    // NaN bound makes every comparison false, such an extent is never rejected.
    return !(b.right + 1.0 <= xmin || b.left > xmax || b.bottom + 1.0 <= ymin || b.top > ymax);
}

} // namespace

const CSprite* MaskSprite(const CInstance& instance) {
    // A non-negative mask index takes precedence over the sprite index. The result is null when
    // the chosen sprite does not exist.
    const int32_t index = instance.i_maskindex >= 0 ? instance.i_maskindex : instance.i_spriteindex;
    return Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
}

bool ComputeInstanceBox(const CInstance& instance, RBox& box) {
    const CSprite* sprite = MaskSprite(instance);
    // Returns false and leaves box unchanged when there is no sprite.
    if (!sprite) return false;
    const double L = sprite->i_bbox.Left, T = sprite->i_bbox.Top;
    const double R = sprite->i_bbox.Right, B = sprite->i_bbox.Bottom;
    const double xo = sprite->i_xorig, yo = sprite->i_yorig;
    const double sx = instance.i_imagescalex, sy = instance.i_imagescaley;
    const double x = instance.i_x, y = instance.i_y;
    const double a = instance.i_imageangle;
    // Unrotated case: scale the sprite box about its origin and translate. For example, L 0, R 15,
    // origin 8, scale 2 and x 100 give left (0-8)*2+100 = 84 and right (15-8+1)*2+100-1 = 115,
    // which is 32 pixels. A negative scale flips the box, hence the swaps.
    if (a == 0) {
        box.left = Round((L - xo) * sx + x);
        box.right = Round((R - xo + 1) * sx + x - 1);
        box.top = Round((T - yo) * sy + y);
        box.bottom = Round((B - yo + 1) * sy + y - 1);
        if (box.right < box.left) std::swap(box.left, box.right);
        if (box.bottom < box.top) std::swap(box.top, box.bottom);
        return true;
    }
    // These are the scaled local extents of the mask. Taking the min and max of each rotated term
    // picks the extreme corner on each axis, so the results are already ordered and need no swap.
    const double x0 = (std::min(L, R) - xo) * sx, x1 = (std::max(L, R) - xo + 1) * sx - 1;
    const double y0 = (std::min(T, B) - yo) * sy, y1 = (std::max(T, B) - yo + 1) * sy - 1;
    const double radians = a * std::numbers::pi / 180.0;
    const double ca = real_math::Cos(radians), sa = real_math::Sin(radians);
    box.left = Round(x + std::min(ca * x0, ca * x1) + std::min(sa * y0, sa * y1));
    box.right = Round(x + std::max(ca * x0, ca * x1) + std::max(sa * y0, sa * y1));
    box.top = Round(y + std::min(ca * y0, ca * y1) - std::max(sa * x0, sa * x1));
    box.bottom = Round(y + std::max(ca * y0, ca * y1) - std::min(sa * x0, sa * x1));
    return true;
}

void InstallCollision() {
    // Starting from the current hooks keeps any hook this function does not set.
    DispatchHooks hooks = CurrentDispatchHooks();
    hooks.collide = Collide;
    hooks.contains_point = ContainsPoint;
    hooks.box_candidates = BoxCandidates;
    hooks.pair_candidates = PairCandidates;
    hooks.candidates_version = CandidatesVersion;
    SetDispatchHooks(hooks);
    InstallBroadPhase();
}

bool Collision_Point(const CInstance& instance, double x, double y, bool prec) {
    if (instance.i_marked) return false;
    const RBox& b = instance.i_bbox;
    // Half-open containment: with right 19, x 19.9 passes and x 20 fails. A NaN coordinate always
    // fails.
    if (!(b.left <= x && x < b.right + 1.0 && b.top <= y && y < b.bottom + 1.0)) return false;
    if (!prec) return true;
    const CSprite* sprite = MaskWithFrames(instance);
    if (!sprite) return false;
    return sprite->CheckCollisionPoint(sprite->WrapIndex(FrameOf(instance.i_imageindex)), AsRect(b),
                                       Round(instance.i_x), Round(instance.i_y), instance.i_imagescalex,
                                       instance.i_imagescaley, instance.i_imageangle, Round(x), Round(y));
}

bool Collision_Rectangle(const CInstance& instance, double x1, double y1, double x2, double y2, bool prec) {
    if (instance.i_marked) return false;
    // Sorting lets the two corners be given in either order.
    const double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
    const double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    const RBox& b = instance.i_bbox;
    if (!BoxMeetsExtent(b, xmin, ymin, xmax, ymax)) return false;
    if (!prec) return true;
    const CSprite* sprite = MaskWithFrames(instance);
    if (!sprite) return false;
    // The mask check works in whole pixels, so the sorted region is rounded.
    const TRect rr{Round(xmin), Round(ymin), Round(xmax), Round(ymax)};
    return sprite->CheckCollisionRectangle(sprite->WrapIndex(FrameOf(instance.i_imageindex)), AsRect(b),
                                           Round(instance.i_x), Round(instance.i_y), instance.i_imagescalex,
                                           instance.i_imagescaley, instance.i_imageangle, rr);
}

bool Collision_Ellipse(const CInstance& instance, double x1, double y1, double x2, double y2, bool prec) {
    if (instance.i_marked) return false;
    const double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
    const double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    const RBox& b = instance.i_bbox;
    if (!BoxMeetsExtent(b, xmin, ymin, xmax, ymax)) return false;
    // An ellipse that is zero-width or zero-height after rounding is tested as a rectangle. This
    // also keeps rx and ry below from being 0, which they are used to divide by.
    if (Round(x1) == Round(x2) || Round(y1) == Round(y2))
        return Collision_Rectangle(instance, x1, y1, x2, y2, prec);
    const TRect e{Round(xmin), Round(ymin), Round(xmax), Round(ymax)};
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // When the centre lies beside the box on only one axis, the ellipse's widest row or column
    // faces a box edge, so the extent test above has already settled the box check.
    const bool besideX = cx < b.left || cx > b.right;
    const bool besideY = cy < b.top || cy > b.bottom;
    if (besideX && besideY) {
        // The ellipse's centre lies diagonally off the box: they meet only when a corner of
        // the box lies inside the ellipse.
        const double ex = (static_cast<double>(e.Left) + e.Right) / 2,
                     ey = (static_cast<double>(e.Top) + e.Bottom) / 2;
        const double rx = (static_cast<double>(e.Right) - e.Left) / 2,
                     ry = (static_cast<double>(e.Bottom) - e.Top) / 2;
        // The corner test is normalised to a unit circle. For e 0..10, the corner (9,9) gives dx =
        // dy = 0.8, so 1.28 > 1 and the corner is outside.
        auto inside = [&](double px, double py) {
            const double dx = (px - ex) / rx, dy = (py - ey) / ry;
            return dx * dx + dy * dy <= 1;
        };
        if (!inside(b.left, b.top) && !inside(b.left, b.bottom) && !inside(b.right, b.top) &&
            !inside(b.right, b.bottom))
            return false;
    }
    if (!prec) return true;
    const CSprite* sprite = MaskWithFrames(instance);
    if (!sprite) return false;
    return sprite->CheckCollisionEllipse(sprite->WrapIndex(FrameOf(instance.i_imageindex)), AsRect(b),
                                         Round(instance.i_x), Round(instance.i_y), instance.i_imagescalex,
                                         instance.i_imagescaley, instance.i_imageangle, e);
}

bool Collision_Line(const CInstance& instance, double x1, double y1, double x2, double y2, bool prec) {
    if (instance.i_marked) return false;
    const RBox& b = instance.i_bbox;
    if (!BoxMeetsExtent(b, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)))
        return false;
    // Ordering the endpoints by x lets the two cuts below handle only the left and right sides
    // respectively.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Cut the line to the box's columns; the rejection above keeps x2 > x1 wherever a cut
    // divides by their difference.
    const double left = b.left, right = b.right + 1.0;
    if (x1 < left) {
        // For a line from (0,0) to (20,10) with left 10: y1 = 0 + 10*10/20 = 5, and x1 becomes 10.
        // A vertical line passes the extent test only inside the columns, so neither cut runs for
        // it.
        y1 = y1 + (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (x2 > right) {
        y2 = y2 + (right - x2) * (y2 - y1) / (x2 - x1);
        x2 = right;
    }
    // After the cuts, both ends above the top or both at or below the bottom means the visible
    // part misses the box's rows.
    if (y1 < b.top && y2 < b.top) return false;
    if (y1 >= b.bottom + 1.0 && y2 >= b.bottom + 1.0) return false;
    if (!prec) return true;
    const CSprite* sprite = MaskWithFrames(instance);
    if (!sprite) return false;
    return sprite->CheckCollisionLine(sprite->WrapIndex(FrameOf(instance.i_imageindex)), AsRect(b),
                                      Round(instance.i_x), Round(instance.i_y), instance.i_imagescalex,
                                      instance.i_imagescaley, instance.i_imageangle, Round(x1), Round(y1),
                                      Round(x2), Round(y2));
}

bool Collision_Instance(const CInstance& instance, const CInstance& other, bool prec) {
    // The cheap box overlap comes first. An instance tested against itself is never reported as
    // colliding.
    if (!BoxesOverlap(instance.i_bbox, other.i_bbox)) return false;
    if (&instance == &other || instance.i_marked || other.i_marked) return false;
    if (!prec) return true;
    const CSprite* mine = MaskWithFrames(instance);
    const CSprite* theirs = MaskWithFrames(other);
    // Both masks need frames, so overlapping boxes still answer false when either instance lacks
    // one.
    if (!mine || !theirs) return false;
    return mine->CheckCollision(
        mine->WrapIndex(FrameOf(instance.i_imageindex)), AsRect(instance.i_bbox), Round(instance.i_x),
        Round(instance.i_y), instance.i_imagescalex, instance.i_imagescaley, instance.i_imageangle, theirs,
        theirs->WrapIndex(FrameOf(other.i_imageindex)), AsRect(other.i_bbox), Round(other.i_x),
        Round(other.i_y), other.i_imagescalex, other.i_imagescaley, other.i_imageangle);
}

} // namespace kestrin
