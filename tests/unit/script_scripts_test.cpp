/*
 * Exercises the script runtime end to end through the ScriptTest fixture: scripts are added with
 * AddScript and compiled together, then snippets run through Run or RunCode, and the tests check
 * the printed results, the error text and the state left behind. Each test gets an error window
 * that records every message it is given, so tests can count and compare reported errors. The
 * argument slots, the argument count and the current script name are global runtime state, and
 * several tests check that they come back after calls, errors and faults. Other cases cover the
 * limits of execute_string and execute_file, the stream record of a script, nesting depth, small
 * built-ins and real-to-text formatting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/stream.h"
#include <sys/stat.h>
#include <unistd.h>

#include "script/function_script.h"
#include "script/code_messages.h"
#include "script/compiler.h"
#include "script/registry.h"
#include "script_fixture.h"

using namespace kestrin;
using kestrin::testing::Brief;

namespace {

// Points runtime error reports at the recording window for every test, and detaches it in TearDown
// before the base fixture tears down, so the global pointer never outlives the member window.
class ScriptScripts : public kestrin::testing::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        SetErrorOptions({true, false, false});
        SetErrorWindow(&window);
        window.shown.clear();
    }
    void TearDown() override {
        SetErrorWindow(nullptr);
        ScriptTest::TearDown();
    }

    // Adds the scripts and compiles them all.
    void Scripts(std::initializer_list<std::pair<const char*, const char*>> scripts) {
        for (const auto& [name, text] : scripts) AddScript(name, text);
        // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on.
        // The streamed LastCodeError names the script that failed to compile.
        ASSERT_TRUE(CompileScripts()) << LastCodeError();
    }

    // Records each message instead of showing a dialog. Show appends the text to shown, ignores
    // its flag and always returns false.
    struct Window : ErrorWindow {
        bool Show(std::string_view text, bool) override {
            shown.emplace_back(text);
            return false;
        }
        std::vector<std::string> shown;
    } window;
};

TEST_F(ScriptScripts, ArgumentsAndResults) {
    Scripts({
        {"double", "a = argument0 * 2;"},
        {"info", "return argument_count * 100 + argument2"},
        {"nothing", "exit"},
        {"last_call", "b = 1; double(4)"},
        {"writes", "argument0 = 'changed'; argument5 = 9; return argument0"},
        {"array", "return argument[0] + argument[1]"},
    });
    // double has no return statement, yet yields 6: a script without return gives the value of its
    // last statement, here the assignment.
    EXPECT_EQ(Run("return double(3)"), "6");
    // info(1, 2) sees argument_count 2, and argument2 was not supplied and reads as 0, so 2 * 100
    // + 0 = 200.
    EXPECT_EQ(Run("return info(1, 2)"), "200");
    // A script that ends with exit and gives no value yields 0.
    EXPECT_EQ(Run("return nothing()"), "0");
    // The rule holds through a nested call: the last statement of last_call is double(4), so it
    // yields 8.
    EXPECT_EQ(Run("return last_call()"), "8");
    // The caller sees its own arguments again after a call.
    EXPECT_EQ(Run("return writes('x') + ':' + writes('y')"), "\"changed:changed\"");
    EXPECT_EQ(Run("return array(4, 5)"), "9");
    // The left operand is read before the right one runs, even when it writes the argument.
    Scripts({{"left_first", "return argument0 + variable_local_set('argument0', 5) + argument0"}});
    // 1 + 0 + 5 = 6: the first argument0 is read as 1 before variable_local_set stores 5, the call
    // itself adds 0, and the last read sees 5.
    EXPECT_EQ(Run("return left_first(1)"), "6");
    // After the outermost run the global argument state is empty again: no count, no script name
    // and a zero first slot.
    EXPECT_EQ(ArgumentCount(), 0);
    EXPECT_EQ(CurrentScriptName(), "<unknown>");
    EXPECT_EQ(ArgumentSlots()[0].val(), 0.0);
}

TEST_F(ScriptScripts, ArgumentCountAndNamesInsideCalls) {
    // test_state reports the current script name, the argument count and whether argument slot 1
    // holds a string or a real.
    RegisterFunction(
        "test_state",
        [](CScriptInstance*, CScriptInstance*, int32_t, const RValue*, RValue& result) {
            result.SetString(std::string(CurrentScriptName()) + "/" + std::to_string(ArgumentCount()) + "/" +
                             std::string(ArgumentSlots()[1].IsString() ? "s" : "r"));
        },
        0);
    Scripts({{"outer", "return inner(1, 'two', 3) + ' ' + test_state()"}, {"inner", "return test_state()"}});
    // inner gets 3 arguments, the second being 'two', so it reports inner/3/s. Back in outer, its
    // name, its count of 1 and its real slot 1 are restored, giving outer/1/r.
    EXPECT_EQ(Run("return outer(1)"), "\"inner/3/s outer/1/r\"");
    // Outside any script the name is <unknown> and the count is 0.
    EXPECT_EQ(Run("return test_state()"), "\"<unknown>/0/r\"");
}

TEST_F(ScriptScripts, ArgumentCountCheck) {
    Scripts({{"two", "return argument1"}, {"some", "return argument[0] + argument2"}, {"none", "return 1"}});
    // With checking off, two(5) runs and the missing argument1 reads as 0.
    SetCheckScriptArguments(false);
    EXPECT_EQ(Run("return two(5)"), "0");

    // With checking on, the highest numbered argument a script names sets its required count
    // (argument1 means 2), and a call with another count fails.
    SetCheckScriptArguments(true);
    CCode code("return two(5)", false);
    ASSERT_TRUE(code.Compile());
    RValue result;
    EXPECT_FALSE(RunCode(self, self, code, result));
    EXPECT_EQ(
        LastCodeError(),
        "Illegal argument count calling script \"two\".\rScript requires 2 arguments, 1 have been supplied.");
    EXPECT_EQ(Run("return two(5, 6)"), "6");
    EXPECT_EQ(Run("return none()"), "1");
    // none names no argument, so even one extra argument is refused.
    CCode extra("return none(1)", false);
    ASSERT_TRUE(extra.Compile());
    EXPECT_FALSE(RunCode(self, self, extra, result));

    // some also uses argument[], which turns the requirement from argument2 into a minimum of 3.
    // Two arguments fail, while four pass and give 1 + 3 = 4.
    CCode few("return some(1, 2)", false);
    ASSERT_TRUE(few.Compile());
    EXPECT_FALSE(RunCode(self, self, few, result));
    EXPECT_EQ(LastCodeError(), "Illegal argument count calling script \"some\".\rScript requires at least 3 "
                               "arguments, 2 have been supplied.");
    EXPECT_EQ(Run("return some(1, 2, 3, 4)"), "4");

    // argument[i] beyond the count is refused with its own message.
    Scripts({{"peek", "return argument[3] + argument0"}});
    // argument[3] is 4 and argument0 is 1, so the sum is 5.
    EXPECT_EQ(Run("return peek(1, 2, 3, 4)"), "5");
    window.shown.clear();
    // peek(1) meets the minimum of 1 set by argument0, so the call is made, and the failure comes
    // from argument[3] lying past the supplied count.
    CCode beyond("return peek(1)", false);
    ASSERT_TRUE(beyond.Compile());
    EXPECT_FALSE(RunCode(self, self, beyond, result));
    // The window gets the specific array message, while LastCodeError keeps the general
    // unknown-variable text.
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0],
              "Illegal array index in script \"peek\".\rtrying to access argument[3], but only 1 "
              "arguments have been supplied.");
    EXPECT_NE(LastCodeError().find("Unknown variable argument or array index out of bounds"),
              std::string::npos);
    // The option is global, so it is switched off again for later tests.
    SetCheckScriptArguments(false);
}

TEST_F(ScriptScripts, ErrorChains) {
    Scripts({{"outer", "a = 1;\r\nreturn inner() + 1"}, {"inner", "return 1 + nothing"}});
    CCode code("b = outer()", false);
    ASSERT_TRUE(code.Compile());
    RValue result;
    EXPECT_FALSE(RunCode(self, self, code, result));
    // Each script frame adds an "In script name:" line, outermost first. Line and caret refer to
    // inner's own text, and position 12 counts from 1 to the n of nothing.
    EXPECT_EQ(LastCodeError(), "In script outer:\rIn script inner:\rError in code at line 1:\r   return 1 + "
                               "nothing\r             ^\rat position 12: Unknown variable nothing");
    RValue value;
    // Calling the script directly fails too and leaves the string ERROR as the value.
    EXPECT_FALSE(CallScript(FindScript("outer"), self, self, value, true, nullptr, 0));
    EXPECT_EQ(value.str(), "ERROR");
    // An index with no script behind it also fails.
    EXPECT_FALSE(CallScript(99, self, self, value, true, nullptr, 0));
}

TEST_F(ScriptScripts, CompileScripts) {
    AddScript("good", "a = 1");
    // The empty slot takes index 1, so bad sits at index 2 and ScriptName(1) is <undefined>.
    AddEmptyScriptSlot();
    AddScript("bad", "a = ");
    AddScript("worse", "b = ");
    // worse also fails to compile, but only the first failure, bad, is shown, and the game is then
    // set to abort.
    EXPECT_FALSE(CompileScripts());
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], "COMPILATION ERROR in Script: bad\rError in code at line 1:\r   a = \r"
                               "     ^\rat position 4: Unexpected symbol in expression.");
    EXPECT_TRUE(GameAborting());
    EXPECT_EQ(FindScript("bad"), 2);
    // An empty name matches no script and gives -1.
    EXPECT_EQ(FindScript(""), -1);
    EXPECT_EQ(ScriptName(1), "<undefined>");
    EXPECT_EQ(ScriptName(-5), "<undefined>");
    EXPECT_EQ(ScriptName(0), "good");
}

TEST_F(ScriptScripts, ScriptRecord) {
    CScript script;
    script.s_text = "return 1";
    CStream out;
    script.SaveToStream(out);
    CStream in(out.Bytes());
    CScript loaded;
    ASSERT_TRUE(loaded.LoadFromStream(in));
    EXPECT_EQ(loaded.s_text, "return 1");

    CStream wrong;
    // A record whose leading integer the loader does not accept is refused with false.
    wrong.WriteInteger(799);
    wrong.WriteString("x");
    CStream wrongIn(wrong.Bytes());
    EXPECT_FALSE(loaded.LoadFromStream(wrongIn));

    // A short hand-built byte record makes loading throw RunnerFault instead of returning false.
    CStream cut(std::vector<uint8_t>{0x20, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_THROW((void)loaded.LoadFromStream(cut), RunnerFault);
}

TEST_F(ScriptScripts, ExecuteString) {
    // Extra arguments become the executed code's argument0 onwards, so 41 + 1.
    EXPECT_EQ(Run("return execute_string('return argument0 + 1', 41)"), "42");
    // As with scripts, code without return yields the value of its last statement.
    EXPECT_EQ(Run("return execute_string('a = 5')"), "5");
    EXPECT_EQ(Run("return execute_string()"), "0");
    Scripts({{"count", "return execute_string('return argument_count') + argument0"}});
    // Given no arguments of its own, the executed code reads the surrounding script's
    // argument_count of 2, so 2 + 10 = 12.
    EXPECT_EQ(Run("return count(10, 20)"), "12");

    // A compile error is reported and the code goes on.
    EXPECT_EQ(Run("a = execute_string('x = '); return a + 1"), "1");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0],
              "COMPILATION ERROR in string to be executed\rError in code at line 1:\r   x = \r"
              "     ^\rat position 4: Unexpected symbol in expression.");
    // A run error too.
    EXPECT_EQ(Run("execute_string('y = nothing'); return 3"), "3");
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_NE(window.shown[1].find("Unknown variable nothing"), std::string::npos);
    // The arguments of the code around are back afterwards.
    Scripts({{"keep", "execute_string('argument0 = 7', 1); return argument0"}});
    // The executed code wrote 7 to its own argument0, but keep still reads its own 3.
    EXPECT_EQ(Run("return keep(3)"), "3");
}

TEST_F(ScriptScripts, ExecuteFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrin_execute_file";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "code.txt").string();
    {
        std::ofstream out(file, std::ios::binary);
        // CRLF and LF line endings are mixed in one file, and it still compiles and returns 40 +
        // 2.
        out << "a = argument0;\r\nb = 2;\nreturn a + b";
    }
    EXPECT_EQ(Run("return execute_file('" + file + "', 40)"), "42");
    // A missing file yields 0 and shows exactly one message.
    EXPECT_EQ(Run("return execute_file('" + (dir / "missing.txt").string() + "')"), "0");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], "Trying to execute non-existing file.");
    {
        std::ofstream out(file, std::ios::binary);
        out << "a = 1;\nb = ;";
    }
    EXPECT_EQ(Run("execute_file('" + file + "'); return 1"), "1");
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(window.shown[1],
              "COMPILATION ERROR in file to be executed\rError in code at line 2:\r   b = ;\r"
              "      ^\rat position 5: Unexpected symbol in expression.");
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptScripts, ExecuteOnlyReadsRegularFilesAndBoundsTheCode) {
    // The process id in the directory name keeps concurrent test runs apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrin_execute_hostile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A FIFO without a writer would block the game forever, /dev/zero never end.
    const std::string fifo = (dir / "fifo").string();
    // mkfifo returns 0 on success; the FIFO is then opened by nothing else.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir / "huge.txt").string();
    std::ofstream(huge) << "x = 1;";
    std::filesystem::resize_file(huge, kMaxCodeBytes + 1); // sparse: nothing is written
    const std::string tooLong = std::string(CodeText(CodeMessage::CodeTooLong));
    struct Case {
        std::string code;
        std::string heading; // the start of the one reported message
    };
    // FIFOs, device files and directories are all reported as non-existing files. A file or string
    // one byte over kMaxCodeBytes is reported as a compile error.
    const Case cases[] = {
        {"execute_file('" + fifo + "')", "Trying to execute non-existing file."},
        {"execute_file('/dev/zero')", "Trying to execute non-existing file."},
        {"execute_file('" + dir.string() + "')", "Trying to execute non-existing file."},
        {"execute_file('" + huge + "')",
         "COMPILATION ERROR in file to be executed\rError in code at line 1:"},
        {"execute_string(string_repeat(' ', " + std::to_string(kMaxCodeBytes + 1) + "))",
         "COMPILATION ERROR in string to be executed\rError in code at line 1:"},
    };
    for (const Case& c : cases) {
        window.shown.clear();
        EXPECT_EQ(Run(c.code + "; return 1"), "1") << c.code;
        ASSERT_EQ(window.shown.size(), 1u) << c.code;
        EXPECT_EQ(window.shown[0].substr(0, c.heading.size()), c.heading) << c.code;
        // Only the compile-error headings start with C, and those messages must end with the
        // code-too-long text.
        if (c.heading[0] == 'C') {
            EXPECT_TRUE(window.shown[0].ends_with(tooLong)) << window.shown[0].substr(0, 200);
        }
        // The message stays short even though the code exceeds kMaxCodeBytes.
        EXPECT_LT(window.shown[0].size(), 400u) << "the message quotes only the start of the code";
    }
    // At the limit the code still compiles.
    EXPECT_EQ(Run("return execute_string('return 5;' + string_repeat(' ', " +
                  std::to_string(kMaxCodeBytes - 9) + "))"),
              "5");
    // The temporary directory and the FIFO are removed.
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptScripts, ScriptExecute) {
    Scripts({{"add", "return argument0 + argument1"}, {"fails", "return nothing"}});
    // The first argument is the script's index, so add gets 2 and 3.
    EXPECT_EQ(Run("return script_execute(add, 2, 3)"), "5");
    // 7 is no script, so the call yields 0 and shows one message.
    EXPECT_EQ(Run("return script_execute(7, 2, 3)"), "0");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], "Trying to execute non-existing script.");
    // A failing script yields the string ERROR, so adding '!' gives ERROR!.
    EXPECT_EQ(Run("a = script_execute(fails); return a + '!'"), "\"ERROR!\"");
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(Brief(window.shown[1].substr(window.shown[1].find('\r') + 1)), "1:8: Unknown variable nothing");
    EXPECT_EQ(window.shown[1].substr(0, 16), "In script fails:");
    // Fifteen arguments after the index at most reach the script.
    EXPECT_EQ(Run("return script_execute(add, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)"), "3");

    // Only add exists, so 1 + 0 + 0 = 1.
    EXPECT_EQ(Run("return script_exists(add) + script_exists(5) + script_exists(-1)"), "1");
    // An index with no script gives <undefined>.
    EXPECT_EQ(Run("return script_get_name(fails) + script_name(9)"), "\"fails<undefined>\"");
    EXPECT_EQ(Run("return script_get_text(add)"), "\"return argument0 + argument1\"");
}

TEST_F(ScriptScripts, DeepRecursionFailsInsteadOfOverflowing) {
    Scripts({{"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)"},
             {"forever", "return forever(argument0 + 1)"}});
    // Legitimate recursion that stays within the depth limit still runs: fib(15) is 610.
    EXPECT_EQ(Run("return fib(15)"), "610");
    CCode code("return forever(0)", false);
    ASSERT_TRUE(code.Compile());
    RValue result;
    // forever never stops calling itself, and the runtime stops it at a nesting bound with an
    // error instead of running out of native stack.
    EXPECT_FALSE(RunCode(self, self, code, result));
    EXPECT_NE(LastCodeError().find("Script calls are nested too deeply."), std::string::npos);
    // The error chain starts at the outermost frame, like the chains above.
    EXPECT_EQ(LastCodeError().substr(0, 18), "In script forever:");
    // After the failure, scripts run normally again.
    EXPECT_EQ(Run("return fib(10)"), "55");
}

TEST_F(ScriptScripts, ArgumentStateSurvivesFaults) {
    // a is about 1e40, and twenty factors of it go past the largest double, so running boom throws
    // a fault while two script frames hold arguments.
    Scripts(
        {{"boom", "a = 99999999999999999999 * 99999999999999999999; b = a * a * a * a * a * a * a * a * a "
                  "* a * a * a * a * a * a * a * a * a * a * a; return 1"},
         {"outer", "return boom(argument0, 2)"}});
    CCode code("return outer(5)", false);
    ASSERT_TRUE(code.Compile());
    RValue result;
    // The fault leaves RunCode as an exception, not as a false result.
    EXPECT_THROW((void)RunCode(self, self, code, result), RunnerFault);
    // Even so, the argument count, the script name and all kMaxArguments slots are reset.
    EXPECT_EQ(ArgumentCount(), 0);
    EXPECT_EQ(CurrentScriptName(), "<unknown>");
    for (int i = 0; i < kMaxArguments; ++i) EXPECT_EQ(ArgumentSlots()[i].val(), 0.0);
    EXPECT_EQ(Run("return execute_string('return argument0', 6)"), "6");
}

TEST_F(ScriptScripts, SmallBuiltins) {
    EXPECT_EQ(Run("show_debug_message('hello'); show_debug_message(1/3); show_debug_message(7); return 0"),
              "0");
    // Whole reals print without decimals and others with two, so 1/3 prints as 0.33 and 7 as 7.
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"hello", "0.33", "7"}));
    // Run reports a failed run as line:position and message. Adding the real from
    // clipboard_has_text to the string from clipboard_get_text fails at position 31, the start of
    // the right operand.
    EXPECT_EQ(Run("return clipboard_has_text() + clipboard_get_text()"),
              "1:31: Wrong type of arguments to +.");

    struct MemoryClipboard : Clipboard {
        bool HasText() override { return !text.empty(); }
        std::string GetText() override { return text; }
        void SetText(std::string_view t) override { text = t; }
        std::string text;
    } clipboard;
    SetClipboard(&clipboard);
    // A name that is neither a function nor a script fails, and the error gives its position.
    EXPECT_EQ(Run("clipboard_set_text('copy'); return string_of_real(clipboard_has_text())"),
              "1:36: Unknown function or script: string_of_real");
    EXPECT_EQ(Run("clipboard_set_text('copy'); return clipboard_get_text()"), "\"copy\"");
    EXPECT_EQ(Run("return clipboard_has_text()"), "1");
    SetClipboard(nullptr);
    // With no game window set, window_handle yields 0.
    EXPECT_EQ(Run("return window_handle()"), "0");
    // The platform's handle as an unsigned number, beyond 32 bits too.
    SetGameWindowHandle(0x1'0000'0005ull);
    // 2^32 + 5 = 4294967301, so no high bits are dropped.
    EXPECT_EQ(Run("return window_handle()"), "4294967301");
    SetGameWindowHandle(0);

    // The application title reaches the platform; a real argument changes nothing.
    static std::string shown;
    SetApplicationTitleSink([](const std::string& title) { shown = title; });
    // The real argument is ignored, so the title stays Quest.
    EXPECT_EQ(Run("set_application_title('Quest'); set_application_title(3); return 0"), "0");
    EXPECT_EQ(shown, "Quest");
    EXPECT_EQ(ApplicationTitle(), "Quest");
    // The sink is global, so it is cleared for later tests.
    SetApplicationTitleSink(nullptr);
}

TEST_F(ScriptScripts, RealText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3, "3"},        {-12, "-12"},        {1.0 / 3, "0.33"},
        {2.5, "2.50"},   {-0.5, "-0.50"},     {1e15, "1000000000000000"},
        {0.125, "0.13"}, {2.675, "2.68"},     {12345678901.5, "1.234567890E+10"},
        {NAN, "ERROR"},  {INFINITY, "ERROR"}, {1e30, "ERROR"},
    };
    // Whole values print as integers even at 1e15, and others get two decimals: 0.125 and 2.675
    // both round up, although the double for 2.675 lies just below it. 12345678901.5 switches to
    // exponent form, and NaN, infinity and 1e30 print ERROR.
    for (const auto& c : cases) EXPECT_EQ(RealText(c.value), c.text) << c.value;
}

} // namespace
