#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/run_error.h"
#include "script_fixture.h"

using namespace kestrin;

namespace {

class ScriptErrors : public kestrin::testing::ScriptTest {
protected:
    // The base SetUp clears the error hooks, so it has to run first; installing this test's window
    // and hooks before it would leave them wiped.
    void SetUp() override {
        ScriptTest::SetUp();
        SetErrorWindow(&window);
        ErrorHooks hooks;
        hooks.trace = [this](std::string_view line) { trace.emplace_back(line); };
        hooks.abort_game = [this] { ++aborts; };
        hooks.clear_input = [this] { ++inputClears; };
        // Only index 3 has a name, so an event of object 3 reads obj_a and any other object falls
        // back to <undefined>, as the Headings and EventNames cases expect.
        hooks.object_name = [](int32_t index, std::string& name) {
            if (index != 3) return false;
            name = "obj_a";
            return true;
        };
        hooks.timeline_name = [](int32_t index, std::string& name) {
            if (index != 1) return false;
            name = "tl_intro";
            return true;
        };
        hooks.trigger_name = [](int32_t index, std::string& name) {
            if (index != 0) return false;
            name = "trg_door";
            return true;
        };
        SetErrorHooks(hooks);
    }
    // The window is a member of this fixture, so it is detached here; otherwise the pointer would
    // outlive the fixture.
    void TearDown() override {
        SetErrorWindow(nullptr);
        SetErrorHooks({});
        ScriptTest::TearDown();
    }

    // Records every text it is given and whether Ignore was offered, and answers with answerAbort,
    // where true means Abort and the default false means Ignore.
    struct Window : ErrorWindow {
        bool Show(std::string_view text, bool allowIgnore) override {
            shown.emplace_back(text);
            ignoreOffered.push_back(allowIgnore);
            return answerAbort;
        }
        std::vector<std::string> shown;
        std::vector<bool> ignoreOffered;
        bool answerAbort = false;
    } window;
    std::vector<std::string> trace;
    int aborts = 0;
    int inputClears = 0;
};

TEST_F(ScriptErrors, Headings) {
    // The context reads active, event type, event number, object index and action index: Step
    // event 0 of object 3 at action index 1 is shown as action number 2.
    CurrentEvent() = {true, 3, 0, 3, 1};
    // The normal Step event's name starts with a space, which gives the double space after "of".
    EXPECT_EQ(RunErrorText("msg", false),
              "ERROR in\r\naction number 2\r\nof  Step Event\r\nfor object obj_a:\r\n\r\nmsg");
    EXPECT_EQ(RunErrorText("msg", true),
              "FATAL ERROR in\r\naction number 2\r\nof  Step Event\r\nfor object obj_a:\r\n\r\nmsg");
    CurrentEvent() = {true, 8, 0, 12, 0};
    EXPECT_EQ(RunErrorText("m", false),
              "ERROR in\r\naction number 1\r\nof Draw Event\r\nfor object <undefined>:\r\n\r\nm");
    // For a time line, the event number is printed as the time step and the object index names the
    // time line: step 40 of tl_intro, action index 2 shown as 3.
    CurrentEvent() = {true, kTimeLineEventType, 40, 1, 2};
    EXPECT_EQ(RunErrorText("m", false),
              "ERROR in\r\naction number 3\r\nat time step 40\r\nof time line tl_intro:\r\n\r\nm");
    {
        // The scope swaps in the Create event for the block and puts the time line context back on
        // leaving, as the check after the block shows.
        EventScope scope({true, 0, 0, 3, 0});
        // The first 44 characters are exactly the three heading lines, each ending in CR LF.
        EXPECT_EQ(RunErrorText("m", false).substr(0, 44),
                  "ERROR in\r\naction number 1\r\nof Create Event\r\n");
    }
    EXPECT_EQ(CurrentEvent().type, kTimeLineEventType);
    // An inactive default context gives no heading at all, only the message.
    CurrentEvent() = EventContext();
    EXPECT_EQ(RunErrorText("m", false), "m");
}

// The event number means something different for each type: alarm index, step kind (0 normal, 1
// begin, 2 end), collided object, key code, mouse or joystick input, other event, or trigger
// index; numbers outside each table name <unknown>.
TEST_F(ScriptErrors, EventNames) {
    const struct {
        int32_t type, number;
        const char* name;
    } cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 0, " Step Event"},
        {3, 1, "Begin Step Event"},
        {3, 2, "End Step Event"},
        {3, 7, "<unknown> Step Event"},
        {4, 3, "Collision Event with object obj_a"},
        {4, 9, "Collision Event with object <undefined>"},
        {5, 37, "Keyboard Event for <Left> Key"},
        {5, 53, "Keyboard Event for 5-key Key"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 100, "Keyboard Event for Keypad 4 Key"},
        {5, 106, "Keyboard Event for Keypad * Key"},
        {5, 123, "Keyboard Event for F12 Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {9, 1, "Key Press Event for <any key> Key"},
        {10, 0, "Key Release Event for <no key> Key"},
        {6, 0, "Mouse Event for Left Button"},
        {6, 11, "Mouse Event for Mouse Leave"},
        {6, 19, "Mouse Event for Joystick 1 Down"},
        {6, 21, "Mouse Event for Joystick 1 Button 1"},
        {6, 43, "Mouse Event for Joystick 2 Button 8"},
        {6, 31, "Mouse Event for Joystick 2 Left"},
        {6, 58, "Mouse Event for Glob Middle Released"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 12, "Mouse Event for <unknown>"},
        {6, 20, "Mouse Event for <unknown>"},
        {7, 0, "Other Event: Outside Room"},
        {7, 1, "Other Event: Intersect Boundary"},
        {7, 9, "Other Event: No More Health"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 30, "Other Event: Close Button"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 50, "Other Event: Boundary View 0"},
        {7, 26, "Other Event: <unknown>"},
        {8, 0, "Draw Event"},
        {11, 0, "Trigger Event: trg_door"},
        {11, 4, "Trigger Event: <Deleted>"},
        {12, 0, "<Unknown Event>"},
        {-1, 0, "<Unknown Event>"},
    };
    // The type and number are streamed so a failing row can be told apart.
    for (const auto& c : cases) EXPECT_EQ(EventName(c.type, c.number), c.name) << c.type << "," << c.number;
}

