// The dialog built-ins answered by the text host: results, defaults, the input state cleared
// afterwards, the message settings' errors and the high-score built-ins in the registry.

#include <sstream>

#include "files_fixture.h"
#include "script/errors.h"
#include "ui/dialog_messages.h"
#include "ui/dialogs.h"
#include "ui/function_dialog.h"
#include "ui/highscore.h"
#include "ui/message_window.h"
#include "world/game_variables.h"
#include "world/input_state.h"

namespace kestrin::testing {
namespace {

// Each test starts with the dialog state reset and the text host printing into out_. The game id
// is set to 77, which is why the high-score test finds its ranks under the key
// "\Software\Kestrin\Scores\77".
class DialogFunctions : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        ResetDialogState();
        HeadlessDialogHost().SetOutput(&out_);
        GameValues().game_id = 77;
    }
    // The game id and score go back to 0 so values set by one test, such as the score used by
    // highscore_add_current, do not reach the next.
    void TearDown() override {
        ResetDialogState();
        GameValues().game_id = 0;
        GameValues().score = 0;
        FilesTest::TearDown();
    }
    // Runs `code` with these answer lines.
    std::string With(std::vector<std::string> answers, std::string_view code) {
        // Answer lines are taken in order by the dialogs that `code` opens. An empty list makes
        // every dialog fall back to its default, as the cases without answers show.
        HeadlessDialogHost().SetAnswers(std::move(answers));
        return Text(code);
    }
    // Collects everything the text host prints during a test; tests that check only a later part
    // first empty it with str("").
    std::ostringstream out_;
};

