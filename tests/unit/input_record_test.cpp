/*
 * Checks the text form of input recordings and the ways events reach the input state. A recording
 * built with Add and AddHash is formatted, compared with the exact expected text, then parsed back
 * and compared step by step. Hand-edited text with comments, blank lines, CRLF endings and loose
 * spacing must still parse. Each malformed text must fail with an error naming its line and must
 * leave the target recording unchanged. The sink test holds joystick events, checks what the next
 * BeginStep records and applies, and then resets the process-wide sink and input state so later
 * tests start clean.
 */
#include <gtest/gtest.h>

#include "world/input_record.h"
#include "world/input_state.h"

using namespace kestrin;

TEST(InputRecord, FormatAndParseRoundTrip) {
    InputRecording r;
    // 4000000000 is above the largest signed 32-bit value, so the round trip shows the seed is
    // kept as an unsigned number.
    r.seed = 4000000000u;
    // Events added to the same step share one line, separated by "; ", as the expected text shows.
    r.Add(1, {InputEventKind::KeyDown, 37, 0, ""});
    r.Add(1, {InputEventKind::KeyUp, 37, 0, ""});
    r.Add(5, {InputEventKind::MouseMove, -3, 480, ""});
    r.Add(5, {InputEventKind::MouseDown, 2, 0, ""});
    r.Add(5, {InputEventKind::WheelUp, 0, 0, ""});
    // The string mixes quotes, a backslash, a newline, a tab, a control byte and two non-ASCII
    // bytes. The expected line escapes all but the last two, writing the control byte as \x01, and
    // copies the non-ASCII bytes unchanged.
    r.Add(7, {InputEventKind::Text, 0, 0, "a \"q\" \\ \n\t\x01\xC3\xA9"});
    // A hash is written as eight lower-case hex digits with leading zeros, here 0000abcd.
    r.AddHash(60, 0x0000ABCDu);
    r.Add(61, {InputEventKind::Close, 0, 0, ""});
    InputEvent pad{InputEventKind::Joystick, 0, 0, ""};
    // The fields in the order of the expected line are: available, name, 6 axes, 10 buttons, pov
    // true written as 1, six axis positions, button bits 0x205 written in decimal as 517, and the
    // pov angle 9000.
    pad.joystick = {true, "Pad \"1\"", 6, 10, true, {0, 65535, 32767, 1, 2, 3}, 0x205, 9000};
    r.Add(62, pad);
    // Event index 1 is written as "joystick 2", since the file numbers sticks from 1. A state that
    // is not available is written as "off".
    r.Add(62, {InputEventKind::Joystick, 1, 0, ""}); // joystick 2 unplugged
    std::string text = FormatInputRecording(r);
    EXPECT_EQ(text,
              "kestrin-input 1\n"
              "seed 4000000000\n"
              "1 key_down 37; key_up 37\n"
              "5 mouse_move -3 480; mouse_down 2; wheel_up\n"
              "7 text \"a \\\"q\\\" \\\\ \\n\\t\\x01\xC3\xA9\"\n"
              "60 hash 0000abcd\n"
              "61 close\n"
              "62 joystick 1 \"Pad \\\"1\\\"\" 6 10 1 0 65535 32767 1 2 3 517 9000; joystick 2 off\n");
    InputRecording back;
    std::string error;
    ASSERT_TRUE(ParseInputRecording(text, back, error)) << error;
    EXPECT_EQ(back.seed, r.seed);
    ASSERT_EQ(back.steps.size(), r.steps.size());
    for (size_t i = 0; i < r.steps.size(); ++i) {
        EXPECT_EQ(back.steps[i].step, r.steps[i].step);
        // Events are compared with ==, so every field, the joystick state included, must survive
        // the round trip.
        EXPECT_EQ(back.steps[i].events, r.steps[i].events);
        EXPECT_EQ(back.steps[i].hash, r.steps[i].hash);
    }
    // One cursor is carried through all the lookups, which go in rising step order. The miss at
    // step 2 returns nullptr, and the later lookup of 61 still finds the second-to-last entry
    // (steps are 1, 5, 7, 60, 61, 62).
    size_t cursor = 0;
    EXPECT_EQ(back.Find(1, cursor), &back.steps[0]);
    EXPECT_EQ(back.Find(2, cursor), nullptr);
    EXPECT_EQ(back.Find(61, cursor), &back.steps[back.steps.size() - 2]);
    EXPECT_EQ(back.Find(63, cursor), nullptr);
}

TEST(InputRecord, HandEditedFilesWithCommentsAndSpaces) {
    InputRecording r;
    std::string error;
    // A comment line and a blank line come before the header, so the header need not be the first
    // physical line. CR endings and extra spaces around numbers and ";" are accepted too.
    ASSERT_TRUE(ParseInputRecording("# made by hand\n\nkestrin-input 1\r\n  3   key_down 32 ;key_up 32\r\n# end\n", r, error))
        << error;
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps[0].events.size(), 2u);
    // Without a seed line the optional seed stays empty.
    EXPECT_FALSE(r.seed.has_value());
}

// Every malformed joystick line gives this one message, so the cases below differ only in the
// field they break.
const char* const kBadJoystick =
    "line 2: joystick: expected \"off\" or a quoted name, axes, buttons, pov 0 or 1, six axis positions 0 to "
    "65535, the button bits and the pov angle";