TEST_F(ScriptErrors, ReportErrorPath) {
    // Display and log off: only the trace and the error variables.
    SetErrorOptions({false, false, false});
    // With display and logging off, the report still reaches the trace and sets error_last and
    // error_occurred.
    ReportError("quiet", false);
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(trace, std::vector<std::string>{"quiet"});
    // An unknown function gives a compile error in the brief "line:column: message" form of the
    // fixture's Run.
    EXPECT_EQ(Run("return string_last()"), "1:8: Unknown function or script: string_last");
    EXPECT_EQ(Run("return error_last"), "\"quiet\"");
    EXPECT_EQ(Run("return error_occurred"), "1");
    // The error variables can be written by scripts, and ErrorLast reads the value a script
    // stored.
    EXPECT_EQ(Run("error_occurred = 0; error_last = 'x'; return error_occurred"), "0");
    EXPECT_EQ(ErrorLast(), "x");
    EXPECT_EQ(aborts, 0);
    // The input-clear hook has run once, for the one report so far, even with nothing displayed.
    EXPECT_EQ(inputClears, 1);

    // Displayed: Ignore goes on, Abort (or closing the window) ends the game.
    SetErrorOptions({true, false, false});
    ReportError("shown", false);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_TRUE(window.ignoreOffered[0]);
    EXPECT_EQ(aborts, 0);
    // A window answer of Abort calls the abort hook once and puts the game into its aborting
    // state.
    window.answerAbort = true;
    ReportError("aborted", false);
    EXPECT_EQ(aborts, 1);
    EXPECT_TRUE(GameAborting());
    // While aborting, reports reach only the trace.
    ReportError("after", false);
    EXPECT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(trace.back(), "after");
    EXPECT_EQ(ErrorLast(), "aborted");
}

TEST_F(ScriptErrors, FatalAndAbortOnAll) {
    SetErrorOptions({true, false, false});
    // A fatal error offers no Ignore and calls the abort hook even though the window answers
    // Ignore.
    ReportError("fatal one", true);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_FALSE(window.ignoreOffered[0]);
    EXPECT_EQ(aborts, 1);

    // Clears the aborting state so the next report reaches the window again.
    ResetErrorState();
    SetErrorOptions({true, false, true});
    // With the third option on, an ordinary error is treated like a fatal one: no Ignore, and the
    // game aborts.
    ReportError("any error", false);
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_FALSE(window.ignoreOffered[1]);
    EXPECT_EQ(aborts, 2);
}

