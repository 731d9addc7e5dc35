// Views following their instances, the mouse mappings they register, the caption, the tile
// built-ins and the backgrounds read from the game data.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "base/stream.h"
#include "tests/unit/roomdraw_fixture.h"
#include "world/game_data.h"

namespace kestrin {
namespace {

using testing::ObjectWith;

// Turns views on and makes view 0 visible, so Room_UpdateViews has a view to move.
class RoomViewTest : public testing::RoomDrawTest {
protected:
    CView& FirstView() {
        CRoom& room = Room();
        room.r_enableviews = true;
        room.r_view[0].visible = true;
        return room.r_view[0];
    }
};

TEST_F(RoomViewTest, FollowingKeepsTheTargetInsideTheBordersOnBothAxes) {
    struct Case {
        const char* what;
        int32_t size, border, speed, view, target, room, expected;
    };
    // Each case sets both axes to the same values, so one expected number serves for x and y;
    // speed −1 means no limit. For example, in "past the far border" the target at 400 must stay
    // at or before view + 320 − 32, so the view becomes 400 − 288 = 112. Borders that cover the
    // view centre it, giving 1000 − 320 = 680. A view wider than the room ends at 640 − 800 =
    // −160, because the clamp to the room's end is applied after the clamp to its start.
    const Case cases[] = {
        {"past the far border", 320, 32, -1, 0, 400, 1000, 112},
        {"past the near border", 320, 32, -1, 200, 210, 1000, 178},
        {"inside the borders", 320, 32, -1, 100, 200, 1000, 100},
        {"borders cover the view: centred", 640, 400, -1, 0, 1000, 2000, 680},
        {"borders cover the view: centred from the far side", 640, 400, -1, 500, 700, 2000, 380},
        {"view larger than the room", 800, 32, -1, 0, 300, 640, -160},
        {"clamped at the start", 320, 32, -1, 50, -50, 1000, 0},
        {"clamped at the end", 320, 32, -1, 600, 990, 1000, 680},
        {"speed 0 never moves", 320, 32, 0, 0, 900, 1000, 0},
        {"speed 5 toward the far side", 320, 32, 5, 0, 900, 1000, 5},
        {"speed 5 toward the near side", 320, 32, 5, 100, 10, 1000, 95},
        {"speed larger than the distance", 320, 32, 500, 0, 400, 1000, 112},
    };
    const int32_t object = AddObject("t", ObjectWith({}));
    CInstance* target = Room().AddInstance(0, 0, object);
    CView& v = FirstView();
    v.object = object;
    for (const Case& c : cases) {
        // Every field the cases vary is reset on each pass, so no case depends on the view left by
        // the one before.
        Room().r_width = Room().r_height = c.room;
        v.wview = v.hview = c.size;
        v.hborder = v.vborder = c.border;
        v.hspeed = v.vspeed = c.speed;
        v.xview = v.yview = c.view;
        target->i_x = target->i_y = c.target;
        Room_UpdateViews(Room());
        EXPECT_EQ(v.xview, c.expected) << c.what;
        EXPECT_EQ(v.yview, c.expected) << c.what;
    }
}

TEST_F(RoomViewTest, TheTargetIsAnInstanceIdOrTheFirstLiveInstanceOfAnObjectOrItsChildren) {
    const int32_t parent = AddObject("parent", ObjectWith({}));
    const int32_t child = AddObject("child", ObjectWith({}, parent));
    // The marked instance is created first, so "the first live instance" is really tested by
    // skipping it. The child's instance comes before the other parent instance and is the one
    // chosen.
    CInstance* gone = Room().AddInstance(100, 0, parent);
    CInstance* kid = Room().AddInstance(500, 0, child);
    CInstance* other = Room().AddInstance(900, 0, parent);
    gone->i_marked = true;
    CView& v = FirstView();
    Room().r_width = 2000;
    v.wview = 200;
    // With a 200-wide view and a 100 border, a target to the right places the view at x − 100: 500
    // − 100 = 400 for the child, and 900 − 100 = 800 by id.
    v.hborder = 100;

    v.object = parent; // the marked instance is passed over
    Room_UpdateViews(Room());
    EXPECT_EQ(v.xview, kid->i_x - 100);

    v.object = other->i_id;
    Room_UpdateViews(Room());
    EXPECT_EQ(v.xview, 800);

    v.object = gone->i_id; // marked: the view stays
    Room_UpdateViews(Room());
    EXPECT_EQ(v.xview, 800);

    v.object = 777; // no such object
    Room_UpdateViews(Room());
    EXPECT_EQ(v.xview, 800);
}

TEST_F(RoomViewTest, VisibleViewsRegisterTheirMappingsAndViewsOffClearThem) {
    CRoom& room = Room();
    room.r_enableviews = true;
    room.r_view[2].visible = true;
    room.r_view[2].xview = 30;
    room.r_view[2].xport = 7;
    room.r_view[2].angle = 10;
    // Slot 1 belongs to a room view that is not visible, so its stale entry is cleared. Slot 12 is
    // outside the range the room's views set, so it is left alone.
    ViewMappings()[1].active = true;  // stale: cleared
    ViewMappings()[12].active = true; // not a room view's entry: kept
    Room_UpdateViews(room);
    EXPECT_FALSE(ViewMappings()[1].active);
    ASSERT_TRUE(ViewMappings()[2].active);
    EXPECT_EQ(ViewMappings()[2].xview, 30);
    EXPECT_EQ(ViewMappings()[2].xport, 7);
    // The width 640 is not set by the test; it comes from the view's own value and is copied into
    // the mapping along with the rest.
    EXPECT_EQ(ViewMappings()[2].wview, 640);
    EXPECT_EQ(ViewMappings()[2].angle, 10);
    EXPECT_TRUE(ViewMappings()[12].active);

    room.r_enableviews = false;
    Room_UpdateViews(room);
    EXPECT_FALSE(ViewMappings()[2].active);
}

TEST_F(RoomViewTest, CaptionShowsScoreLivesAndHealthAsAsked) {
    struct Case {
        bool show_score, asked;
        int32_t score;
        bool show_lives, show_health;
        double health;
        const char* expected;
    };
    // The cases show that the score appears when it is shown and either positive or asked for, so
    // −3 that was not asked for is left out. Health is rounded: 42.6 gives 43 and −0.4 gives 0.
    // Lives are always 2 here.
    const Case cases[] = {
        {true, false, 0, false, false, 100, "Level"},
        {true, false, 5, false, false, 100, "Level Score: 5"},
        {true, true, 0, false, false, 100, "Level Score: 0"},
        {false, true, 5, false, false, 100, "Level"},
        {true, false, -3, true, true, 42.6, "Level Lives: 2 Health: 43"},
        {false, false, 0, false, true, -0.4, "Level Health: 0"},
    };
    Room().r_caption = "Level";
    for (const Case& c : cases) {
        GameVariables& g = GameValues();
        g.show_score = c.show_score;
        g.score_asked = c.asked;
        g.score = c.score;
        g.lives = 2;
        g.show_lives = c.show_lives;
        g.show_health = c.show_health;
        g.health = c.health;
        EXPECT_EQ(Room_Caption(Room()), c.expected);
    }
    // Drawing the room puts the caption from the last case on the window.
    Room_Draw(Room());
    EXPECT_EQ(GameWindow().caption, "Level Health: 0");
}

// The caption is kept between frames: after any run of changes to what it is made of (the
// room's text, in place or another room's, the flags, the values, health near its rounding
// edges, the labels), the kept caption is the one a fresh build gives.
TEST_F(RoomViewTest, CachedCaptionAlwaysEqualsAFreshOne) {
    const std::string umlaut = "\xC3\x9C";
    const std::string texts[] = {"", "Level", "Level 2", umlaut + "ber", "Score: ", "Lives: "};
    // Healths are chosen around the .5 rounding edges, at huge magnitudes and as NaN, where the
    // cached and the fresh caption would be most likely to differ.
    const double healths[] = {100, 42.4, 42.5, 42.6, 43.5, -0.4, -0.6, 1e300, -1e300, NAN};
    CRoom other;
    other.r_caption = "Level";
    std::mt19937 rng(2026);
    auto text = [&] { return texts[rng() % std::size(texts)]; };
    GameVariables& g = GameValues();
    CRoom* room = &Room();
    // The changes also swap the room being captioned for a separate room that is never entered, so
    // the cache must notice when it is asked about a different room with the same text.
    const std::function<void()> changes[] = {
        [&] { room->r_caption = text(); },
        [&] { room->r_caption += 'x'; },
        [&] { room = room == &other ? &Room() : &other; },
        [&] { g.show_score = !g.show_score; },
        [&] { g.score_asked = !g.score_asked; },
        [&] { g.score = static_cast<int32_t>(rng() % 5) - 2; },
        [&] { g.show_lives = !g.show_lives; },
        [&] { g.lives += static_cast<int32_t>(rng() % 3) - 1; },
        [&] { g.show_health = !g.show_health; },
        [&] { g.health = healths[rng() % std::size(healths)]; },
        [&] { g.caption_score = text(); },
        [&] { g.caption_lives = text(); },
        [&] { g.caption_health = text(); },
    };
    // The seed is fixed, so a failure reproduces, and the message gives the index of the change
    // after which the two captions differed.
    for (int i = 0; i < 4000; ++i) {
        changes[rng() % std::size(changes)]();
        ASSERT_EQ(Room_CachedCaption(*room), Room_Caption(*room)) << "after change " << i;
    }
}

TEST_F(RoomViewTest, TileBuiltInsFindTilesByIdAndReportMissingOnes) {
    const double back = Back("b");
    // Built-ins are called with null self and other, since the tile functions take everything they
    // need from their arguments.
    auto call = [](const char* name, std::vector<double> args) {
        const int32_t index = FindFunction(name);
        EXPECT_GE(index, 0) << name;
        EXPECT_EQ(FunctionArgCount(index), int32_t(args.size())) << name;
        std::vector<RValue> slots(args.begin(), args.end());
        RValue result;
        FunctionRoutine(index)(nullptr, nullptr, int32_t(slots.size()), slots.data(), result);
        return result.val();
    };

    // The arguments are background, left 1, top 2, width 3.4, height 4.6, x 10, y 20 and depth 7.
    // The getters show the width rounded to 3 and the height to 5, full alpha, a white blend and
    // visible by default.
    const double id = call("tile_add", {back, 1, 2, 3.4, 4.6, 10, 20, 7});
    EXPECT_GT(id, 10000000);
    EXPECT_EQ(call("tile_get_width", {id}), 3);
    EXPECT_EQ(call("tile_get_height", {id}), 5);
    EXPECT_EQ(call("tile_get_alpha", {id}), 1);
    EXPECT_EQ(call("tile_get_blend", {id}), 16777215);
    EXPECT_EQ(call("tile_get_visible", {id}), 1);
    EXPECT_EQ(call("tile_get_background", {id}), back);
    // The point (11, 21) lies inside the tile at (10, 20). The third argument asks for foreground
    // tiles only, and depth 7 does not count as foreground.
    EXPECT_EQ(call("tile_find", {11, 21, 0}), id);
    EXPECT_EQ(call("tile_find", {11, 21, 1}), -1); // depth 7 is no foreground
    EXPECT_EQ(call("tile_layer_find", {7, 11, 21}), id);
    call("tile_set_region", {id, 0.6, 0, 8, 8});
    // Setting the region's left to 0.6 stores it rounded to 1.
    EXPECT_EQ(call("tile_get_left", {id}), 1);
    // Moving layer 7 to depth −3 moves every tile on it, including this one.
    call("tile_layer_depth", {7, -3});
    EXPECT_EQ(call("tile_get_depth", {id}), -3);
    EXPECT_TRUE(errors().empty());

    // An unknown background is reported and leaves the tile's background unchanged. tile_add with
    // the same unknown background reports the same message and returns −1.
    call("tile_set_background", {id, 99});
    EXPECT_EQ(call("tile_get_background", {id}), back);
    EXPECT_EQ(call("tile_add", {99, 0, 0, 8, 8, 0, 0, 0}), -1);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"Background does not exist.", "Background does not exist."}));
    errors().clear();

    call("tile_delete", {id});
    // Asking whether a deleted tile exists is not an error. The four calls after it each report a
    // missing tile: get_x answers 0, get_background answers −1, and set_visible and a second
    // delete only report.
    EXPECT_EQ(call("tile_exists", {id}), 0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(call("tile_get_x", {id}), 0);
    EXPECT_EQ(call("tile_get_background", {id}), -1);
    call("tile_set_visible", {id, 1});
    call("tile_delete", {id});
    EXPECT_EQ(errors(), std::vector<std::string>(4, "Tile does not exist."));
}