TEST_F(DialogFunctions, MessagesAndInput) {
    // Results are the script's text form: strings quoted, numbers bare. show_question gives 1 with
    // no answer but 0 for answer 3. show_message_ext returns the chosen button's number, and 0 for
    // "0". get_integer with default 7.6 returns 8. get_save_filename and get_directory_alt with no
    // answer return "", while get_directory returns its default "/tmp" even for an empty line.
    const struct {
        std::vector<std::string> answers;
        const char* code;
        const char* result;
    } cases[] = {
        {{}, "show_message(3.14159)", "0"},
        {{}, "show_question(\"Go?\")", "1"},
        {{"3"}, "show_question(\"Go?\")", "0"},
        {{"2"}, "show_message_ext(\"x\", \"a\", \"b\", \"\")", "2"},
        {{"3"}, "show_message_ext(\"x\", \"a\", \"b\", \"\")", "1"}, // a hidden button: the default
        {{"0"}, "show_message_ext(\"x\", \"a\", \"b\", \"c\")", "0"},
        {{}, "get_string(\"Name\", \"Ann\")", "\"Ann\""},
        {{"Bo"}, "get_string(\"Name\", \"Ann\")", "\"Bo\""},
        {{"12x"}, "get_integer(\"N\", 7)", "7"},
        {{"-5"}, "get_integer(\"N\", 7)", "-5"},
        {{" 5"}, "get_integer(\"N\", 7)", "5"},
        {{"5.0"}, "get_integer(\"N\", 7)", "7"},
        {{}, "get_integer(\"N\", 7.6)", "8"}, // the default's integer text is the answer
        {{"B"}, "show_menu(\"A|-|B\", -1)", "1"},
        {{}, "show_menu(\"A|-|B\", 5)", "5"},
        {{"1"}, "show_menu_pos(10, 20, \"A|-|B\", 5)", "1"},
        {{}, "get_color(255)", "255"},
        {{"-1"}, "get_color(255)", "-1"},
        {{"saves/x.dat"}, "get_open_filename(\"Saves|*.dat\", \"x.dat\")", "\"saves/x.dat\""},
        {{}, "get_save_filename(\"Saves|*.dat\", \"x.dat\")", "\"\""},
        {{}, "get_directory(\"/tmp\")", "\"/tmp\""},
        {{""}, "get_directory(\"/tmp\")", "\"/tmp\""},
        {{}, "get_directory_alt(\"Pick\", \"/\")", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(With(c.answers, c.code), c.result) << c.code;
    // show_message prints its value rounded to two decimals, 3.14, and lists its single button OK
    // as number 2, the middle of the three button slots.
    EXPECT_NE(out_.str().find("3.14\n  2: OK\n"), std::string::npos) << out_.str();
    // A menu numbers only its items, from 0, and prints a separator as an unnumbered "----", so B
    // is item 1, matching the show_menu result above.
    EXPECT_NE(out_.str().find("  0: A\n  ----\n  1: B\n"), std::string::npos) << out_.str();
}

// Each dialog kind, including the high-score display, must release held keys and mouse buttons and
// leave the working directory as it was.
TEST_F(DialogFunctions, DialogsClearTheInputAndKeepTheFolder) {
    const auto folder = std::filesystem::current_path();
    for (const char* code : {"show_message(1)", "get_string(\"\", \"\")", "show_menu(\"a\", 0)",
                             "get_open_filename(\"\", \"\")", "get_directory(\"\")", "highscore_show(5)"}) {
        // Key 65 and mouse button 1 are pressed again on every pass because the previous dialog
        // released them.
        CurrentInput().KeyDown(65);
        CurrentInput().MouseDown(1);
        (void)With({}, code);
        EXPECT_FALSE(CurrentInput().KeyHeld(65)) << code;
        EXPECT_FALSE(CurrentInput().ButtonHeld(1)) << code;
        EXPECT_EQ(std::filesystem::current_path(), folder) << code;
    }
}

TEST_F(DialogFunctions, MessageSettings) {
    // An unknown background or button makes the call return 0 and raise an error, shown in the
    // text form after " ! ".
    EXPECT_EQ(Text("message_background(3)"), "0 ! " + std::string(msg::kNoMessageBackground));
    EXPECT_EQ(Text("message_button(-1)"), "0 ! " + std::string(msg::kNoMessageButton));
    (void)Text("message_alpha(0.5)");
    (void)Text("message_position(-1, 40)");
    (void)Text("message_size(300, 0)");
    (void)Text("message_caption(false, \"Hi\")");
    (void)Text("message_text_font(\"Serif\", -1, 255, 2)");
    (void)Text("message_text_charset(1, 238)");
    (void)Text("message_mouse_color(65280)");
    const MessageSettings& s = CurrentMessageSettings();
    // An alpha of 0.5 becomes the byte 128, since 0.5 × 255 = 127.5 rounds up.
    EXPECT_EQ(s.alpha, 128);
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.width, 300);
    EXPECT_FALSE(s.show_caption);
    EXPECT_EQ(s.caption, "Hi");
    EXPECT_EQ(s.text_font.name, "Serif");
    // The size -1 passed to message_text_font keeps the font's default size.
    EXPECT_EQ(s.text_font.size, MessageFont().size);
    EXPECT_EQ(s.text_font.colour, 255);
    EXPECT_EQ(s.text_font.style, 2);
    // The charset 238 ends up on the button font for the selector 1.
    EXPECT_EQ(s.button_font.charset, 238);
    EXPECT_EQ(s.mouse_colour, 65280);
}

TEST_F(DialogFunctions, HighscoresInTheRegistry) {
    // Before anything is added, a rank's name reads "<nobody>", and rank 11, outside the ten
    // ranks, reads 0.
    EXPECT_EQ(Text("highscore_name(1)"), "\"<nobody>\"");
    EXPECT_EQ(Text("highscore_value(11)"), "0");
    (void)Text("highscore_add(\"Ann\", 100)");
    (void)Text("highscore_add(\"Bo\", 100)");
    (void)Text("highscore_add(\"Cy\", 150)");
    // Ann and Bo tie at 100 and the earlier entry stays above, while Cy's 150 goes on top.
    EXPECT_EQ(Text("highscore_name(1) + highscore_name(2) + highscore_name(3)"), "\"CyAnnBo\"");
    EXPECT_EQ(Text("highscore_value(3)"), "100");
    EXPECT_TRUE(
        CurrentRegistryStore().Exists(RegistryRoot::CurrentUser, "\\Software\\Kestrin\\Scores\\77", "Rank1"));
    (void)Text("highscore_set_strings(\"Best\", \"-\", \"bye\")");
    // After highscore_set_strings, an empty rank's name reads as the second string, "-".
    EXPECT_EQ(Text("highscore_name(9)"), "\"-\"");

    // highscore_show stores the typed name at the new rank.
    (void)With({"Di"}, "highscore_show(120)");
    // 120 falls between Cy's 150 and Ann's 100, so it takes rank 2 with the typed name.
    EXPECT_EQ(Text("highscore_name(2) + string(highscore_value(2))"), "\"Di120\"");
    // The table is printed before the name is typed: the new rank is marked with "*" and its name
    // is still blank.
    EXPECT_NE(out_.str().find("Best\n  1. Cy 150\n* 2.  120\n"), std::string::npos) << out_.str();
    // A score below the table only shows it; nothing is typed.
    out_.str("");
    (void)With({"Ed"}, "highscore_show(-1)");
    // The table is now Cy, Di, Ann, Bo and six empty ranks, so rank 6 still reads "-" and "Ed" was
    // never stored.
    EXPECT_EQ(Text("highscore_name(6)"), "\"-\"");

    // highscore_add_current asks when the score reaches rank 10 but a tie stores nothing.
    GameValues().score = 0;
    // A score of 0 only ties the empty ranks' 0. The prompt with the default name "player" is
    // still printed.
    out_.str("");
    (void)With({"Fay"}, "highscore_add_current()");
    EXPECT_NE(
        out_.str().find("You reached a place in the highscore table.\nPlease provide your name. [player]"),
        std::string::npos)
        << out_.str();
    // Fay's answer was not stored.
    EXPECT_EQ(Text("highscore_name(6)"), "\"-\"");
    GameValues().score = 1;
    (void)With({}, "highscore_add_current()");
    // A score of 1 beats the empty ranks, so it lands at rank 5 below Bo. With no answer the
    // default name "player" is stored.
    EXPECT_EQ(Text("highscore_name(5) + string(highscore_value(5))"), "\"player1\"");
    GameValues().score = -1;
    out_.str("");
    (void)With({}, "highscore_add_current()");
    // A negative score cannot reach any rank, so nothing is printed at all.
    EXPECT_EQ(out_.str(), "");

    (void)Text("highscore_clear()");
    // After clearing, every rank reads the empty name set earlier, "-", with a score of 0.
    EXPECT_EQ(Text("highscore_name(1) + string(highscore_value(1))"), "\"-0\"");
}

TEST_F(DialogFunctions, ShowErrorGoesThroughTheErrorPath) {
    (void)Text("show_error(\"bad\", false)");
    // A false second argument records the error without aborting the game.
    EXPECT_EQ(ErrorLast(), "bad");
    EXPECT_FALSE(GameAborting());
    (void)Text("show_error(\"worse\", 0.5)");
    EXPECT_EQ(ErrorLast(), "worse");
    // 0.5 counts as true, so this error aborts the game.
    EXPECT_TRUE(GameAborting());
    // Clears the abort flag so it does not carry into later tests.
    ResetErrorState();
}

} // namespace
} // namespace kestrin::testing