TEST_F(ScriptErrors, PreparedAnswersStandForTheWindow) {
    SetErrorOptions({true, false, false});
    std::vector<ErrorChoice> prepared;
    ErrorHooks hooks;
    hooks.abort_game = [this] { ++aborts; };
    // Each report takes the front answer; once the list is empty the hook returns nothing and the
    // window is asked.
    hooks.prepared_answer = [&]() -> std::optional<ErrorChoice> {
        if (prepared.empty()) return std::nullopt;
        const ErrorChoice c = prepared.front();
        prepared.erase(prepared.begin());
        return c;
    };
    SetErrorHooks(hooks);
    ::testing::internal::CaptureStderr();
    prepared = {ErrorChoice::Ignore, ErrorChoice::Ignore};
    ReportError("ignored", false);
    EXPECT_EQ(aborts, 0);
    // Ignore is not offered for a fatal error: it ends the game whatever the answer.
    ReportError("fatal", true);
    EXPECT_EQ(aborts, 1);
    ResetErrorState();
    prepared = {ErrorChoice::Abort};
    ReportError("aborted", false);
    EXPECT_EQ(aborts, 2);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(printed, "ignored\nfatal\naborted\n");
    // Without a prepared answer the window asks.
    ResetErrorState();
    ReportError("asked", false);
    EXPECT_EQ(window.shown, std::vector<std::string>{"asked"});
}

TEST(ScriptErrorMemo, EachMessageUnderARule) {
    // Each message in the memo is preceded by a line of 43 underscores.
    const std::string rule(43, '_');
    struct Case {
        std::vector<std::string> messages;
        std::string memo;
    } cases[] = {
        {{"one"}, "\n" + rule + "\none"},
        // Lines break at carriage returns; line feeds are dropped wherever they are.
        {{"ERROR in\r\naction number 1\r\n\r\nmsg"}, "\n" + rule + "\nERROR in\naction number 1\n\nmsg"},
        {{"a\nb\rc"}, "\n" + rule + "\nab\nc"},
        {{"first", "second"}, "\n" + rule + "\nfirst\n\n" + rule + "\nsecond"},
        {{""}, "\n" + rule + "\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> memo;
        for (const std::string& m : c.messages) AppendToErrorMemo(memo, m);
        EXPECT_EQ(ErrorMemoText(memo), c.memo) << c.messages[0];
    }
}

TEST_F(ScriptErrors, RunErrorsOfBuiltinsTakeThePath) {
    SetErrorOptions({true, false, false});
    // Other event number 10 is named User Defined 0, just as 25 is named User Defined 15 in
    // EventNames.
    CurrentEvent() = {true, 7, 10, 3, 0};
    ReportRunError("Trying to do something.", false);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], "ERROR in\r\naction number 1\r\nof Other Event: User Defined 0\r\nfor object "
                               "obj_a:\r\n\r\nTrying to do something.");
    // A failed reported run shows the line-and-position message under the heading.
    CCode code("a = nothing", false);
    ASSERT_TRUE(code.Compile());
    RValue result;
    EXPECT_FALSE(RunCodeReported(self, self, code, result));
    ASSERT_EQ(window.shown.size(), 2u);
    // The code error is placed under the event heading, with its line text after a CR.
    EXPECT_NE(window.shown[1].find("for object obj_a:\r\n\r\nError in code at line 1:\r   a = nothing\r"),
              std::string::npos);
}

TEST_F(ScriptErrors, LogFile) {
    const auto saved = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / "kestrin_error_log";
    std::filesystem::create_directories(dir);
    // The log is written to game_errors.log in the current directory, so the test switches to a
    // temporary one.
    std::filesystem::current_path(dir);
    {
        std::ofstream old("game_errors.log");
        old << "from an earlier run\n";
    }
    SetErrorOptions({false, true, false});
    ReportError("first\rsecond line", false);
    ReportError("next", false);
    std::ifstream in("game_errors.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The older content is gone. In each message CR becomes LF, and every entry ends with three
    // line breaks.
    EXPECT_EQ(text.str(), "first\nsecond line\n\n\nnext\n\n\n");
    // The working directory is restored before the directory is removed, so the process is not
    // left inside a deleted path.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptErrors, FaultHandler) {
    SetErrorOptions({true, false, false});
    // A runner fault goes to the trace with an "Unhandled Exception - " prefix and a stack
    // heading, while the window shows only the bare message.
    HandleRunnerFault(RunnerFault("Floating point overflow"));
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0], "Unhandled Exception - Floating point overflow");
    EXPECT_EQ(trace[1], "Stack Trace");
#if defined(__GLIBC__)
    // Then the frames, each with its address.
    ASSERT_GT(trace.size(), 2u);
    // With glibc, each frame line after the heading carries an address in "[0x" form.
    for (size_t i = 2; i < trace.size(); ++i) EXPECT_NE(trace[i].find("[0x"), std::string::npos) << trace[i];
#endif
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], "Floating point overflow");
    // The window answered Ignore, so the fault does not end the game.
    EXPECT_EQ(aborts, 0);
}

} // namespace
