// The instance, question, score/lives/health and particle actions through the action
// interpreter: applies-to over zero, one and several instances, questions with not, the
// lives and health events, creation with its create event, destroying once.

#include <gtest/gtest.h>

#include "script/callable.h"
#include "script/random.h"
#include "tests/unit/act_fixture.h"

namespace kestrin {
namespace {

using testing::Act;
using testing::ActionOf;
using testing::Actions;
using testing::CodeAction;
using testing::Say;

class ActObjectTest : public testing::ActTest {
protected:
    // A question acting on the target object's instances (object 1) at the given x, then
    // "yes" or "no" by its answer.
    std::string Ask(Act question, const std::vector<int32_t>& xs) {
        // Fresh() clears objects, room, game values, action state, particles and log, so each call
        // starts empty. That is what makes the asker object 0 and the target object 1, which the
        // cases' applies-to value 1 relies on.
        Fresh();
        // Set here so every case is built as a question; the case's own applies-to, not flag and
        // arguments pass through unchanged.
        question.question = true;
        std::vector<ActionRecord> actions = {ActionOf(question)};
        // The actions after the question turn its answer into a "yes" or "no" log line, which is
        // all Ask returns.
        for (ActionRecord& a : Actions("Pyes E Pno")) actions.push_back(a);
        AddActs("asker", actions);
        AddActs("target", {});
        // The asker's instance is placed first so that Nth(0), which Perform uses, is the asker;
        // then one target instance follows per x in xs.
        std::vector<Placed> placed{{0}};
        for (int32_t x : xs) placed.push_back({1, x});
        StartRoom(placed);
        // Drops whatever starting the room logged, so the result holds only the question's errors
        // and its answer.
        Log().clear();
        Perform();
        return TakeShort();
    }
    // The room's live instances of exactly that object.
    std::string Count(int32_t object) {
        // Marked instances are skipped, so one destroyed in the event but still listed in
        // r_instance does not count.
        int n = 0;
        for (const auto& i : World().Current()->r_instance)
            if (!i->i_marked && i->i_objectindex == object) ++n;
        // Returned as text so the two counts can be joined with a space and compared with a case's
        // "1 1" style string.
        return std::to_string(n);
    }
};

// With applies-to set, an empty target list answers yes; {10, 20} says yes but {10, 2} no, so one
// failing instance decides. With not set, {} and {2, 3} say yes while {10, 2} still says no, so
// not is applied to each instance's answer, not to the combined one.
TEST_F(ActObjectTest, QuestionsWithNotAndAppliesTo) {
    struct Case {
        Act question;
        std::vector<int32_t> xs;
        const char* log;
    } cases[] = {
        // Applied to the target's instances: true only when true for all, true for none.
        {{"action_if_variable", {"x", "5", "2"}, false, 1}, {}, "yes"},
        {{"action_if_variable", {"x", "5", "2"}, false, 1}, {10}, "yes"},
        {{"action_if_variable", {"x", "5", "2"}, false, 1}, {10, 20}, "yes"},
        {{"action_if_variable", {"x", "5", "2"}, false, 1}, {10, 2}, "no"},
        {{"action_if_variable", {"x", "5", "2"}, false, 1, false, true}, {}, "yes"},
        {{"action_if_variable", {"x", "5", "2"}, false, 1, false, true}, {2, 3}, "yes"},
        {{"action_if_variable", {"x", "5", "2"}, false, 1, false, true}, {10, 2}, "no"},
        // Exact comparisons of reals, ordinal ones of strings, none across kinds.
        {{"action_if_variable", {"sqrt(2) * sqrt(2)", "2", "0"}}, {}, "no"},
        {{"action_if_variable", {"sqrt(2) * sqrt(2)", "2", "2"}}, {}, "yes"},
        {{"action_if_variable", {"1 / 4 + 1 / 2", "3 / 4", "0"}}, {}, "yes"},
        {{"action_if_variable", {"1", "2", "1"}}, {}, "yes"},
        {{"action_if_variable", {"\"B\"", "\"a\"", "1"}}, {}, "yes"},
        {{"action_if_variable", {"\"abc\"", "\"abc\"", "7"}}, {}, "yes"},
        {{"action_if_variable", {"1", "\"1\"", "0"}}, {}, "error: Cannot compare arguments. no"},
        {{"action_if_variable", {"1", "\"1\"", "0"}, false, -1, false, true},
         {},
         "error: Cannot compare arguments. yes"},
        {{"action_if_number", {"1", "2", "0"}}, {5, 6}, "yes"},
        {{"action_if_number", {"1", "2", "0"}}, {5}, "no"},
        {{"action_if_number", {"1", "2", "1"}}, {5}, "yes"},
        {{"action_if_number", {"1", "2", "2"}}, {5, 6, 7}, "yes"},
        {{"action_if", {"x > 3"}}, {}, "no"},
        {{"action_if", {"x < 3"}}, {}, "yes"},
        {{"action_if", {"\"text\""}}, {}, "no"},
        {{"action_if_dice", {"1"}}, {}, "yes"},
        {{"action_if_dice", {"0.5"}}, {}, "yes"},
        {{"action_if_dice", {"-3"}}, {}, "yes"},
        // One room only: neither a previous nor a next one.
        {{"action_if_previous_room", {}}, {}, "no"},
        {{"action_if_next_room", {}}, {}, "no"},
        {{"action_if_score", {"0", "0"}}, {}, "yes"},
        {{"action_if_life", {"0", "1"}}, {}, "yes"},
        {{"action_if_health", {"100", "2"}}, {}, "no"},
        {{"action_if_health", {"100", "0"}}, {}, "yes"},
        {{"action_if_sound", {"3"}}, {}, "no"},
        {{"action_if_mouse", {"1"}}, {}, "no"},
        {{"action_if_mouse", {"0"}}, {}, "yes"},
        {{"action_cd_present", {}}, {}, "no"},
        {{"action_cd_playing", {}}, {}, "no"},
        {{"action_if_aligned", {"16", "16"}}, {}, "yes"},
    };
    // Each case rebuilds the whole room through Ask; the failure message names the function, first
    // argument and target count to find the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(Ask(c.question, c.xs), c.log)
            << c.question.function << " " << (c.question.args.empty() ? "" : c.question.args[0]) << " "
            << c.xs.size();
}

TEST_F(ActObjectTest, DiceAnswersWithItsProbability) {
    // A fixed seed makes the yes count, and so the test, repeatable.
    SetRandomSeed(12345);
    int yes = 0;
    const int runs = 4000;
    // The code action follows the question, so global.yes grows only on a yes answer.
    AddActs("asker", {ActionOf({"action_if_dice", {"4"}, false, -1, true}), CodeAction("global.yes += 1")});
    StartRoom({{0}});
    // Created before the first Perform so that += has a variable to add to.
    Eval("global.yes = 0", Nth(0));
    for (int i = 0; i < runs; ++i) Perform();
    // On() returns the value via string(); stoi turns it back into a count.
    yes = std::stoi(On("global.yes"));
    // Random(4000) < 1001: a little over one in four.
    EXPECT_NEAR(double(yes) / runs, 1001.0 / 4000, 0.03);
}

TEST_F(ActObjectTest, LivesAndHealthEventsFireOnCrossingToZero) {
    // Both instances carry these events; the log shows how many instances perform them.
    const std::vector<testing::EventCode> events = {{ev_other, ev_no_more_lives, Say("nolives")},
                                                    {ev_other, ev_no_more_health, Say("nohealth")}};
    struct Case {
        const char* before;
        Act act; // empty function: the assignment in `code` instead
        const char* code;
        const char* log;
    } cases[] = {
        {"lives = 1", {"action_set_life", {"0"}}, "", "nolives"},
        {"lives = 0", {"action_set_life", {"-1"}}, "", ""},
        {"lives = 3", {"action_set_life", {"-3"}, true}, "", "nolives"},
        {"lives = 3", {"action_set_life", {"-2"}, true}, "", ""},
        {"lives = 1", {}, "lives = 0", "nolives"},
        {"lives = 0", {}, "lives = -1", ""},
        {"lives = 1", {}, "lives -= 1", "nolives"},
        {"health = 1", {"action_set_health", {"0"}}, "", "nohealth"},
        {"health = 0", {"action_set_health", {"-1"}}, "", ""},
        {"health = 10", {"action_set_health", {"-10.5"}, true}, "", "nohealth"},
        {"health = 0.5", {}, "health = 0", "nohealth"},
        {"health = -1", {}, "health = -2", ""},
    };
    for (const Case& c : cases) {
        Fresh();
        std::vector<ActionRecord> actions;
        if (!c.act.function.empty())
            actions.push_back(ActionOf(c.act));
        else
            actions.push_back(CodeAction(c.code));
        AddActs("o", actions, events);
        // Two instances of the same object, though only Nth(0) performs the user event.
        StartRoom({{0}, {0}});
        // The starting value is set through code on the first instance; the table's expected logs
        // cover both instances.
        Eval(c.before, Nth(0));
        // Clears the setup's messages so only the lives or health events are compared.
        Log().clear();
        Perform();
        // Every instance performs the event once.
        std::string expected = c.log;
        // The event runs on each of the two instances, so "nolives" is expected as "nolives
        // nolives". Only crossings fire: lives 1 to 0 and health 10 to -0.5 log, while lives 0 to
        // -1, 3 to 1 and health -1 to -2 stay silent.
        if (!expected.empty()) expected += " " + expected;
        EXPECT_EQ(TakeShort(), expected) << c.before << " " << c.act.function << c.code;
    }
}

// Reads back score 10.5 as "10" while health 50 - 20.5 reads "29.50". For captions, show arguments
// 0.6 and 2 read back as 1 and 0.
TEST_F(ActObjectTest, ScoreLivesHealthAndCaptions) {
    struct Case {
        Act act;
        const char* before;
        const char* check;
        const char* expected;
    } cases[] = {
        {{"action_set_score", {"10.5"}}, "score = 3", "score", "10"},
        {{"action_set_score", {"5"}, true}, "score = 3", "score", "8"},
        {{"action_set_life", {"2"}, true}, "lives = 3", "lives", "5"},
        {{"action_set_health", {"-20.5"}, true}, "health = 50", "health", "29.50"},
        {{"action_set_caption", {"1", "\"S \"", "0.6", "\"L \"", "0", "\"H \""}},
         "show_score = 0",
         "string(show_score) + caption_score + string(show_lives) + caption_lives + string(show_health) + "
         "caption_health",
         "1S 1L 0H "},
        {{"action_set_caption", {"2", "\"\"", "1", "\"\"", "1", "\"\""}},
         "",
         "string(show_score) + string(show_lives) + string(show_health)",
         "011"},
    };
    for (const Case& c : cases) {
        Fresh();
        AddActs("o", {ActionOf(c.act)});
        StartRoom({{0}});
        // The second case's before is empty, so nothing is set first.
        Eval(c.before, Nth(0));
        Perform();
        EXPECT_EQ(On(c.check), c.expected) << c.act.function;
        // No errors or messages are expected from any of these actions.
        EXPECT_EQ(TakeShort(), "");
    }
}

// The maker instance stands at 10,20, so relative creation at 5,6 lands at 15,26. Creating object
// 8 at random logs nothing and creates nothing. Changing to object 1 with events logs the destroy
// and create events, without events logs nothing; either way only object 1 is left.
TEST_F(ActObjectTest, CreatingChangingAndDestroying) {
    struct Case {
        std::vector<Act> acts;
        const char* log;
        const char* count; // instances of objects 0 and 1 afterwards
    } cases[] = {
        {{{"action_create_object", {"1", "5", "6"}, true}}, "created 15,26", "1 1"},
        {{{"action_create_object", {"1", "5", "6"}}}, "created 5,6", "1 1"},
        {{{"action_create_object", {"7", "5", "6"}}},
         "error: Creating instance for non-existing object: 7",
         "1 0"},
        // Speed and direction are set before the create event runs.
        {{{"action_create_object_motion", {"1", "0", "0", "3", "90"}}}, "created 0,0 3/90", "1 1"},
        {{{"action_create_object_motion", {"9", "0", "0", "3", "90"}}},
         "error: Creating instance for non-existing object: 9",
         "1 0"},
        {{{"action_create_object_random", {"-1", "1", "40", "-1", "1", "2"}, true}}, "created 11,22", "1 1"},
        {{{"action_create_object_random", {"-1", "8", "40", "-1", "1", "2"}}}, "", "1 0"},
        // Destroyed once, however often asked.
        {{{"action_kill_object", {}}, {"action_kill_object", {}}}, "destroyed", "0 0"},
        {{{"action_change_object", {"1", "1"}}}, "destroyed created 10,20", "0 1"},
        {{{"action_change_object", {"1", "0"}}}, "", "0 1"},
    };
    for (const Case& c : cases) {
        Fresh();
        std::vector<ActionRecord> actions;
        for (const Act& a : c.acts) actions.push_back(ActionOf(a));
        // The maker logs "destroyed" from its destroy event, so a second kill action that logged
        // again would show twice.
        AddActs("maker", actions, {{ev_destroy, 0, Say("destroyed")}});
        // The made object's create event prints its position, and its speed and direction when
        // speed is nonzero. That is how the motion case shows both were set before the event ran.
        AddActs("made", {},
                {{ev_create, 0,
                  "var t; t = 'created ' + string(x) + ',' + string(y); if (speed != 0) t += ' ' + "
                  "string(speed) + "
                  "'/' + string(direction); show_debug_message(t)"}});
        // A single maker instance at 10,20 is the origin for every relative position in the table.
        StartRoom({{0, 10, 20}});
        Log().clear();
        Perform();
        EXPECT_EQ(TakeShort(), c.log) << c.acts[0].function;
        // Both objects are counted so a failed create shows "1 0" and a change shows "0 1".
        EXPECT_EQ(Count(0) + " " + Count(1), c.count) << c.acts[0].function;
    }
}

// The instances an applied action visits are counted before it starts: those it creates are
// not visited again.
TEST_F(ActObjectTest, AppliesToFixesItsCountFirst) {
    // Applied to object 1 with relative creation, each visited target creates a new object-1
    // instance at its own x + 1. Two targets yield two more, 4 in all; visiting the new ones too
    // would have made more.
    AddActs("maker", {ActionOf({"action_create_object", {"1", "1", "0"}, true, 1})});
    AddActs("made", {});
    StartRoom({{0}, {1, 0}, {1, 100}});
    Perform();
    EXPECT_EQ(Count(1), "4");
    // On other: the roles exchange, on nobody: nothing.
    Objects().Clear();
    World().Clear();
    // The hspeed action applies to other, the vspeed one to applies-to value 55; after the event
    // every hspeed and vspeed other than Nth(1)'s hspeed stays 0.
    AddActs("maker", {ActionOf({"action_set_hspeed", {"3"}, false, kOtherSelector}),
                      ActionOf({"action_set_vspeed", {"3"}, false, 55})});
    StartRoom({{0}, {0}});
    // Self is Nth(0) and other Nth(1), so the other selector reaches the second instance only.
    PerformEvent(Nth(0), Nth(1), ev_other, ev_user0);
    EXPECT_EQ(Eval("return string(hspeed) + ' ' + string(vspeed)", Nth(0)), "0 0");
    // Only the other instance moved horizontally; nothing received the vspeed of 3.
    EXPECT_EQ(Eval("return string(hspeed) + ' ' + string(vspeed)", Nth(1)), "3 0");
}

TEST_F(ActObjectTest, ScriptsRunWithTheirArgumentsAndErrorsAreReported) {
    // With the action's arguments 1, 2, 0, 0, 4 after the script index, this prints 1 + 2 + 4 = 7,
    // which is why the log must start with "7 ".
    AddScript("scr_sum", "show_debug_message(string(argument0 + argument1 + argument4)); return 7");
    AddScript("scr_bad", "return undefined_thing + 1");
    // Asserted so that a compile failure stops the test before actions name scripts that do not
    // exist.
    ASSERT_TRUE(CompileScripts());
    AddActs("o", {ActionOf({"action_execute_script", {"0", "1", "2", "0", "0", "4"}}),
                  ActionOf({"action_execute_script", {"1", "0", "0", "0", "0", "0"}}),
                  ActionOf({"action_execute_script", {"9", "0", "0", "0", "0", "0"}})});
    StartRoom({{0}});
    Log().clear();
    Perform();
    const std::string log = TakeShort();
    EXPECT_EQ(log.substr(0, 2), "7 ") << log;
    EXPECT_NE(log.find("undefined_thing"), std::string::npos) << log;
}

TEST_F(ActObjectTest, ParticleSlots) {
    struct Case {
        std::vector<Act> acts;
        const char* log;
        const char* particles;
    } cases[] = {
        {{{"action_partemit_burst", {"0", "0", "10"}}},
         "error: The particle emitter must first be created.",
         "0"},
        {{{"action_partemit_create", {"3", "0", "0", "10", "0", "10"}},
          {"action_partemit_burst", {"4", "0", "10"}}},
         "error: The particle emitter must first be created.",
         "0"},
        {{{"action_parttype_create_old", {"0", "0", "1", "1", "255", "255"}},
          {"action_partemit_create", {"3", "0", "0", "10", "0", "10"}},
          {"action_partemit_burst", {"3", "0", "10"}}},
         "",
         "10"},
        // A destroyed emitter slot made again works.
        {{{"action_parttype_life", {"5", "100", "100"}},
          {"action_partemit_create", {"3", "0", "0", "10", "0", "10"}},
          {"action_partemit_destroy", {"3"}},
          {"action_partemit_burst", {"3", "5", "10"}},
          {"action_partemit_create", {"3", "0", "0", "10", "0", "10"}},
          {"action_partemit_stream", {"3", "5", "4"}},
          {"action_partemit_burst", {"3", "5", "6"}}},
         "error: The particle emitter must first be created.",
         "6"},
        {{{"action_parttype_create_old", {"0", "0", "1", "1", "255", "255"}},
          {"action_partemit_create", {"3", "0", "0", "10", "0", "10"}},
          {"action_partemit_burst", {"3", "0", "10"}},
          {"action_partsyst_clear", {}}},
         "",
         "0"},
        // Slots outside 0..15 are no slots.
        {{{"action_parttype_create_old", {"16", "0", "1", "1", "255", "255"}},
          {"action_partemit_create", {"-1", "0", "0", "10", "0", "10"}},
          {"action_partemit_burst", {"-1", "16", "10"}}},
         "error: The particle emitter must first be created.",
         "0"},
    };
    for (const Case& c : cases) {
        // Fresh also clears particles and action state, so an emitter slot created in one case is
        // gone in the next.
        Fresh();
        std::vector<ActionRecord> actions;
        for (const Act& a : c.acts) actions.push_back(ActionOf(a));
        AddActs("o", actions);
        StartRoom({{0}});
        Log().clear();
        Perform();
        EXPECT_EQ(TakeShort(), c.log) << c.acts.back().function;
        // Before any particle action has run the system is below 0, and the count is taken as "0"
        // without asking the script.
        const int32_t system = action::Particles().system;
        EXPECT_EQ(system >= 0 ? On("part_particles_count(" + std::to_string(system) + ")") : std::string("0"),
                  c.particles)
            << c.acts.back().function;
    }
    // Destroying the system empties every slot.
    Fresh();
    // One emitter created in slot 0 and then the whole system destroyed in the same event.
    AddActs("o", {ActionOf({"action_partemit_create", {"0", "0", "0", "1", "0", "1"}}),
                  ActionOf({"action_partsyst_destroy", {}})});
    StartRoom({{0}});
    Perform();
    EXPECT_EQ(action::Particles().system, -1);
    // Slot 0 returns to -1 along with the system, so a later burst needs the emitter made again.
    EXPECT_EQ(action::Particles().emitters[0], -1);
}

} // namespace
} // namespace kestrin

