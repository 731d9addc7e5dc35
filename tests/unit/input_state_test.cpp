/*
 * Checks the shared InputState returned by CurrentInput, and the input built-ins that read it. The
 * fixture resets that state before each test and clears the input platform after, so no key,
 * mouse, text or joystick state passes from one test to the next. Tests drive the state through
 * its own methods, such as KeyDown, TextTyped and ClearStepFlags. They also drive it through
 * script built-ins, which Call finds by name in InputFunctions and runs with numeric arguments.
 */
#include <gtest/gtest.h>

#include "script/value.h"
#include "world/function_input.h"
#include "world/input_state.h"

using namespace kestrin;

namespace {

// Packs the numbers into RValue arguments, finds the built-in by name and runs it with its first
// two arguments null. An unknown name fails the test and returns -1.
double Call(const char* name, std::initializer_list<double> arguments) {
    RValue args[kMaxArguments];
    int32_t n = 0;
    for (double a : arguments) args[n++] = RValue(a);
    RValue result;
    for (const auto& f : InputFunctions())
        if (f.name == name) {
            f.routine(nullptr, nullptr, n, args, result);
            return result.val();
        }
    ADD_FAILURE() << name;
    return -1;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { CurrentInput() = InputState(); }
    void TearDown() override { SetInputPlatform(nullptr); }
    // A reference to the process-wide state. SetUp assigns a fresh InputState into it rather than
    // rebinding, so in is the same object the built-ins read.
    InputState& in = CurrentInput();
};

} // namespace

TEST_F(InputTest, PressAndReleaseBetweenStepsAreBothSeen) {
    // A press and a release within one step leave both flags set until ClearStepFlags, even though
    // the key is no longer held.
    in.KeyDown(37);
    in.KeyUp(37);
    EXPECT_TRUE(in.KeyPressed(37));
    EXPECT_TRUE(in.KeyReleased(37));
    EXPECT_FALSE(in.KeyHeld(37));
    in.ClearStepFlags();
    EXPECT_FALSE(in.KeyPressed(37));
    EXPECT_FALSE(in.KeyReleased(37));
    // Auto-repeat of a held key is not a new press.
    in.KeyDown(38);
    in.ClearStepFlags();
    in.KeyDown(38);
    EXPECT_FALSE(in.KeyPressed(38));
    EXPECT_TRUE(in.KeyHeld(38));
}

TEST_F(InputTest, KeyboardKeyFollowsTheLastKeyPressed) {
    in.KeyDown(65);
    in.KeyDown(66);
    in.KeyUp(65);
    EXPECT_EQ(in.keyboard_key, 66) << "releasing a key that is not keyboard_key leaves it";
    in.KeyUp(66);
    EXPECT_EQ(in.keyboard_key, 0);
    // keyboard_lastkey keeps 66 after the release, while keyboard_key drops to 0 once neither key
    // is down.
    EXPECT_EQ(in.keyboard_lastkey, 66);
}

TEST_F(InputTest, PseudoCodesAndTheirTables) {
    // kVkNoKey reads as held when no key is down, and kVkAnyKey when some key is.
    EXPECT_TRUE(in.KeyHeld(kVkNoKey));
    EXPECT_FALSE(in.KeyHeld(kVkAnyKey));
    in.MouseDown(1);
    EXPECT_FALSE(in.KeyHeld(kVkAnyKey)) << "mouse buttons are not keys";
    in.KeyDown(200);
    EXPECT_FALSE(in.KeyHeld(kVkNoKey));
    EXPECT_TRUE(in.KeyHeld(kVkAnyKey));
    EXPECT_TRUE(in.KeyHeld(200));
    // Codes outside the key table, such as 256 and -3, read as not held.
    EXPECT_FALSE(in.KeyHeld(256));
    EXPECT_FALSE(in.KeyHeld(-3));
    // For buttons, -1 behaves like any button and 0 like no button: -1 is true while button 1 is
    // down, and 0 turns true only once nothing is held.
    EXPECT_TRUE(in.ButtonHeld(-1));
    EXPECT_FALSE(in.ButtonHeld(0));
    EXPECT_TRUE(in.ButtonHeld(1));
    EXPECT_FALSE(in.ButtonHeld(4));
    in.MouseUp(7);  // unknown buttons count as the left one
    EXPECT_TRUE(in.ButtonHeld(0));
    EXPECT_TRUE(in.ButtonReleased(1));
}

