/*
 * Tests the code check of a project. Files are written to a temporary folder and loaded as a
 * project, then every piece of code in it is parsed. Errors come back as lines naming the file,
 * the field path, and the line and column. Code kept in its own file is named by that file; code
 * held inline is named by its JSON file and field. The fixture calls ComposeGame before each test.
 * Later tests cover action mistakes with the closest known names, and how lines and columns are
 * counted.
 */
#include <gtest/gtest.h>

#include <map>

#include "game/compose.h"
#include "project_fixture.h"
#include "script/constants.h"
#include "script/scripts.h"
#include "tools/project.h"
#include "tools/project_check.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteTextFile;

class ProjectCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ComposeGame(); }

    // The check's lines for a project of these files, or the load error as the only line.
    static std::vector<std::string> Check(const std::map<std::string, std::string>& files) {
        TempFolder dir;
        for (const auto& [name, text] : files) WriteTextFile(dir / name, text);
        GameData game;
        std::string error;
        // A failed load becomes the only line, marked "load: ", so a test sees it rather than an
        // empty list.
        if (!LoadProject(dir.Path(), game, error)) return {"load: " + error};
        // Only errors are returned here; warnings are dropped.
        return CheckProjectCode(dir.Path(), game).errors;
    }
};

// BAD and the trigger t_inline hold broken code, and the second trigger slot is empty. The
// condition of t_file is read from a file, and TWICE builds on LIVES.
const char* const kManifest = R"({
  "constants": [{"name": "LIVES", "value": "3"}, {"name": "BAD", "value": "2 +"}, {"name": "TWICE", "value": "LIVES * 2"}],
  "triggers": [{"name": "t_inline", "condition": "return x >"}, null,
               {"name": "t_file", "condition": {"file": "t_file.txt"}}, {"name": "t_ok", "condition": "return LIVES > 2"}],
  "resources": {"scripts": ["scr_file", "scr_inline", "scr_ok"], "objects": ["obj_coin"],
                "timelines": ["tl_wave"], "rooms": ["room_start"]}
})";

// One project with an error in every kind of code: all of them are reported, in order.
TEST_F(ProjectCheckTest, ReportsEveryErrorWithItsFileLineAndColumn) {
    std::vector<std::string> lines = Check({
        {"game.json", kManifest},
        {"scripts/scr_file.json", R"({"code": {"file": "scripts/scr_file.txt"}})"},
        {"scripts/scr_file.txt", "a = 1;\r\nb = ;\n"},
        {"scripts/scr_inline.json", R"({"code": "x = (1"})"},
        {"scripts/scr_ok.json", R"({"code": "return LIVES + TWICE + scr_file();"})"},
        {"objects/obj_coin.json", R"({"events": [
            {"type": "create", "actions": [
              {"kind": "code", "arguments": [{"file": "objects/obj_coin.create_0.action0.txt"}]},
              {"kind": "code", "arguments": ["if x {"]},
              {"kind": "variable", "arguments": ["hp", "3 +"]},
              {"kind": "variable", "arguments": ["1hp", "3"]},
              {"execute": "function", "function": "scr_ok", "argument_kinds": [0, 1], "arguments": ["(2", "(text"]}
            ]},
            {"type": "step", "actions": [{"execute": "code", "code": "y = ]"}]}
          ]})"},
        {"objects/obj_coin.create_0.action0.txt", "// \xC3\xA9t\xC3\xA9\n  no_such_function(1);"},
        {"timelines/tl_wave.json",
         R"({"moments": [{"step": 5, "actions": [{"kind": "code", "arguments": ["hspeed = * 2"]}]}]})"},
        {"rooms/room_start.json", R"({"creation_code": {"file": "rooms/room_start.code.txt"},
            "instances": [{"id": 100001, "object": 0}, {"id": 100002, "object": 0, "code": "speed = 1;;\nfoo bar"}]})"},
        {"rooms/room_start.code.txt", "\n\nwhile (true"},
        {"t_file.txt", "return\n  ) 1"},
    });
    // The order follows the project: constants, then triggers, then scripts, objects, time lines
    // and rooms, each in the order listed. The function action's second argument, "(text" of kind
    // 1, draws no line. The call scr_file() in scr_ok counts as known.
    const std::vector<std::string> want = {
        "game.json: constants[1].value:1:4: Unexpected symbol in expression.",
        "game.json: triggers[0].condition:1:11: Unexpected symbol in expression.",
        "t_file.txt:2:3: Unexpected symbol in expression.",
        "scripts/scr_file.txt:2:5: Unexpected symbol in expression.",
        "scripts/scr_inline.json: code:1:7: Symbol ) expected.",
        "objects/obj_coin.create_0.action0.txt:2:3: Unknown function or script: no_such_function",
        "objects/obj_coin.json: events[0].actions[1].arguments[0]:1:7: Symbol } expected.",
        "objects/obj_coin.json: events[0].actions[2].arguments[1]:1:4: Unexpected symbol in expression.",
        "objects/obj_coin.json: events[0].actions[3].arguments[0]:1:2: Variable name expected.",
        "objects/obj_coin.json: events[0].actions[4].arguments[0]:1:3: Symbol ) expected.",
        "objects/obj_coin.json: events[1].actions[0].code:1:5: Unexpected symbol in expression.",
        "timelines/tl_wave.json: moments[0].actions[0].arguments[0]:1:10: Unexpected symbol in expression.",
        "rooms/room_start.code.txt:3:12: Symbol ) expected.",
        "rooms/room_start.json: instances[1].code:2:5: Assignment operator expected.",
    };
    EXPECT_EQ(lines, want);
    // The check leaves no constant or script behind for the game that runs next.
    EXPECT_EQ(ScriptCount(), 0);
    RValue value;
    EXPECT_FALSE(FindConstant("LIVES", value));
}