namespace kestrin {
namespace {

// Reuses ActTest as it stands, with no members of its own.
class ActContractTest : public testing::ActTest {};

// A function action names a script as well as a built-in; the script sees the relative flag
// the action sets, and its answer decides a question. The flag is the action's own setting
// only when the action offers it.
TEST_F(ActContractTest, FunctionActionsCallScriptsWithTheRelativeFlag) {
    // The script logs the relative flag it sees and its argument, and answers the question with
    // argument0 > 1.
    AddScript("scr_rel",
              "show_debug_message('rel ' + string(argument_relative) + ' ' + string(argument0)); return "
              "argument0 > 1");
    ASSERT_TRUE(CompileScripts());
    // Offers and sets relative with argument 2, so the log expects "rel 1 2" and then yes.
    testing::Act offered{"scr_rel", {"2"}, true, -1, true};
    // Sets relative but does not offer it, so the script sees argument_relative 0; argument 1 is
    // not above 1, giving no.
    testing::Act notOffered{"scr_rel", {"1"}, true, -1, true, false, false};
    std::vector<ActionRecord> actions = {testing::ActionOf(offered)};
    for (ActionRecord& a : testing::Actions("Pyes E Pno")) actions.push_back(a);
    actions.push_back(testing::ActionOf(notOffered));
    for (ActionRecord& a : testing::Actions("Pyes E Pno")) actions.push_back(a);
    AddActs("o", actions);
    // A function id at or above kFirstScriptFunction shows the action's name was resolved to the
    // script rather than a built-in.
    ASSERT_GE(Objects().Get(0)->GetEventDirect(ev_other, ev_user0)->e_actions[0].act_functionid,
              kFirstScriptFunction);
    StartRoom({{0}});
    Log().clear();
    Perform();
    // Both questions are answered in order, each followed by its own yes/no actions.
    EXPECT_EQ(TakeShort(), "rel 1 2 yes rel 0 1 no");
}

} // namespace
} // namespace kestrin