TEST_F(InputTest, KeyMapApplies) {
    // The map applies when a key goes down, so KeyDown(65) marks 66 and not 65. GetMap on an
    // unmapped code, even 300, returns the code itself.
    in.SetMap(65, 66);
    in.KeyDown(65);
    EXPECT_TRUE(in.KeyHeld(66));
    EXPECT_FALSE(in.KeyHeld(65));
    EXPECT_EQ(in.GetMap(65), 66);
    EXPECT_EQ(in.GetMap(300), 300);
    in.SetMap(10, 999);  // maps outside the key range make the key do nothing
    in.KeyDown(10);
    // keyboard_lastkey is still 66 from the earlier mapped press, which shows that key 10 mapped
    // to 999 changed nothing.
    EXPECT_EQ(in.keyboard_lastkey, 66);
    in.ResetMap();
    EXPECT_EQ(in.GetMap(65), 65);
}

TEST_F(InputTest, TypedTextLimitBackspaceAndControlCharacters) {
    // Backspace (8) on an empty string does nothing, and control characters such as byte 1 are
    // dropped.
    in.CharTyped(8);
    EXPECT_EQ(in.KeyboardString(), "");
    in.TextTyped("ab\x01");
    EXPECT_EQ(in.KeyboardString(), "ab");
    in.CharTyped(8);
    EXPECT_EQ(in.KeyboardString(), "a");
    in.TextTyped("\xF0\x9F\x98\x80");  // one character, two code units
    // keyboard_lastchar holds the whole code point, not a byte or a code unit.
    EXPECT_EQ(in.keyboard_lastchar, 0x1F600u);
    in.CharTyped(8);
    EXPECT_EQ(in.KeyboardString(), "a") << "backspace removes the whole character";
    for (int i = 0; i < 1100; ++i) in.CharTyped('x');
    EXPECT_EQ(in.KeyboardString().size(), 1025u) << "1024 kept before the new character";

    // Long runs keep exactly the last characters, and trimmed ones never come back.
    in.Clear();
    // Character i is 'a' + i % 26. The last kept is index 99999 (99999 % 26 = 3, 'd'). The first
    // is index 98975 (98975 % 26 = 19, 't').
    for (int i = 0; i < 100000; ++i) in.CharTyped(static_cast<uint32_t>('a' + i % 26));
    std::string text = in.KeyboardString();
    ASSERT_EQ(text.size(), 1025u);
    EXPECT_EQ(text.back(), 'a' + (99999 % 26));
    EXPECT_EQ(text.front(), 'a' + ((100000 - 1025) % 26));
    // 1500 backspaces are more than the 1025 characters kept, so the string empties, the extra
    // backspaces do nothing, and no trimmed character returns.
    for (int i = 0; i < 1500; ++i) in.CharTyped(8);
    EXPECT_EQ(in.KeyboardString(), "");
    in.CharTyped('z');
    EXPECT_EQ(in.KeyboardString(), "z");
}

TEST_F(InputTest, CloseRequestEitherHoldsEscapeOrLeavesTheEventPending) {
    // With true, the close becomes a held Escape that sets keyboard_lastkey but not the pressed
    // flag, and no close event is left. With false, the event waits until a single TakeCloseEvent
    // consumes it.
    in.CloseRequest(true);
    EXPECT_TRUE(in.KeyHeld(kVkEscape));
    EXPECT_FALSE(in.KeyPressed(kVkEscape));
    EXPECT_EQ(in.keyboard_lastkey, kVkEscape);
    EXPECT_FALSE(in.TakeCloseEvent());
    in.CloseRequest(false);
    EXPECT_TRUE(in.TakeCloseEvent());
    EXPECT_FALSE(in.TakeCloseEvent());
}