TEST_F(RoomViewTest, LayersAnswerTheSizesOfTheirBackgroundsAndStretchToTheRoom) {
    const int32_t back = Back("b", 16, 8);
    Room().r_background[2].index = back;
    Room().r_background[5].index = 99;
    const int32_t object = AddObject(
        "sizes", ObjectWith({{ev_draw, 0,
                              "show_debug_message(string(background_width[2]) + \" \" + "
                              "string(background_height[2]) + \" \" + string(background_width[5]))"}}));
    Room().AddInstance(0, 0, object);
    Log().clear();
    Room_Draw(Room());
    // Layer 2's background gives 16 and 8. Layer 5 names background 99, which does not exist, and
    // gives a width of 0.
    EXPECT_EQ(Joined(), "16 8 0");

    RoomRecord record;
    record.width = 640;
    record.height = 480;
    record.layers[0].index = back;
    record.layers[0].stretch = true;
    CRoom stretched;
    stretched.Assign(record);
    EXPECT_EQ(stretched.r_background[0].xscale, 40);
    // Stretching scales a 16 × 8 background to the 640 × 480 room: 640 / 16 = 40 and 480 / 8 = 60.
    EXPECT_EQ(stretched.r_background[0].yscale, 60);
}

TEST(RoomBackgroundsTest, TheGameDataFillsTheListAndADamagedRecordFailsIt) {
    CBackground made;
    made.CreateColor(3, 2, 0x123456);
    CStream record;
    made.SaveToStream(record);
    // The second entry is marked false with no data. It still takes an index, so the count is 2
    // while Background_Exists(1) is false.
    std::vector<RawResource> records = {{true, "sky", record.TakeBytes()}, {false, "", {}}};
    ASSERT_TRUE(Background_LoadRecords(records));
    ASSERT_EQ(Background_Count(), 2);
    EXPECT_EQ(Background_GetName(0), "sky");
    EXPECT_EQ(Background_Get(0)->GetHeight(), 2);
    EXPECT_FALSE(Background_Exists(1));

    records.push_back(
        {true, "cut", std::vector<uint8_t>(records[0].record.begin(), records[0].record.end() - 3)});
    EXPECT_FALSE(Background_LoadRecords(records));
    EXPECT_EQ(Background_Count(), 0);
}

} // namespace
} // namespace kestrin