TEST(InputRecord, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 1: expected the header \"kestrin-input 1\""},
        {"kestrin-input 2\n", "line 1: expected the header \"kestrin-input 1\""},
        {"kestrin-input 1\nseed x\n", "line 2: expected \"seed N\""},
        {"kestrin-input 1\n0 close\n", "line 2: expected a step number from 1 up"},
        {"kestrin-input 1\n5 close\n5 close\n", "line 3: step 5 is not after step 5"},
        {"kestrin-input 1\n1 jump\n", "line 2: unknown event \"jump\""},
        {"kestrin-input 1\n1 key_down\n", "line 2: key_down: expected a number"},
        {"kestrin-input 1\n1 mouse_move 3\n", "line 2: mouse_move: expected two numbers"},
        {"kestrin-input 1\n1 text abc\n", "line 2: text: expected a quoted string"},
        {"kestrin-input 1\n1 text \"abc\n", "line 2: text: expected a quoted string"},
        {"kestrin-input 1\n1 text \"\\q\"\n", "line 2: text: expected a quoted string"},
        {"kestrin-input 1\n1 close close\n", "line 2: expected \";\" between events"},
        {"kestrin-input 1\n1 hash zz\n", "line 2: expected a hexadecimal hash"},
        {"kestrin-input 1\n99999999999999999999 close\n", "line 2: expected a step number from 1 up"},
        {"kestrin-input 1\n1 joystick 3 off\n", "line 2: joystick: expected joystick 1 or 2"},
        {"kestrin-input 1\n1 joystick 1 on\n", kBadJoystick},
        {"kestrin-input 1\n1 joystick 1 \"p\" 7 10 1 0 0 0 0 0 0 0 0\n", kBadJoystick},  // 7 axes
        {"kestrin-input 1\n1 joystick 1 \"p\" 6 33 1 0 0 0 0 0 0 0 0\n", kBadJoystick}, // 33 buttons
        {"kestrin-input 1\n1 joystick 1 \"p\" 6 10 2 0 0 0 0 0 0 0 0\n", kBadJoystick},  // pov 2
        {"kestrin-input 1\n1 joystick 1 \"p\" 6 10 1 0 65536 0 0 0 0 0 0\n", kBadJoystick},
        {"kestrin-input 1\n1 joystick 1 \"p\" 6 10 1 0 0 0 0 0 0 0 65536\n", kBadJoystick},
        {"kestrin-input 1\n1 joystick 1 \"p\" 6 10 1 0 0 0 0 0\n", kBadJoystick}, // cut short
    };
    for (const auto& c : cases) {
        InputRecording r;
        // The seed is set before parsing, so the check afterwards can tell that a failed parse
        // wrote nothing into r.
        r.seed = 7;
        std::string error;
        EXPECT_FALSE(ParseInputRecording(c.text, r, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(r.seed, 7u) << "a failed parse leaves the recording alone";
    }
}

// A joystick's state is sent whenever the platform sees it differ from the game's; while the
// main loop holds events, only the last state of each stick reaches the next step.
TEST(InputRecord, HeldJoystickStatesKeepOnlyTheLastOfEachStick) {
    InputRecording recording;
    InputSink& sink = CurrentInputSink();
    // CurrentInputSink is shared by the whole process. Reset points it at this recording, and the
    // test ends with Reset(nullptr) and a fresh CurrentInput.
    sink.Reset(&recording);
    // While events are held, the three states for stick 0 collapse into the last one (axis 300).
    // Stick 1's single state stays, which gives two events.
    sink.Hold(true);
    for (uint32_t x : {100u, 200u, 300u}) {
        InputEvent e{InputEventKind::Joystick, 0, 0, ""};
        e.joystick.available = true;
        e.joystick.axis[0] = x;
        sink.Deliver(e);
    }
    InputEvent second{InputEventKind::Joystick, 1, 0, ""};
    second.joystick.available = true;
    sink.Deliver(second);
    sink.Hold(false);
    // BeginStep releases the held events into one recorded step and applies them to CurrentInput,
    // which the checks after it read.
    sink.BeginStep(4);
    ASSERT_EQ(recording.steps.size(), 1u);
    ASSERT_EQ(recording.steps[0].events.size(), 2u);
    EXPECT_EQ(recording.steps[0].events[0].joystick.axis[0], 300u);
    EXPECT_EQ(CurrentInput().Joystick(0).axis[0], 300u);
    EXPECT_TRUE(CurrentInput().Joystick(1).available);
    sink.Reset(nullptr);
    CurrentInput() = InputState();
}

TEST(InputRecord, EventsReachTheInputState) {
    InputState in;
    ApplyInputEvent({InputEventKind::KeyDown, 65, 0, ""}, in, true);
    ApplyInputEvent({InputEventKind::MouseMove, 10, 20, ""}, in, true);
    ApplyInputEvent({InputEventKind::Text, 0, 0, "ok"}, in, true);
    ApplyInputEvent({InputEventKind::Close, 0, 0, ""}, in, false);
    EXPECT_TRUE(in.KeyHeld(65));
    EXPECT_EQ(in.window_mouse_x, 10);
    EXPECT_EQ(in.window_mouse_y, 20);
    EXPECT_EQ(in.KeyboardString(), "ok");
    EXPECT_TRUE(in.TakeCloseEvent());
}