TEST_F(InputTest, ClearingAllAndPerStep) {
    in.KeyDown(40);
    in.MouseDown(2);
    in.WheelUp();
    in.TextTyped("hi");
    // ClearStepFlags keeps held keys and the typed text but drops the wheel flag. Clear then drops
    // held keys, held buttons, the text and mouse_lastbutton.
    in.ClearStepFlags();
    EXPECT_TRUE(in.KeyHeld(40));
    EXPECT_FALSE(in.WheelWentUp());
    EXPECT_EQ(in.KeyboardString(), "hi");
    in.Clear();
    EXPECT_FALSE(in.KeyHeld(40));
    EXPECT_FALSE(in.ButtonHeld(2));
    EXPECT_EQ(in.KeyboardString(), "");
    EXPECT_EQ(in.mouse_lastbutton, 0);
}

TEST_F(InputTest, BuiltinsReadTheStateAndWaitsDoNotHangHeadless) {
    in.KeyDown(32);
    EXPECT_EQ(Call("keyboard_check", {32}), 1);
    // keyboard_check_pressed(1) returns 1 although only key 32 went down.
    EXPECT_EQ(Call("keyboard_check_pressed", {1}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {32}), 0);
    // keyboard_key_release marks key 32 released, so keyboard_check_released turns from 0 to 1.
    Call("keyboard_key_release", {32});
    EXPECT_EQ(Call("keyboard_check_released", {32}), 1);
    Call("keyboard_set_map", {65, 90});
    EXPECT_EQ(Call("keyboard_get_map", {65}), 90);
    Call("keyboard_unset_map", {});
    EXPECT_EQ(Call("keyboard_get_map", {65}), 65);
    Call("keyboard_wait", {});  // headless: returns at once
    Call("mouse_wait", {});
    // With no joystick set, joystick_exists gives 0, joystick_direction gives 101 and joystick_pov
    // gives -1.
    EXPECT_EQ(Call("joystick_exists", {1}), 0);
    EXPECT_EQ(Call("joystick_direction", {1}), 101);
    EXPECT_EQ(Call("joystick_pov", {2}), -1);
    Call("io_clear", {});
    // After io_clear no key is held, so keyboard_check(0) returns 1.
    EXPECT_EQ(Call("keyboard_check", {0}), 1);
}

TEST_F(InputTest, JoystickReadings) {
    JoystickState j;
    j.available = true;
    j.axis = {0, 65535, 32767, 0, 0, 0};
    j.button_bits = 0b101;
    j.pov = 9000;
    // SetJoystick index 1 is what the built-ins call joystick 2.
    CurrentInput().SetJoystick(1, j);
    EXPECT_EQ(Call("joystick_exists", {1}), 0) << "joystick 1 is the system's first device";
    EXPECT_EQ(Call("joystick_exists", {2}), 1);
    EXPECT_EQ(Call("joystick_direction", {2}), 97);  // x left, y down
    // Button n is bit n-1 of button_bits: 0b101 sets buttons 1 and 3, so button 1 is on and button
    // 2 is off. Button 33 is out of range and reads 0.
    EXPECT_EQ(Call("joystick_check_button", {2, 1}), 1);
    EXPECT_EQ(Call("joystick_check_button", {2, 2}), 0);
    EXPECT_EQ(Call("joystick_check_button", {2, 33}), 0);
    // Axis 0 at 0 reads as x -1, and axis 1 at 65535 reads as y close to +1.
    EXPECT_EQ(Call("joystick_xpos", {2}), -1);
    EXPECT_NEAR(Call("joystick_ypos", {2}), 1.0, 1e-4);
    // A pov of 9000 reads as 90, so the stored angle is in hundredths of a degree.
    EXPECT_EQ(Call("joystick_pov", {2}), 90);
}
