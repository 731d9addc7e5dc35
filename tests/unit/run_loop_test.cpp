// The main loop: the order of a step's phases, where a request cuts a step short, request
// handling between steps, the close button, and pacing through the room speed.

#include <gtest/gtest.h>

#include "game/run_session.h"
#include "script/random.h"
#include "tests/unit/run_fixture.h"

namespace kestrin {
namespace {

using testing::ObjectWith;
using testing::Say;

// Adds two things to the run fixture: a recorder object whose events each log one word, and a draw
// hook that logs "draw". Together they let a test read a step's phase order back from the log.
class LoopTest : public testing::RunTest {
protected:
    // Object 0 logs every event a step can raise for it; the event (type, number) also ends
    // the game.
    void AddRecorder(int32_t endType = -1, int32_t endNumber = -1) {
        // The create event sets alarm[0] to 1, so the alarm fires during the first step and logs
        // "alarm" once. No later step logs it, because nothing sets the alarm again.
        std::vector<testing::EventCode> events = {{ev_create, 0, "alarm[0] = 1"},
                                                  {ev_step, ev_step_begin, Say("begin")},
                                                  {ev_alarm, 0, Say("alarm")},
                                                  {ev_keyboard, 65, Say("key")},
                                                  {ev_keypress, 65, Say("press")},
                                                  {ev_mouse, ev_global_left_press, Say("mouse")},
                                                  {ev_step, ev_step_normal, Say("step")},
                                                  {ev_other, ev_outside, Say("outside")},
                                                  {ev_step, ev_step_end, Say("end")},
                                                  {ev_other, ev_animation_end, Say("animation")}};
        // The suffix goes only on the event matching both type and number. With the defaults of
        // -1, no event matches and the recorder never ends the game.
        for (auto& e : events)
            if (e.type == endType && e.number == endNumber) e.code += "; game_end()";
        // It is added before any other object, so it is object 0, the index StartRoom places.
        AddObject("recorder", ObjectWith(events));
    }
    // A plain function is enough, since it only appends to the shared log. Its position in the log
    // shows where drawing falls between the end step and the animation-end event.
    static void Draw() { Log().push_back("draw"); }
};

// Phase order of a full step. The key 65 is held and mouse button 1 is down, so both keyboard
// events and the global left press fire. The second step shows which of these were one-step flags.
TEST_F(LoopTest, AStepRunsItsPhasesInOrder) {
    AddRecorder();
    // The instance sits at (-100, -100), outside the 640 x 480 room, so the outside event fires
    // every step.
    StartRoom({{0, -100, -100}});
    // For any sprite the hook reports one image, so each step's image advance passes the last
    // image and raises animation end after the draw.
    SetInstanceSpriteHooks({[](int32_t) { return 1; }, nullptr, nullptr});
    Loop().hooks.draw_room = Draw;
    CurrentInput().KeyDown(65);
    CurrentInput().MouseDown(1);
    Log().clear();
    Loop().Step();
    EXPECT_EQ(Take(), "begin alarm key press mouse step outside end draw animation");
    // The pressed flags are cleared at the end of the step; the key stays held.
    Loop().Step();
    // The alarm, press and mouse events are gone: the alarm already fired and the pressed flags
    // were cleared. The key event remains because 65 is still down.
    EXPECT_EQ(Take(), "begin key step outside end draw animation");
    // cursor_frame advances once per completed step, so two steps give 2. The cut-short step in
    // the next test leaves it at 0.
    EXPECT_EQ(Loop().state.cursor_frame, 2);
}

TEST_F(LoopTest, AnimationAsksAgainForImageCountsAfterAnEvent) {
    // The first instance's animation-end event gives the sprite more images (the hook counts
    // from the log), so the next instances, on the same sprite, have not reached the end.
    AddObject("animated", ObjectWith({{ev_other, ev_animation_end, Say("animation")}}));
    // Three instances of object 0, all on sprite 0 once the loop below sets it.
    StartRoom({{0}, {0}, {0}});
    SetInstanceSpriteHooks(
        {[](int32_t sprite) { return sprite < 0      ? 0
                                     : Log().empty() ? 1
                                                     : 5; }, nullptr, nullptr});
    // Sprite 0 makes the hook take its non-negative branch instead of returning 0 images.
    for (int i = 0; i < 3; ++i) Nth(i)->i_spriteindex = 0;
    Log().clear();
    Loop().Step();
    EXPECT_EQ(Take(), "animation");
    EXPECT_EQ(Nth(0)->i_imageindex, 0);
    EXPECT_EQ(Nth(1)->i_imageindex, 1);
    // Worked case: each index advances from 0 to 1. The first instance sees 1 image, so 1 has
    // passed the end: its event logs and its index wraps to 0. The log is then non-empty, so the
    // others see 5 images, and index 1 stays.
    EXPECT_EQ(Nth(2)->i_imageindex, 1);
}

TEST_F(LoopTest, AnimationAsksObjectsAgainAfterAnEvent) {
    // The second object has no animation-end event when its first instance loops; the first
    // object's event gives it one, which its next instance, later in the same walk, runs.
    AddObject("giver", ObjectWith({{ev_other, ev_animation_end,
                                    Say("gave") + "; object_event_add(1, ev_other, ev_animation_end, "
                                                  "'show_debug_message(\"late\")')"}}));
    AddObject("taker", ObjectWith({}));
    // The order is taker, giver, taker. The first taker loops with no event, the giver then adds
    // one to object 1, and the last taker runs it, logging "late".
    StartRoom({{1}, {0}, {1}});
    SetInstanceSpriteHooks({[](int32_t sprite) { return sprite < 0 ? 0 : 1; }, nullptr, nullptr});
    for (int i = 0; i < 3; ++i) Nth(i)->i_spriteindex = 0;
    Log().clear();
    Loop().Step();
    EXPECT_EQ(Take(), "gave late");
}

// Ending the game in the begin step skips the rest: no image advance, no draw and no cursor frame.
// The end request is left for the caller.
TEST_F(LoopTest, GameEndInBeginStepCutsTheStepShort) {
    AddRecorder(ev_step, ev_step_begin);
    StartRoom({{0, -100, -100}});
    Loop().hooks.draw_room = Draw;
    Log().clear();
    const double image = Nth(0)->i_imageindex;
    Loop().Step();
    EXPECT_EQ(Take(), "begin");
    EXPECT_EQ(Nth(0)->i_imageindex, image);
    EXPECT_EQ(Loop().state.cursor_frame, 0);
    EXPECT_EQ(World().room_request, kRequestEndGame);
    // For an end-game request HandleRequest returns false. The room change in a later test returns
    // true.
    EXPECT_FALSE(Loop().HandleRequest());
}

// Each case ends the game in one phase; the log stops at that phase. Neither "draw" nor
// "animation" appears in any case.
TEST_F(LoopTest, EveryStopPointEndsTheStep) {
    // A request made in each phase's event: the later phases do not run.
    struct Case {
        int32_t type, number;
        const char* log;
    } cases[] = {
        {ev_step, ev_step_begin, "begin"},
        {ev_alarm, 0, "begin alarm"},
        {ev_keyboard, 65, "begin alarm key"},
        {ev_mouse, ev_global_left_press, "begin alarm key press mouse"},
        {ev_step, ev_step_normal, "begin alarm key press mouse step"},
        {ev_other, ev_outside, "begin alarm key press mouse step outside"},
        {ev_step, ev_step_end, "begin alarm key press mouse step outside end"},
    };
    for (const Case& c : cases) {
        // Both registries are cleared each pass, so the recorder is object 0 again and a fresh
        // room starts. The loop object itself is kept across cases.
        Objects().Clear();
        World().Clear();
        AddRecorder(c.type, c.number);
        StartRoom({{0, -100, -100}});
        // Clearing and pressing again gives each case fresh pressed flags, so the press and mouse
        // phases can fire.
        CurrentInput().Clear();
        CurrentInput().KeyDown(65);
        CurrentInput().MouseDown(1);
        Log().clear();
        Loop().hooks.draw_room = Draw;
        Loop().Step();
        EXPECT_EQ(Take(), c.log);
        // Clears the end request so the next case's step is not affected by this one's request.
        World().room_request = kRequestNone;
    }
}

TEST_F(LoopTest, InstancesCreatedDuringAStepTakePartInItsLaterPhases) {
    AddObject("maker", ObjectWith({}));
    AddObject("made", ObjectWith({{ev_create, 0, Say("created")},
                                  {ev_step, ev_step_begin, Say("made.begin")},
                                  {ev_step, ev_step_normal, Say("made.step")}}));
    StartRoom({{0}});
    // The time-line phase comes after the begin step and before the step event.
    Loop().hooks.timelines = [] { World().CreateInstance(0, 0, 1); };
    Log().clear();
    Loop().Step();
    EXPECT_EQ(Take(), "created made.step");
}

TEST_F(LoopTest, DestroyedInstancesAreSkippedAndRemovedAtTheEndOfTheStep) {
    AddObject("a", ObjectWith({{ev_step, ev_step_normal, Say("step")}, {ev_destroy, 0, Say("destroyed")}}));
    StartRoom({{0}, {0}});
    // Both instances are destroyed in the time-line phase. Each runs its destroy event, neither
    // runs the step event, and both are gone once the step ends.
    Loop().hooks.timelines = [this] {
        World().DestroyInstance(Nth(0));
        World().DestroyInstance(Nth(1));
    };
    Log().clear();
    Loop().Step();
    EXPECT_EQ(Take(), "destroyed destroyed");
    EXPECT_EQ(World().Current()->r_numb(), 0);
}

TEST_F(LoopTest, RoomRequestsAreHandledBetweenSteps) {
    AddObject("a", ObjectWith({{ev_other, ev_room_start, "show_debug_message(\"start \" + string(room))"},
                               {ev_step, ev_step_normal, "room_goto(1)"}}));
    StartRoom({{0}});
    RoomRecord r;
    r.instances.push_back({});
    r.instances.back().id = 100500;
    auto second = std::make_unique<CRoom>();
    second->Assign(r);
    // It takes index 1 but is not appended to the room order.
    World().AddRoom("second", std::move(second));
    Log().clear();
    Loop().Step();
    // The step only records the request, here the target room index. The room switch waits for
    // HandleRequest.
    EXPECT_EQ(World().room_request, 1);
    EXPECT_TRUE(Loop().HandleRequest());
    EXPECT_EQ(World().room_request, kRequestNone);
    EXPECT_EQ(World().CurrentIndex(), 1);
    // The room start event logged only after the switch, with room already 1.
    EXPECT_EQ(Take(), "start 1");
}

TEST_F(LoopTest, RestartEndsTheGameAndStartsItAgain) {
    AddObject("a", ObjectWith({{ev_other, ev_game_start, Say("start")},
                               {ev_other, ev_game_end, Say("end")},
                               {ev_step, ev_step_normal, "score += 5; game_restart()"}}));
    StartRoom({{0}});
    Log().clear();
    // StepOnce also handles the restart request, unlike Step. In one call, the game end event and
    // the game start event both run, the score set in the step returns to 0, and the request is
    // cleared.
    Loop().StepOnce();
    EXPECT_EQ(Take(), "end start");
    EXPECT_EQ(GameValues().score, 0);
    EXPECT_EQ(World().room_request, kRequestNone);
}

TEST_F(LoopTest, LoopRunsUntilTheGameEndsAndPacesBySimulatedTime) {
    AddObject("a", ObjectWith({{ev_step, ev_step_normal,
                                "if (alarm[1] < 0) alarm[1] = 0; steps += 1; if (steps = 60) game_end()"},
                               {ev_create, 0, "steps = 0"}}));
    StartRoom({{0}});
    World().Current()->r_speed = 30;
    // At 30 steps a second a frame is 1,000,000 / 30 µs, truncated to 33,333. The 60 steps take
    // 1,999,980 µs of simulated time.
    Loop().Loop();
    EXPECT_EQ(Loop().StepCount(), 60);
    // 60 frames of 33,333 µs each.
    EXPECT_EQ(clock_.NowMicros(), 60 * 33333);
    EXPECT_EQ(Loop().Fps(), 30);
}

TEST_F(LoopTest, RoomSpeedBelowOneIsCorrectedAfterTheStep) {
    AddObject("a", ObjectWith({{ev_step, ev_step_normal, "steps += 1; if (steps = 2) game_end()"},
                               {ev_create, 0, "steps = 0"}}));
    StartRoom({{0}});
    World().Current()->r_speed = 0;
    Loop().Loop();
    // The speed of 0 is left in place during the step and raised to 1 after it.
    EXPECT_EQ(World().Current()->r_speed, 1);
}

TEST_F(LoopTest, TheCloseButtonEventRunsBetweenSteps) {
    AddObject("a", ObjectWith({{ev_other, ev_close_button, Say("close") + "; game_end()"},
                               {ev_step, ev_step_normal, Say("step")}}));
    StartRoom({{0}});
    // after_step receives the completed step count. Returning true keeps the loop going up to 10
    // steps. The close request posted after step 2 runs its event before a third step, and that
    // event ends the game.
    Loop().after_step = [](int64_t step) {
        if (step == 2) CurrentInput().CloseRequest(false);
        return step < 10;
    };
    Log().clear();
    Loop().Loop();
    EXPECT_EQ(Take(), "step step close");
    EXPECT_EQ(Loop().StepCount(), 2);
}

TEST_F(LoopTest, EscapeEndsTheGameWhenTheSettingIsOn) {
    AddObject("a", ObjectWith({{ev_step, ev_step_normal, Say("step")}}));
    StartRoom({{0}});
    Loop().state.escape_ends_game = false;
    CurrentInput().KeyDown(kVkEscape);
    Log().clear();
    Loop().Step();
    EXPECT_EQ(Take(), "step");
    Loop().state.escape_ends_game = true;
    // Releasing and pressing again makes a new escape press.
    CurrentInput().KeyUp(kVkEscape);
    CurrentInput().KeyDown(kVkEscape);
    Loop().Step();
    // With the setting on, escape ends the game before any event of the step logs.
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(World().room_request, kRequestEndGame);
}

TEST_F(LoopTest, SleepWaitsOnTheLoopClock) {
    AddObject("a", ObjectWith({}));
    StartRoom({{0}});
    // Started first, so sleep waits on the simulated clock.
    Loop().Pacer().Start();
    const int64_t before = clock_.NowMicros();
    EXPECT_EQ(Eval("sleep(25.0004); return 1", Nth(0)), "1.000000");
    // 25.0004 ms is 25,000.4 µs. The clock advances a whole 25,000.
    EXPECT_EQ(clock_.NowMicros() - before, 25000);
}

TEST_F(LoopTest, StateHashSeesWhatAReplayMustReproduce) {
    AddObject("a", ObjectWith({}));
    StartRoom({{0, 5, 5}, {0, 9, 9}});
    SetRandomSeed(7);
    // The seed is fixed before the base hash, so each undo can return to it.
    const uint32_t base = GameStateHash();
    EXPECT_EQ(GameStateHash(), base);
    struct Change {
        const char* what;
        std::function<void()> apply, undo;
    } changes[] = {
        {"position", [this] { Nth(1)->SetPosition(10, 9); }, [this] { Nth(1)->SetPosition(9, 9); }},
        {"variable", [this] { (void)Eval("v = 1; return 0", Nth(0)); }, [this] { Nth(0)->i_vars.Clear(); }},
        {"global", [this] { (void)Eval("global.g = 1; return 0", Nth(0)); }, [] { GlobalsInit(); }},
        {"alarm", [this] { Nth(0)->SetAlarm(4, 3); }, [this] { Nth(0)->SetAlarm(4, -1); }},
        {"seed", [] { SetRandomSeed(8); }, [] { SetRandomSeed(7); }},
        {"score", [] { GameValues().score = 1; }, [] { GameValues().score = 0; }},
        {"destroyed", [this] { Nth(1)->i_marked = true; }, [this] { Nth(1)->i_marked = false; }},
    };
    // Each change must move the hash, and its undo must restore the base. A part of the state the
    // hash missed would fail at the first check.
    for (const Change& c : changes) {
        c.apply();
        EXPECT_NE(GameStateHash(), base) << c.what;
        c.undo();
        EXPECT_EQ(GameStateHash(), base) << c.what;
    }
}

} // namespace
} // namespace kestrin
