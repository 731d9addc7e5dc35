// Instances: the values a new instance takes, the coupled motion setters with their snap to
// integers, friction and gravity, alarms, copying and the bounding box hook.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/unit/world_fixture.h"
#include "world/instance.h"

namespace kestrin {
namespace {

class InstanceTest : public testing::WorldTest {};

// Each case starts from a default CInstance. "hspeed 3, vspeed -4" gives speed 5 from sqrt(9 + 16)
// and direction 53.13 from atan2(4, 3), because a negative vspeed means up; "speed 2 at 90" giving
// vspeed -2 shows the same. Directions -90 and 450 come back wrapped into 0 to 360.
TEST_F(InstanceTest, MotionSettersKeepBothFormsCoupled) {
    struct Case {
        const char* what;
        void (*change)(CInstance&);
        double speed, direction, hspeed, vspeed;
    } cases[] = {
        {"hspeed 3, vspeed -4",
         [](CInstance& i) {
             i.SetHspeed(3);
             i.SetVspeed(-4);
         },
         5, 53.13010235415598, 3, -4},
        {"direction -90", [](CInstance& i) { i.SetDirection(-90); }, 0, 270, 0, 0},
        {"direction 450", [](CInstance& i) { i.SetDirection(450); }, 0, 90, 0, 0},
        {"speed 2 at 90",
         [](CInstance& i) {
             i.SetDirection(90);
             i.SetSpeed(2);
         },
         2, 90, 0, -2},
        {"speed 2 at 180",
         [](CInstance& i) {
             i.SetDirection(180);
             i.SetSpeed(2);
         },
         2, 180, -2, 0},
        {"negative speed",
         [](CInstance& i) {
             // A speed set directly keeps its sign: -3 at direction 0 gives hspeed -3 and the
             // direction stays 0. In "hspeed -1" the speed is instead rebuilt from the components
             // as 1, and the direction turns to 180.
             i.SetDirection(0);
             i.SetSpeed(-3);
         },
         -3, 0, -3, 0},
        {"vspeed 2 then 0",
         [](CInstance& i) {
             // Zeroing vspeed after 2 brings the direction back to 0 rather than leaving it at
             // 270, since both components are zero again.
             i.SetVspeed(2);
             i.SetVspeed(0);
         },
         0, 0, 0, 0},
        {"vspeed 2", [](CInstance& i) { i.SetVspeed(2); }, 2, 270, 0, 2},
        {"hspeed -1", [](CInstance& i) { i.SetHspeed(-1); }, 1, 180, -1, 0},
        {"speed 10 at 45",
         [](CInstance& i) {
             i.SetDirection(45);
             i.SetSpeed(10);
         },
         10, 45, 7.0710678118654755, -7.0710678118654746},
        // Near-integers snap; the speed recomputed from components is never negative.
        {"hspeed 3.00005", [](CInstance& i) { i.SetHspeed(3.00005); }, 3, 0, 3.00005, 0},
        {"add to speed",
         [](CInstance& i) {
             // The two pushes add as vectors: (0, -1) for 90 and (1, 0) for 0 give hspeed 1 and
             // vspeed -1, so speed sqrt(2) at 45 degrees.
             i.AddTo_Speed(90, 1);
             i.AddTo_Speed(0, 1);
         },
         1.4142135623730951, 45, 1, -1},
    };
    for (const Case& c : cases) {
        CInstance i;
        c.change(i);
        // Speed and direction come through trigonometry, so they are compared within a few units
        // in the last place. The components are compared exactly, so the zeros in the expectations
        // must come out exactly zero.
        EXPECT_DOUBLE_EQ(i.i_speed, c.speed) << c.what;
        EXPECT_DOUBLE_EQ(i.i_direction, c.direction) << c.what;
        EXPECT_EQ(i.i_hspeed, c.hspeed) << c.what;
        EXPECT_EQ(i.i_vspeed, c.vspeed) << c.what;
    }
    // 2.99995 lies 0.00005 from 3 and snaps, as 3.00005 snapped the speed above. 2.5 stays as it
    // is, and a tiny negative snaps to 0.
    EXPECT_EQ(SnapToInteger(2.99995), 3);
    EXPECT_EQ(SnapToInteger(2.5), 2.5);
    EXPECT_EQ(SnapToInteger(-0.00001), 0);
}

// The zero-speed shortcut against the formula, bit for bit (the signs of the zeros included),
// near every direction where cosine or sine changes sign and at random.
TEST(SpeedComponentsTest, ShortcutEqualsTheFormula) {
    // Besides the sign-change edges, the list holds both zeros, NaN, the infinities, a tiny
    // 1e-300, values past 360 and below 0, and the last double below 360.
    std::vector<double> directions = {0, -0.0, 1, 89, 90, 91, 179, 180, 181, 269, 270, 271, 359, 360, 400, -30,
                                      std::nan(""), INFINITY, -INFINITY, 1e-300, 359.99999999999994};
    for (double edge : {0.0, 1.0, 89.0, 90.0, 91.0, 179.0, 180.0, 181.0, 269.0, 270.0, 271.0, 359.0, 360.0}) {
        double below = edge, above = edge;
        // Four nextafter steps on each side collect the nearest doubles around each edge, where
        // rounding in cosine or sine can flip a sign.
        for (int k = 0; k < 4; ++k) {
            below = std::nextafter(below, -1e9);
            above = std::nextafter(above, 1e9);
            directions.push_back(below);
            directions.push_back(above);
        }
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> any(0, 360);
    for (int k = 0; k < 20000; ++k) directions.push_back(any(rng));
    // Raw bits treat 0.0 and -0.0 as different and a NaN as equal to an identical NaN; == on
    // doubles does neither.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (double d : directions)
        for (double speed : {0.0, -0.0, 2.5}) {
            double h1, v1, h2, v2;
            SpeedComponents(d, speed, h1, v1);
            SpeedComponentsByTrig(d, speed, h2, v2);
            ASSERT_EQ(bits(h1), bits(h2)) << d << " " << speed;
            ASSERT_EQ(bits(v1), bits(v2)) << d << " " << speed;
        }
}

// Setting both components at once leaves the instance exactly as the two setters in turn.
TEST_F(InstanceTest, BothComponentsAtOnceEqualTheTwoSetters) {
    std::mt19937 rng(9);
    // The values include -0.0 and 1e-9 so that sign and near-zero handling are compared. Every
    // third round first stops both instances with SetSpeed(0), so the pair starts from a stopped
    // state as well as a moving one.
    const double values[] = {0, -0.0, 1, -1, 0.5, 3, -4, 1e-9};
    for (int k = 0; k < 2000; ++k) {
        CInstance a, b;
        const double h0 = values[rng() % 8], v0 = values[rng() % 8];
        for (CInstance* i : {&a, &b}) {
            i->SetHspeed(h0);
            i->SetVspeed(v0);
            if (k % 3 == 0) i->SetSpeed(0);
        }
        const double h = values[rng() % 8], v = values[rng() % 8];
        a.SetHspeed(h);
        a.SetVspeed(v);
        b.SetSpeedComponents(h, v);
        // signbit is checked before equality because == cannot tell -0.0 from 0.0.
        ASSERT_EQ(std::signbit(a.i_hspeed), std::signbit(b.i_hspeed));
        ASSERT_EQ(std::signbit(a.i_vspeed), std::signbit(b.i_vspeed));
        ASSERT_EQ(a.i_hspeed, b.i_hspeed);
        ASSERT_EQ(a.i_vspeed, b.i_vspeed);
        ASSERT_EQ(a.i_speed, b.i_speed);
        ASSERT_EQ(a.i_direction, b.i_direction);
    }
}

// Friction pulls the speed toward zero by its amount and stops at zero rather than crossing it:
// 0.3 with friction 0.5 ends at 0, 3 at 2.5, and -3 at -2.5. A friction of -0.5 raises 2 to 2.5.
TEST_F(InstanceTest, FrictionStopsAndGravityPulls) {
    struct Case {
        double speed, friction, want;
    } cases[] = {
        {0.3, 0.5, 0}, {-0.3, 0.5, 0}, {3, 0.5, 2.5}, {-3, 0.5, -2.5}, {0, 0.5, 0}, {2, -0.5, 2.5},
    };
    for (const Case& c : cases) {
        CInstance i;
        i.SetDirection(0);
        i.SetSpeed(c.speed);
        i.i_friction = c.friction;
        i.Adapt_Speed();
        EXPECT_DOUBLE_EQ(i.i_speed, c.want) << c.speed << " " << c.friction;
    }
    CInstance falling;
    falling.i_gravity = 0.5;
    for (int step = 0; step < 4; ++step) falling.Adapt_Speed();
    EXPECT_EQ(falling.i_vspeed, 2);
    EXPECT_NEAR(falling.i_hspeed, 0, 1e-12); // the components themselves are not snapped
    EXPECT_EQ(falling.i_direction, 270);
    EXPECT_EQ(falling.i_speed, 2);
}

TEST_F(InstanceTest, AlarmsCountDownAndFireAtZero) {
    CInstance i;
    // Alarm 0 set to 1 fires at the next step; alarm 1 set to 0 never fires and goes off.
    i.SetAlarm(0, 1);
    i.SetAlarm(1, 0);
    // Alarm 2 set to 3 reaches zero and fires on step 3. Once fired, every alarm reads -1.
    i.SetAlarm(2, 3);
    std::string fired;
    for (int step = 1; step <= 4; ++step)
        for (int32_t a = 0; a < 3; ++a)
            if (i.TickAlarm(a)) fired += std::to_string(step) + ":" + std::to_string(a) + " ";
    EXPECT_EQ(fired, "1:0 3:2 ");
    EXPECT_EQ(i.GetAlarm(0), -1);
    EXPECT_EQ(i.GetAlarm(1), -1);
    EXPECT_EQ(i.GetAlarm(2), -1);
    // Indices 12 and -1 lie outside the alarms: setting them is ignored, reading them gives -1,
    // and ticking reports no fire.
    i.SetAlarm(12, 5);
    i.SetAlarm(-1, 5);
    EXPECT_EQ(i.GetAlarm(12), -1);
    EXPECT_EQ(i.GetAlarm(-1), -1);
    EXPECT_FALSE(i.TickAlarm(12));
}

// Counts calls of the bounding box hook installed below, so the test can tell whether a position
// change recomputed the box.
int gBoxes = 0;

TEST_F(InstanceTest, NewInstancesTakeTheirObjectAndCopiesKeepTheirPathOrigin) {
    ObjectRecord o;
    o.spriteindex = 3;
    o.mask = 5;
    o.depth = -10;
    o.solid = true;
    o.visible = false;
    o.persistent = true;
    const int32_t index = AddObject("ball", o);
    gBoxes = 0;
    // The first hook gives 4 images for sprite 3 and 0 otherwise. The second builds a zero-size
    // box at the position and reports failure when there is no sprite, which leaves the box at
    // -100000.
    SetInstanceSpriteHooks({[](int32_t sprite) { return sprite == 3 ? 4 : 0; },
                            [](const CInstance& i, RBox& box) {
                                ++gBoxes;
                                box = {static_cast<int32_t>(i.i_x), static_cast<int32_t>(i.i_y), 0, 0};
                                return i.i_spriteindex >= 0;
                            }});
    CInstance i;
    // Create takes the sprite, mask, depth and flags from the object, sets the start and previous
    // positions to 10, 20, and computes the box through the hook, hence left 10.
    i.Create(10, 20, 100005, index);
    EXPECT_EQ(i.i_spriteindex, 3);
    EXPECT_EQ(i.i_maskindex, 5);
    EXPECT_EQ(i.i_depth, -10);
    EXPECT_TRUE(i.i_solid);
    EXPECT_FALSE(i.i_visible);
    EXPECT_TRUE(i.i_persistent);
    EXPECT_EQ(i.Object(), Objects().Get(index));
    EXPECT_EQ(i.i_xstart, 10);
    EXPECT_EQ(i.i_yprevious, 20);
    EXPECT_EQ(i.i_gravitydir, 270);
    EXPECT_EQ(i.i_imageblend, 0xFFFFFFu);
    EXPECT_EQ(i.i_bbox.left, 10);

    // The same position does not recompute the box.
    const int before = gBoxes;
    i.SetPosition(10, 20);
    EXPECT_EQ(gBoxes, before);
    i.SetPosition(11, 20);
    EXPECT_EQ(gBoxes, before + 1);
    EXPECT_EQ(i.i_bbox.left, 11);

    // An image index past the new sprite's images starts over.
    i.i_imageindex = 3.5;
    // Sprite 3 has 4 images, so 3.5 stays; sprite -1 has none, so the index restarts at 0.
    i.SetSpriteIndex(3);
    EXPECT_EQ(i.i_imageindex, 3.5);
    i.SetSpriteIndex(-1);
    EXPECT_EQ(i.i_imageindex, 0);
    EXPECT_EQ(i.i_bbox.left, -100000); // no sprite, no box

    (void)i.i_vars.SetVar(VariableIndex("score_x"), 0, RValue(7.0));
    i.i_pathxstart = 50;
    i.i_timer[3] = 9;
    CInstance copy;
    copy.i_pathxstart = 1;
    // Assign copies the id, position, timers and variables, but the copy keeps its own path start:
    // 1 rather than 50.
    copy.Assign(i);
    EXPECT_EQ(copy.i_id, 100005);
    EXPECT_EQ(copy.i_x, 11);
    EXPECT_EQ(copy.i_timer[3], 9);
    EXPECT_EQ(copy.i_pathxstart, 1);
    (void)i.i_vars.SetVar(VariableIndex("score_x"), 0, RValue(8.0));
    RValue v;
    ASSERT_TRUE(copy.i_vars.GetVar(VariableIndex("score_x"), 0, v));
    EXPECT_EQ(v.val(), 7); // a deep copy

    // Changing the object index takes the new object's properties.
    ObjectRecord plain;
    const int32_t other = AddObject("plain", plain);
    // A default ObjectRecord resets the sprite to -1, depth to 0 and visibility to true.
    copy.SetObjectIndex(other);
    EXPECT_EQ(copy.i_spriteindex, -1);
    EXPECT_EQ(copy.i_depth, 0);
    EXPECT_TRUE(copy.i_visible);
    // A missing object keeps the properties as they were.
    copy.SetObjectIndex(77);
    EXPECT_EQ(copy.Object(), nullptr);
    EXPECT_TRUE(copy.i_visible);
    // The hooks are set globally, so they are cleared before other tests run.
    SetInstanceSpriteHooks({});
}

// Path positions are held between 0 and 1: 1.5 becomes 1, -2 becomes 0, and a NaN is replaced by a
// number.
TEST_F(InstanceTest, PathPositionsAreClamped) {
    CInstance i;
    i.SetPathPosition(1.5);
    EXPECT_EQ(i.i_pathposition, 1);
    i.SetPathPositionPrevious(-2);
    EXPECT_EQ(i.i_pathpositionprevious, 0);
    i.SetPathPosition(std::nan(""));
    EXPECT_FALSE(std::isnan(i.i_pathposition));
}

} // namespace
} // namespace kestrin
