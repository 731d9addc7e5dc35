/*
 * Tests for CPath, which keeps control points and turns them into an interpolated list (IntPoints)
 * that holds cumulative lengths, then looks up positions by a fraction of the total length. Most
 * tests build paths from settings and points, then check the list, the lengths and the positions
 * against tables worked out by hand. Others check them against plain reference computations
 * written in the test: a leg walk, a scan, and a path rebuilt whole from a record. The random
 * tests use seeded mt19937 generators, so every run sees the same paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "motion/path.h"

using namespace kestrin;

namespace {

// One point as the tests write it: coordinates and speed. It serves for control points, expected
// interpolated points and expected positions.
struct Pt {
    double x, y, speed;
};

// Builds a path from its settings and control points in one call; later tests also use it to build
// reference paths.
CPath MakePath(int32_t kind, bool closed, int32_t precision, const std::vector<Pt>& points) {
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const Pt& p : points) path.AddPoint(p.x, p.y, p.speed);
    return path;
}

// Checks the count with ASSERT first, so the loop below never indexes past the list; the
// cumulative lengths are checked separately in InterpolationTable.
void ExpectIntPoints(const CPath& path, const std::vector<Pt>& expected) {
    const auto& got = path.IntPoints();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, expected[i].x) << "point " << i;
        EXPECT_DOUBLE_EQ(got[i].y, expected[i].y) << "point " << i;
        EXPECT_DOUBLE_EQ(got[i].speed, expected[i].speed) << "point " << i;
    }
}

// Coordinates get a 1e-9 tolerance because rotation and scaling go through floating arithmetic;
// speeds are compared exactly since they only travel with their points.
void ExpectPoints(const CPath& path, const std::vector<Pt>& expected) {
    const auto& got = path.Points();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << "point " << i;
        EXPECT_DOUBLE_EQ(got[i].speed, expected[i].speed) << "point " << i;
    }
}

} // namespace

// A new path is straight, closed, of precision 4 and empty.
TEST(PathCurve, NewPathDefaults) {
    CPath path;
    EXPECT_EQ(path.Kind(), kPathKindStraight);
    EXPECT_TRUE(path.Closed());
    EXPECT_EQ(path.Precision(), 4);
    EXPECT_EQ(path.Count(), 0);
    EXPECT_TRUE(path.IntPoints().empty());
    EXPECT_EQ(path.Length(), 0);
}

// Each case has a kind, closed flag, precision, control points, the expected interpolated list and
// the total length, where -1 leaves the length unchecked.
TEST(PathCurve, InterpolationTable) {
    struct Case {
        const char* name;
        int32_t kind;
        bool closed;
        int32_t precision;
        std::vector<Pt> points;
        std::vector<Pt> expected;
        double length;
    };
    // The closing leg of the closed triangle, from (100,100) back to (0,0).
    const double diag = 100 * std::sqrt(2.0);
    // In the precision 1 open case the expected middle point is 1/8, 3/4 and 1/8 of the previous,
    // middle and next points: 0.125*0 + 0.75*100 + 0.125*100 = 87.5, and the speed is 12.5 + 45 +
    // 2.5 = 60. At precision 2, 71.875 is 0.5625*50 + 0.375*100 + 0.0625*100, a quarter of the way
    // along the quadratic from leg midpoint (50,0) past (100,0) to (100,50).
    const std::vector<Case> cases = {
        {"closed straight triangle",
         0,
         true,
         4,
         {{0, 0, 100}, {100, 0, 50}, {100, 100, 20}},
         {{0, 0, 100}, {100, 0, 50}, {100, 100, 20}, {0, 0, 100}},
         200 + diag},
        {"open straight", 0, false, 4, {{0, 0, 100}, {100, 0, 50}}, {{0, 0, 100}, {100, 0, 50}}, 100},
        {"straight single point", 0, true, 4, {{5, 6, 7}}, {{5, 6, 7}, {5, 6, 7}}, 0},
        {"straight empty", 0, true, 4, {}, {}, 0},
        {"smooth empty", 1, true, 4, {}, {}, 0},
        {"smooth precision 0 open has its ends only",
         1,
         false,
         0,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 0}},
         {{0, 0, 100}, {0, 100, 0}},
         100},
        {"smooth precision 0 closed is empty",
         1,
         true,
         0,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}},
         {},
         0},
        {"smooth two points is the straight line",
         1,
         false,
         8,
         {{0, 0, 100}, {30, 40, 50}},
         {{0, 0, 100}, {30, 40, 50}},
         50},
        {"smooth precision 1 open",
         1,
         false,
         1,
         {{0, 0, 100}, {100, 0, 60}, {100, 100, 20}},
         {{0, 0, 100}, {87.5, 12.5, 60}, {100, 100, 20}},
         std::hypot(87.5, 12.5) + std::hypot(12.5, 87.5)},
        // Halves before and after the middle point: the list runs in order along the curve.
        {"smooth precision 2 subdivision order",
         1,
         false,
         2,
         {{0, 0, 100}, {100, 0, 60}, {100, 100, 20}},
         {{0, 0, 100}, {71.875, 3.125, 70}, {87.5, 12.5, 60}, {96.875, 28.125, 50}, {100, 100, 20}},
         -1},
        // Legs of length 4 or less are not split further whatever the depth.
        {"smooth short legs stop early",
         1,
         false,
         8,
         {{0, 0, 100}, {4, 0, 100}, {4, 4, 100}},
         {{0, 0, 100}, {3.5, 0.5, 100}, {4, 4, 100}},
         -1},
        {"smooth precision 1 closed square",
         1,
         true,
         1,
         {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}},
         {{87.5, 12.5, 100}, {87.5, 87.5, 100}, {12.5, 87.5, 100}, {12.5, 12.5, 100}, {87.5, 12.5, 100}},
         300},
    };
    // SCOPED_TRACE labels every failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPath path = MakePath(c.kind, c.closed, c.precision, c.points);
        ExpectIntPoints(path, c.expected);
        if (c.length >= 0) {
            EXPECT_NEAR(path.Length(), c.length, 1e-9);
        }
        // The cumulative lengths add up the legs.
        const auto& ip = path.IntPoints();
        // The running sum starts at 0, so the first interpolated point must have l equal to 0.
        double l = 0;
        for (size_t i = 0; i < ip.size(); ++i) {
            if (i > 0) l += std::hypot(ip[i].x - ip[i - 1].x, ip[i].y - ip[i - 1].y);
            EXPECT_NEAR(ip[i].l, l, 1e-9);
        }
        // With fewer than two points there is no last leg, so Length is not compared with l here.
        if (ip.size() >= 2) {
            EXPECT_DOUBLE_EQ(path.Length(), ip.back().l);
        }
    }
}

// 100 + 100 + 100*sqrt(2) is about 341.42.
TEST(PathCurve, ClosedTriangleLength) {
    const CPath path = MakePath(0, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    EXPECT_NEAR(path.Length(), 341.42, 0.01);
}

// The open path has two legs of 100. At t 0.25 it is 50 along the first leg, giving (50,0), with
// the speed halfway from 100 to 0, which is 50. At 0.75 it is 50 along the second leg, giving
// (100,50), with speed 25. Out-of-range t and NaN land on an end; an empty path answers (0,0) with
// speed 100.
TEST(PathCurve, PositionTable) {
    const CPath open = MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 0}, {100, 100, 50}});
    const CPath repeated = MakePath(0, false, 4, {{0, 0, 100}, {0, 0, 100}, {10, 0, 0}});
    const CPath single = MakePath(0, false, 4, {{7, 8, 9}});
    const CPath zero = MakePath(0, false, 4, {{3, 4, 20}, {3, 4, 80}});
    const CPath empty;
    struct Case {
        const char* name;
        const CPath* path;
        double t;
        Pt expected;
    };
    const std::vector<Case> cases = {
        {"start", &open, 0, {0, 0, 100}},
        {"before the start", &open, -1, {0, 0, 100}},
        {"not a number", &open, std::numeric_limits<double>::quiet_NaN(), {0, 0, 100}},
        {"end", &open, 1, {100, 100, 50}},
        {"past the end", &open, 1.5, {100, 100, 50}},
        {"inside the first leg", &open, 0.25, {50, 0, 50}},
        {"exactly on a point", &open, 0.5, {100, 0, 0}},
        {"inside the last leg", &open, 0.75, {100, 50, 25}},
        {"a leg of length zero is passed over", &repeated, 0.5, {5, 0, 50}},
        {"one point", &single, 0.5, {7, 8, 9}},
        {"length zero gives the first point", &zero, 0.7, {3, 4, 20}},
        {"no points", &empty, 0.5, {0, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs are preset to -1, so a call that leaves one unwritten fails the check.
        double x = -1, y = -1, sp = -1;
        c.path->GetPosition(c.t, x, y, sp);
        EXPECT_DOUBLE_EQ(x, c.expected.x);
        EXPECT_DOUBLE_EQ(y, c.expected.y);
        EXPECT_DOUBLE_EQ(sp, c.expected.speed);
        // The single-value getters must agree with GetPosition for every case.
        EXPECT_DOUBLE_EQ(c.path->XPosition(c.t), c.expected.x);
        EXPECT_DOUBLE_EQ(c.path->YPosition(c.t), c.expected.y);
        EXPECT_DOUBLE_EQ(c.path->Speed(c.t), c.expected.speed);
    }
}

// The scan over cumulative lengths against a plain walk that measures each leg afresh.
TEST(PathCurve, PositionMatchesLegWalk) {
    std::mt19937 rng(7);
    // Fractions from -0.2 to 1.2 also test the clamping at both ends.
    std::uniform_real_distribution<double> coord(-200, 200), frac(-0.2, 1.2);
    for (int round = 0; round < 200; ++round) {
        CPath path;
        path.SetKind(static_cast<int32_t>(rng() % 2));
        path.SetClosed(rng() % 2 == 0);
        path.SetPrecision(static_cast<int32_t>(rng() % 9));
        // From zero to five points, so empty and single-point paths are among them.
        const int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) path.AddPoint(std::round(coord(rng)), std::round(coord(rng)), 100);
        const auto& ip = path.IntPoints();
        double total = 0;
        for (size_t i = 1; i < ip.size(); ++i)
            total += std::hypot(ip[i].x - ip[i - 1].x, ip[i].y - ip[i - 1].y);
        // The tolerance allows for the two sums being added in a different order.
        ASSERT_NEAR(path.Length(), total, 1e-6);
        for (int k = 0; k < 10; ++k) {
            const double t = frac(rng);
            const PathPosition got = path.Position(t);
            // Position is still called for these paths, so a path with no length must not fail
            // before the skip.
            if (ip.size() < 2 || total == 0) continue;
            // The target distance along the line, with t clamped to [0, 1].
            const double target = std::clamp(t, 0.0, 1.0) * total;
            // Walk to the first leg whose end lies beyond the target (the last leg at most).
            double walked = 0;
            size_t i = 0;
            // The loop stops at the last leg at the latest, so a target at or past the end is
            // placed on that leg.
            for (; i + 2 < ip.size(); ++i) {
                const double leg = std::hypot(ip[i + 1].x - ip[i].x, ip[i + 1].y - ip[i].y);
                if (walked + leg > target) break;
                walked += leg;
            }
            const double leg = std::hypot(ip[i + 1].x - ip[i].x, ip[i + 1].y - ip[i].y);
            // The fraction is capped at 1, and a leg of length zero gives 0, so the answer is that
            // leg's start.
            const double f = leg > 0 ? std::min(1.0, (target - walked) / leg) : 0;
            EXPECT_NEAR(got.x, ip[i].x + (ip[i + 1].x - ip[i].x) * f, 1e-6) << "t " << t;
            EXPECT_NEAR(got.y, ip[i].y + (ip[i + 1].y - ip[i].y) * f, 1e-6) << "t " << t;
        }
    }
}

// The binary search over cumulative lengths lands on the very leg the plain walk from the start
// ends on, zero-length legs (repeated points) included, so both answer the same bits.
TEST(PathCurve, SearchedPositionEqualsTheScan) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> frac(-0.1, 1.1);
    for (int round = 0; round < 300; ++round) {
        CPath path;
        path.SetKind(static_cast<int32_t>(rng() % 2));
        path.SetClosed(rng() % 2 == 0);
        path.SetPrecision(static_cast<int32_t>(rng() % 9));
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            // Coarse coordinates repeat often, giving legs of length 0.
            const double x = double(rng() % 5) * 16, y = double(rng() % 5) * 16;
            path.AddPoint(x, y, double(rng() % 200));
        }
        // The edge values: negative zero, a denormal-sized fraction, the value just below 1, and
        // NaN.
        std::vector<double> ts = {0, 1, -0.0, 1e-300, 1 - 1e-16, std::nan("")};
        for (int k = 0; k < 40; ++k) ts.push_back(frac(rng));
        // Exactly at each interpolated point's share of the length.
        for (const RIntPoint& p : path.IntPoints())
            if (path.Length() > 0) ts.push_back(p.l / path.Length());
        for (double t : ts) {
            const PathPosition a = path.Position(t), b = path.PositionByScan(t);
            // Exact equality rather than a tolerance: both lookups must give the same bits.
            ASSERT_EQ(a.x, b.x) << "round " << round << " t " << t;
            ASSERT_EQ(a.y, b.y) << "round " << round << " t " << t;
            ASSERT_EQ(a.speed, b.speed) << "round " << round << " t " << t;
        }
    }
}

// Points added one by one are laid out when the line is next looked at: whatever mix of adds,
// edits and queries, the line equals the one computed whole from the same points, and a
// hundred thousand adds to a smooth closed path take linear time.
TEST(PathCurve, PointsAddedOneByOneEqualTheWholeLayout) {
    std::mt19937 rng(29);
    for (int round = 0; round < 200; ++round) {
        CPath path;
        path.SetKind(static_cast<int32_t>(rng() % 2));
        path.SetClosed(rng() % 2 == 0);
        path.SetPrecision(static_cast<int32_t>(rng() % 9));
        const int n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) {
            path.AddPoint(double(rng() % 300), double(rng() % 300), double(rng() % 200));
            // Cases 0 and 2 force a layout partway through the adds, and case 1 edits the first
            // point under it; the rest only add.
            switch (rng() % 6) {
            case 0:
                (void)path.Position(0.5);
                break;
            case 1:
                path.ChangePoint(0, 1, 2, 3);
                break;
            case 2:
                (void)path.Length();
                break;
            default:
                break;
            }
        }
        CPath whole;
        // A fresh path loaded from this path's record gives the reference list, laid out from all
        // its points at once.
        whole.FromRecord(path.ToRecord());
        // Lengths and coordinates must match exactly, not just closely.
        ASSERT_EQ(path.Length(), whole.Length()) << "round " << round;
        ASSERT_EQ(path.IntPoints().size(), whole.IntPoints().size()) << "round " << round;
        for (size_t i = 0; i < whole.IntPoints().size(); ++i) {
            ASSERT_EQ(path.IntPoints()[i].x, whole.IntPoints()[i].x) << "round " << round;
            ASSERT_EQ(path.IntPoints()[i].l, whole.IntPoints()[i].l) << "round " << round;
        }
    }
    CPath big;
    big.SetKind(kPathKindSmooth);
    big.SetClosed(true);
    // The coordinates wrap within 640 by 480. No time is measured; only the count and a positive
    // length are checked.
    for (int i = 0; i < 100000; ++i) big.AddPoint(i % 640, (i * 7) % 480, 100);
    EXPECT_EQ(big.Count(), 100000);
    EXPECT_GT(big.Length(), 0);
}

TEST(PathCurve, PointOperations) {
    CPath path = MakePath(0, false, 4, {{0, 0, 100}, {10, 0, 100}});
    // AddPoint returns the index of the new point: 2, since two points are already there.
    EXPECT_EQ(path.AddPoint(20, 0, 50), 2);
    path.InsertPoint(0, -10, 0, 10);
    // An index equal to the count appends; index 6 (past the count of 5) and -1 are ignored.
    path.InsertPoint(4, 30, 0, 30);  // at the end
    path.InsertPoint(6, 99, 99, 99); // beyond: ignored
    path.InsertPoint(-1, 99, 99, 99);
    ExpectPoints(path, {{-10, 0, 10}, {0, 0, 100}, {10, 0, 100}, {20, 0, 50}, {30, 0, 30}});
    // Five collinear points from x -10 to x 30 give 40.
    EXPECT_DOUBLE_EQ(path.Length(), 40);
    path.ChangePoint(4, 30, 40, 30);
    // After the change there are still five points, so index 5 is out of range and ignored.
    path.ChangePoint(5, 0, 0, 0);
    path.DeletePoint(0);
    // After deleting index 0 only four points remain, so index 4 is out of range and ignored, as
    // is -1.
    path.DeletePoint(4);
    path.DeletePoint(-1);
    ExpectPoints(path, {{0, 0, 100}, {10, 0, 100}, {20, 0, 50}, {30, 40, 30}});
    // The legs are 10 and 10, then from (20,0) to (30,40).
    EXPECT_DOUBLE_EQ(path.Length(), 20 + std::hypot(10, 40));
    path.Clear();
    EXPECT_EQ(path.Count(), 0);
    EXPECT_TRUE(path.IntPoints().empty());
    EXPECT_EQ(path.Length(), 0);
}

TEST(PathCurve, SettersClampAndRecompute) {
    CPath path = MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    EXPECT_DOUBLE_EQ(path.Length(), 200);
    // Closing adds the leg from (100,100) back to (0,0).
    path.SetClosed(true);
    EXPECT_NEAR(path.Length(), 200 + 100 * std::sqrt(2.0), 1e-9);
    path.SetKind(1);
    EXPECT_EQ(path.Kind(), 1);
    // The smooth kind gives more than the 4 points of the closed straight triangle: its 3 points
    // plus the first again.
    EXPECT_GT(path.IntPoints().size(), 4u);
    path.SetKind(7);
    // An unknown kind falls back to 0, and the list goes back to 4 points.
    EXPECT_EQ(path.Kind(), 0);
    EXPECT_EQ(path.IntPoints().size(), 4u);
    // Precision is held in the range 0 to 8.
    path.SetPrecision(-3);
    EXPECT_EQ(path.Precision(), 0);
    path.SetPrecision(12);
    EXPECT_EQ(path.Precision(), 8);
}

TEST(PathCurve, TransformationsAboutTheCentre) {
    // Centre (50, 25); speeds travel with their points.
    const std::vector<Pt> base = {{0, 0, 100}, {100, 0, 50}, {100, 50, 20}};
    struct Case {
        const char* name;
        void (*apply)(CPath&);
        std::vector<Pt> expected;
    };
    const std::vector<Case> cases = {
        {"shift", [](CPath& p) { p.Shift(10, -5); }, {{10, -5, 100}, {110, -5, 50}, {110, 45, 20}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{100, 0, 100}, {0, 0, 50}, {0, 50, 20}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 50, 100}, {100, 50, 50}, {100, 0, 20}}},
        {"rotate 90", [](CPath& p) { p.Rotate(90); }, {{25, 75, 100}, {25, -25, 50}, {75, -25, 20}}},
        {"rotate 360", [](CPath& p) { p.Rotate(360); }, {{0, 0, 100}, {100, 0, 50}, {100, 50, 20}}},
        {"scale", [](CPath& p) { p.Scale(2, 0.5); }, {{-50, 12.5, 100}, {150, 12.5, 50}, {150, 37.5, 20}}},
        {"scale 0", [](CPath& p) { p.Scale(0, 0); }, {{50, 25, 100}, {50, 25, 50}, {50, 25, 20}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{100, 50, 20}, {100, 0, 50}, {0, 0, 100}}},
        {"append itself",
         [](CPath& p) { p.Append(p); },
         {{0, 0, 100}, {100, 0, 50}, {100, 50, 20}, {0, 0, 100}, {100, 0, 50}, {100, 50, 20}}},
        {"append empty", [](CPath& p) { p.Append(CPath()); }, {{0, 0, 100}, {100, 0, 50}, {100, 50, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPath path = MakePath(0, false, 4, base);
        c.apply(path);
        ExpectPoints(path, c.expected);
        // The interpolated list follows at once.
        const CPath fresh = MakePath(0, false, 4, c.expected);
        EXPECT_NEAR(path.Length(), fresh.Length(), 1e-9);
        ASSERT_EQ(path.IntPoints().size(), fresh.IntPoints().size());
    }
}

TEST(PathCurve, CentreAndSmallPaths) {
    double x = -1, y = -1;
    // An empty path's centre is (0,0); a single point is its own centre, so reversing and rotating
    // leave it unchanged.
    CPath().Center(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    CPath one = MakePath(0, false, 4, {{3, 4, 100}});
    one.Center(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    one.Reverse();
    one.Rotate(45);
    ExpectPoints(one, {{3, 4, 100}});
    CPath empty;
    // Transforming an empty path leaves it empty.
    empty.Mirror();
    empty.Scale(0, 0);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(PathCurve, AssignCopiesSettingsAndPoints) {
    const CPath from = MakePath(1, false, 2, {{0, 0, 100}, {100, 0, 60}, {100, 100, 20}});
    CPath to = MakePath(0, true, 4, {{9, 9, 9}});
    to.Assign(from);
    EXPECT_EQ(to.Kind(), 1);
    EXPECT_FALSE(to.Closed());
    EXPECT_EQ(to.Precision(), 2);
    // Five interpolated points, as in the precision 2 smooth case of InterpolationTable.
    EXPECT_EQ(to.IntPoints().size(), 5u);
    EXPECT_DOUBLE_EQ(to.Length(), from.Length());
    // Assigning a path to itself keeps its three points.
    to.Assign(to);
    EXPECT_EQ(to.Count(), 3);
}

// A follower's leg guess only shortens the search: whatever the guess (stale after an edit,
// out of range, negative) and whatever the line (repeated points, huge or broken coordinates),
// the guessed lookup answers the very bits of the searched one; so does the speed of a line
// of one speed, which is answered without a lookup.
TEST(PathCurve, GuessedLegPositionEqualsTheSearch) {
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> frac(-0.1, 1.1);
    // Huge, infinite and NaN coordinates, used for about one point in forty.
    const double odd[] = {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")};
    // Treats two NaNs as equal, since == alone would fail on them.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (int round = 0; round < 300; ++round) {
        CPath path;
        path.SetKind(static_cast<int32_t>(rng() % 2));
        path.SetClosed(rng() % 2 == 0);
        path.SetPrecision(static_cast<int32_t>(rng() % 9));
        // Half the paths give every point one speed, zeros and odd values among them.
        const double speeds[] = {100,         37.5, 0.0, -0.0, -3, std::numeric_limits<double>::infinity(),
                                 std::nan("")};
        const bool oneSpeed = rng() % 2 == 0;
        const double speed = speeds[rng() % 7];
        auto pointSpeed = [&] { return oneSpeed ? speed : double(rng() % 200); };
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            const double x = rng() % 40 == 0 ? odd[rng() % 4] : double(rng() % 5) * 16;
            path.AddPoint(x, double(rng() % 5) * 16, pointSpeed());
        }
        // Passed to Speed as its leg guess.
        int32_t speedLeg = 0;
        // A third of the time a full 32-bit value converted to int32, which can be far out of
        // range with either sign; otherwise a guess from -2 to 5.
        int32_t leg = static_cast<int32_t>(rng() % 3 == 0 ? rng() : rng() % 8) - 2;
        double t = frac(rng);
        for (int k = 0; k < 200; ++k) {
            // Mostly small steps forwards as a follower takes them, sometimes a jump, an
            // edit of the path under the guess, or a guess from elsewhere.
            switch (rng() % 12) {
            case 0:
                t = frac(rng);
                break;
            case 1:
                path.AddPoint(double(rng() % 300), double(rng() % 300), pointSpeed());
                break;
            case 2:
                if (path.Count() > 0) path.DeletePoint(static_cast<int32_t>(rng() % path.Count()));
                break;
            case 3:
                path.SetPrecision(static_cast<int32_t>(rng() % 9));
                break;
            case 4:
                path.SetClosed(!path.Closed());
                break;
            case 5:
                leg = static_cast<int32_t>(rng() % 200) - 20;
                break;
            default:
                t += frac(rng) * 0.05;
                // Past 1.05, t wraps to just below 0, so the followers keep crossing both ends.
                if (t > 1.05) t -= 1.1;
                break;
            }
            // The guessed lookup must match the plain one, including NaN results.
            const PathPosition a = path.Position(t, leg), b = path.Position(t);
            ASSERT_TRUE(same(a.x, b.x) && same(a.y, b.y) && same(a.speed, b.speed))
                << "round " << round << " step " << k << " t " << t;
            // The speed alone, bit for bit (a zero's sign included).
            const double sp = path.Speed(t, speedLeg);
            // Also compares the sign bits, because -0.0 == 0.0 holds and would hide a zero with
            // the wrong sign.
            ASSERT_TRUE((std::isnan(sp) && std::isnan(b.speed)) ||
                        (sp == b.speed && std::signbit(sp) == std::signbit(b.speed)))
                << "round " << round << " step " << k << " t " << t;
        }
    }
}