// The listed folders are loaded from the source tree, and both errors and warnings must be empty.
TEST_F(ProjectCheckTest, ProjectsThatBuildTodayHaveNoErrors) {
    // Every project of the tree that builds without generated files.
    for (const char* dir :
         {"tests/projects/minimal", "tests/projects/timeline", "tests/projects/triggers",
          "tests/projects/path_follow", "tests/projects/particles", "tests/projects/tutorial",
          "tests/projects/saved_game", "tests/projects/files_scores", "tests/projects/dialogs",
          "examples/demo", "examples/catch", "examples/maze3d"}) {
        const fs::path path = fs::path(KESTRIN_SOURCE_DIR) / dir;
        GameData game;
        std::string error;
        ASSERT_TRUE(LoadProject(path, game, error)) << error;
        const ProjectCheck check = CheckProjectCode(path, game);
        EXPECT_EQ(check.errors, std::vector<std::string>()) << dir;
        EXPECT_EQ(check.warnings, std::vector<std::string>()) << dir;
    }
}

// Mistakes a new author makes in drag-and-drop actions, each in a project of one object
// (obj_rock, whose step event holds the actions) and one script that reads argument1.
TEST_F(ProjectCheckTest, ActionMistakesAreReportedWithTheirField) {
    // Each case gets its own project, where scr_hit returns argument0 + argument1. A misspelt name
    // comes with the closest known name when one is near enough, as "action_wrapp" gives
    // "action_wrap". "zzzzzzzz" is near nothing and gets no suggestion.
    struct Case {
        const char* name;
        const char* actions; // the step event's actions, as JSON
        const char* create;  // the code of the create event
        std::vector<std::string> lines;
    } const cases[] = {
        {"misspelt function",
         R"({"execute": "function", "function": "action_wrapp", "arguments": ["1"]})",
         "",
         {R"(objects/obj_rock.json: events[1].actions[0].function: no action function "action_wrapp" (closest: "action_wrap"))"}},
        {"a function nothing is close to",
         R"({"execute": "function", "function": "zzzzzzzz", "arguments": []})",
         "",
         {R"(objects/obj_rock.json: events[1].actions[0].function: no action function "zzzzzzzz")"}},
        {"too many arguments for the function",
         R"({"execute": "function", "function": "action_wrap", "arguments": ["1", "2", "3"]})",
         "",
         {"objects/obj_rock.json: events[1].actions[0].arguments: action_wrap takes 1 argument, not 3"}},
        {"an explicit count that disagrees with the function",
         R"({"execute": "function", "function": "action_set_alarm", "argument_count": 1, "arguments": ["1", "2"]})",
         "",
         {"objects/obj_rock.json: events[1].actions[0].argument_count: action_set_alarm takes 2 arguments, "
          "not 1"}},
        {"a repeat without its count",
         R"({"kind": "repeat", "arguments": []}, {"kind": "code", "arguments": ["x += 1"]})",
         "",
         {"objects/obj_rock.json: events[1].actions[0].arguments: an action of kind \"repeat\" takes 1 "
          "argument, not 0"}},
        {"an exit with an argument",
         R"({"kind": "exit", "arguments": ["1"]})",
         "",
         {"objects/obj_rock.json: events[1].actions[0].arguments: an action of kind \"exit\" takes 0 "
          "arguments, not 1"}},
        {"a variable action with one part",
         R"({"kind": "variable", "arguments": ["hp"]})",
         "",
         {"objects/obj_rock.json: events[1].actions[0].arguments: an action of kind \"variable\" takes 2 "
          "arguments, not 1"}},
        {"a misspelt resource in an argument",
         R"({"execute": "function", "function": "action_create_object", "argument_kinds": [10, 0, 0], "arguments": ["obj_rokc", "x", "y"]})",
         "",
         {R"(objects/obj_rock.json: events[1].actions[0].arguments[0]:1:1: "obj_rokc" names no resource, constant, variable or built-in (closest: "obj_rock"))"}},
        {"a name only action arguments use, in both",
         R"({"execute": "function", "function": "action_set_alarm", "arguments": ["stepz", "0"]},
            {"kind": "repeat", "arguments": ["1 + stepz"]}, {"kind": "code", "arguments": ["x += 1"]})",
         "steps = 3;",
         {R"(objects/obj_rock.json: events[1].actions[0].arguments[0]:1:1: "stepz" names no resource, constant, variable or built-in (closest: "steps"))",
          R"(objects/obj_rock.json: events[1].actions[1].arguments[0]:1:5: "stepz" names no resource, constant, variable or built-in (closest: "steps"))"}},
        {"names code gives a value to, constants and built-ins are known",
         R"({"execute": "function", "function": "action_set_alarm", "arguments": ["steps + other.hp + global.level", "c_red + room_speed"]})",
         "steps = 3; hp = 1; globalvar level; level = 2;",
         {}},
        {"a script called with fewer arguments than it reads",
         R"({"execute": "function", "function": "scr_hit", "arguments": ["1"]},
            {"execute": "function", "function": "scr_hit", "arguments": ["1", "2"]})",
         "scr_hit(1, 2);\\nscr_hit(1);",
         {"objects/obj_rock.json: events[0].actions[0].arguments[0]:2:1: warning: scr_hit reads argument1 "
          "but is given 1 argument",
          "objects/obj_rock.json: events[1].actions[0].function: warning: scr_hit reads argument1 but is "
          "given 1 argument"}},
    };
    // Names assigned in the create code, such as steps, count as known. "stepz" is then reported
    // at 1:1 of the alarm argument and at 1:5 of "1 + stepz", with "steps" as the closest name.
    for (const Case& c : cases) {
        TempFolder dir;
        WriteTextFile(dir / "game.json",
                      R"({"resources": {"scripts": ["scr_hit"], "objects": ["obj_rock"]}})");
        WriteTextFile(dir / "scripts/scr_hit.json", R"({"code": "return argument0 + argument1;"})");
        WriteTextFile(
            dir / "objects/obj_rock.json",
            std::string(R"({"events": [{"type": "create", "actions": [{"kind": "code", "arguments": [")") +
                c.create + R"("]}]}, {"type": "step", "actions": [)" + c.actions + "]}]}");
        GameData game;
        std::string error;
        ASSERT_TRUE(LoadProject(dir.Path(), game, error)) << c.name << ": " << error;
        const ProjectCheck check = CheckProjectCode(dir.Path(), game);
        // Warnings come first and errors after them, so each case lists its lines in that order.
        std::vector<std::string> lines = check.warnings;
        lines.insert(lines.end(), check.errors.begin(), check.errors.end());
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(CodePlaceTest, CountsLinesAndCharacters) {
    struct Case {
        const char* text;
        int32_t position;
        const char* place;
    } const cases[] = {
        {"", 1, "1:1"},
        {"abc", 0, "1:1"}, // before the start
        {"abc", 3, "1:3"},
        {"abc", 4, "1:4"},  // just past the end: an unexpected end
        {"abc", 99, "1:4"}, // far past it
        {"a\nbc", 4, "2:2"},
        {"a\r\nbc", 5, "2:2"}, // CR LF is one line break
        {"a\rbc", 4, "2:2"},   // so is a lone CR
        {"\n\n\nx", 4, "4:1"},
        {"\xC3\xA9x", 2, "1:2"},         // é is one unit and one character
        {"\xF0\x9F\x98\x80x", 3, "1:2"}, // an emoji is two units, one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePlace(c.text, c.position), c.place) << c.text << " " << c.position;
}

} // namespace
} // namespace kestrin
