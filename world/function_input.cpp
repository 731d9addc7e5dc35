/*
 * Provides the keyboard, mouse, joystick and io script built-ins and the input built-in variables.
 * Most routines read or change the shared InputState from CurrentInput(), while direct key checks,
 * num lock and message pumping go to CurrentInputPlatform(). The clearing routines pump messages
 * first, so that pending input is processed before the state is cleared. The wait routines test
 * the state after each pump. Joystick routines read one of two JoystickState entries and give
 * neutral values when that device is unavailable. InputFunctions exposes the routine table, and
 * BindInputVariables registers the variables' readers and writers.
 */
#include "world/function_input.h"

#include "base/numeric.h"
#include "base/utf.h"
#include "script/builtin_args.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "world/input_state.h"
#include "world/signals.h"

namespace kestrin {

namespace {

// Pause between message pumps while a wait routine polls for input.
constexpr int kWaitMilliseconds = 50;

int32_t Int(const RValue& v) { return RoundToInt32(v.val()); }
// Script truth values are 1 and 0.
RValue Bool(bool b) { return RValue(b ? 1.0 : 0.0); }

ROUTINE(keyboard_check) { r = Bool(CurrentInput().KeyHeld(Int(a[0]))); }
ROUTINE(keyboard_check_pressed) { r = Bool(CurrentInput().KeyPressed(Int(a[0]))); }
ROUTINE(keyboard_check_released) { r = Bool(CurrentInput().KeyReleased(Int(a[0]))); }
ROUTINE(keyboard_check_direct) { r = Bool(CurrentInputPlatform().KeyDirect(Int(a[0]))); }
ROUTINE(keyboard_set_map) { CurrentInput().SetMap(Int(a[0]), Int(a[1])); }
ROUTINE(keyboard_get_map) { r = RValue(static_cast<double>(CurrentInput().GetMap(Int(a[0])))); }
ROUTINE(keyboard_unset_map) { CurrentInput().ResetMap(); }

ROUTINE(keyboard_get_numlock) {
    InputPlatform& p = CurrentInputPlatform();
    // Reported as on only while the platform says num lock is on and the num lock key is not held
    // down directly.
    r = Bool(p.NumLockOn() && !p.KeyDirect(kVkNumLock));
}

ROUTINE(keyboard_set_numlock) {
    bool wanted = IsTrue(a[0].val());
    // Nothing happens when the state already matches. Otherwise a press and a release of the num
    // lock key are fed into the input state before the platform's lock is toggled, so scripts see
    // that key go down and up.
    if (wanted == CurrentInputPlatform().NumLockOn()) return;
    CurrentInput().KeyDown(kVkNumLock);
    CurrentInput().KeyUp(kVkNumLock);
    CurrentInputPlatform().ToggleNumLock();
}

ROUTINE(keyboard_key_press) { CurrentInput().KeyDown(Int(a[0])); }
ROUTINE(keyboard_key_release) { CurrentInput().KeyUp(Int(a[0])); }

ROUTINE(keyboard_clear) {
    // Pumping first processes input already queued, so that it is cleared as well.
    CurrentInputPlatform().PumpMessages();
    CurrentInput().ClearKey(Int(a[0]));
}

// Pumps messages until `arrived` holds. Waiting ends as soon as no input can come any more,
// so a headless run never hangs.
template <typename Arrived>
void WaitForInput(Arrived arrived) {
    InputPlatform& platform = CurrentInputPlatform();
    for (;;) {
        platform.PumpMessages();
        // A termination signal ends the wait, so the game can end within a step.
        if (arrived() || !platform.InputCanArrive() || TerminationRequested()) return;
        platform.Sleep(kWaitMilliseconds);
    }
}

ROUTINE(keyboard_wait) {
    // Zeroing first means only a key recorded after this call ends the wait, not an earlier one.
    CurrentInput().keyboard_lastkey = 0;
    WaitForInput([] { return CurrentInput().keyboard_lastkey != 0; });
}

ROUTINE(mouse_check_button) { r = Bool(CurrentInput().ButtonHeld(Int(a[0]))); }
ROUTINE(mouse_check_button_pressed) { r = Bool(CurrentInput().ButtonPressed(Int(a[0]))); }
ROUTINE(mouse_check_button_released) { r = Bool(CurrentInput().ButtonReleased(Int(a[0]))); }
ROUTINE(mouse_wheel_up) { r = Bool(CurrentInput().WheelWentUp()); }
ROUTINE(mouse_wheel_down) { r = Bool(CurrentInput().WheelWentDown()); }

ROUTINE(mouse_clear) {
    CurrentInputPlatform().PumpMessages();
    CurrentInput().ClearButton(Int(a[0]));
}

ROUTINE(mouse_wait) {
    // Same as keyboard_wait, with the last mouse button.
    CurrentInput().mouse_lastbutton = 0;
    WaitForInput([] { return CurrentInput().mouse_lastbutton != 0; });
}

ROUTINE(io_clear) {
    CurrentInputPlatform().PumpMessages();
    CurrentInput().Clear();
}

ROUTINE(io_handle) { CurrentInputPlatform().PumpMessages(); }

// Joystick 2 is the system's second device; any other number means the first.
const JoystickState& Joystick(const RValue& id) { return CurrentInput().Joystick(Int(id) == 2 ? 1 : 0); }

ROUTINE(joystick_exists) { r = Bool(Joystick(a[0]).available); }
ROUTINE(joystick_name) {
    const JoystickState& j = Joystick(a[0]);
    // An unavailable joystick gives an empty name, whatever name is stored.
    r = RValue(std::string_view(j.available ? j.name : std::string()));
}
ROUTINE(joystick_axes) {
    const JoystickState& j = Joystick(a[0]);
    r = RValue(j.available ? static_cast<double>(j.axes) : 0.0);
}
ROUTINE(joystick_buttons) {
    const JoystickState& j = Joystick(a[0]);
    r = RValue(j.available ? static_cast<double>(j.buttons) : 0.0);
}
ROUTINE(joystick_has_pov) {
    const JoystickState& j = Joystick(a[0]);
    r = Bool(j.available && j.has_pov);
}

ROUTINE(joystick_direction) {
    const JoystickState& j = Joystick(a[0]);
    if (!j.available) {
        // Unavailable gives 101, the same code as a centred stick (96 + 3 + 2).
        r = RValue(101.0);
        return;
    }
    uint32_t x = j.axis[0], y = j.axis[1];
    // Each axis splits at 20000 and 44000. For y, below 20000 adds 6, 20000 to 44000 adds 3, and
    // above adds 0. For x, below 20000 adds 1, the middle adds 2, and above 44000 adds 3. For
    // example, x = 10000 and y = 50000 give 96 + 0 + 1 = 97.
    int code = 96 + (y < 20000 ? 6 : y <= 44000 ? 3 : 0) + (x < 20000 ? 1 : x > 44000 ? 3 : 2);
    r = RValue(static_cast<double>(code));
}

ROUTINE(joystick_check_button) {
    const JoystickState& j = Joystick(a[0]);
    int32_t b = Int(a[1]);
    // Button numbers 1 to 32 map to bits 0 to 31 of button_bits, so button 3 tests bit 2; numbers
    // outside the range give false.
    r = Bool(j.available && b >= 1 && b <= 32 && (j.button_bits >> (b - 1) & 1u) != 0);
}

template <int Axis>
ROUTINE(joystick_axis) {
    const JoystickState& j = Joystick(a[0]);
    // Maps a raw axis value onto about -1 to 1: 0 gives -1, 32767 gives 0 and 65534 gives 1. An
    // unavailable device gives 0.
    r = RValue(j.available ? static_cast<double>(j.axis[Axis]) / 32767.0 - 1.0 : 0.0);
}

ROUTINE(joystick_pov) {
    const JoystickState& j = Joystick(a[0]);
    // Hundredths of a degree become degrees, so 9000 gives 90; values above 36000, or no device,
    // give -1.
    r = RValue(!j.available || j.pov > 36000 ? -1.0 : static_cast<double>(j.pov) / 100.0);
}

// Names and argument counts of the input routines; the six axis routines are one template,
// instantiated per axis index 0 to 5.
constexpr RFunctionSpec kFunctions[] = {
    {"keyboard_check", keyboard_check, 1},
    {"keyboard_check_pressed", keyboard_check_pressed, 1},
    {"keyboard_check_released", keyboard_check_released, 1},
    {"keyboard_check_direct", keyboard_check_direct, 1},
    {"keyboard_set_map", keyboard_set_map, 2},
    {"keyboard_get_map", keyboard_get_map, 1},
    {"keyboard_unset_map", keyboard_unset_map, 0},
    {"keyboard_get_numlock", keyboard_get_numlock, 0},
    {"keyboard_set_numlock", keyboard_set_numlock, 1},
    {"keyboard_key_press", keyboard_key_press, 1},
    {"keyboard_key_release", keyboard_key_release, 1},
    {"keyboard_clear", keyboard_clear, 1},
    {"keyboard_wait", keyboard_wait, 0},
    {"mouse_check_button", mouse_check_button, 1},
    {"mouse_check_button_pressed", mouse_check_button_pressed, 1},
    {"mouse_check_button_released", mouse_check_button_released, 1},
    {"mouse_wheel_up", mouse_wheel_up, 0},
    {"mouse_wheel_down", mouse_wheel_down, 0},
    {"mouse_clear", mouse_clear, 1},
    {"mouse_wait", mouse_wait, 0},
    {"io_clear", io_clear, 0},
    {"io_handle", io_handle, 0},
    {"joystick_exists", joystick_exists, 1},
    {"joystick_name", joystick_name, 1},
    {"joystick_axes", joystick_axes, 1},
    {"joystick_buttons", joystick_buttons, 1},
    {"joystick_has_pov", joystick_has_pov, 1},
    {"joystick_direction", joystick_direction, 1},
    {"joystick_check_button", joystick_check_button, 2},
    {"joystick_xpos", joystick_axis<0>, 1},
    {"joystick_ypos", joystick_axis<1>, 1},
    {"joystick_zpos", joystick_axis<2>, 1},
    {"joystick_rpos", joystick_axis<3>, 1},
    {"joystick_upos", joystick_axis<4>, 1},
    {"joystick_vpos", joystick_axis<5>, 1},
    {"joystick_pov", joystick_pov, 1},
};

// Built-in variables of the input state.
bool ReadInt(int32_t value, RValue& out) {
    out = RValue(static_cast<double>(value));
    return true;
}

bool ReadMouseX(CScriptInstance*, int32_t, RValue& v) {
    v = RValue(CurrentInput().mouse_x);
    return true;
}
bool ReadMouseY(CScriptInstance*, int32_t, RValue& v) {
    v = RValue(CurrentInput().mouse_y);
    return true;
}

// One reader per int32 InputState field, chosen by member pointer at compile time; the instance
// and index arguments are unused.
template <int32_t InputState::*Field>
bool ReadField(CScriptInstance*, int32_t, RValue& v) {
    return ReadInt(CurrentInput().*Field, v);
}

template <int32_t InputState::*Field>
bool WriteField(CScriptInstance*, int32_t, const RValue& v) {
    CurrentInput().*Field = RoundToInt32(v.val());
    return true;
}

bool ReadLastChar(CScriptInstance*, int32_t, RValue& v) {
    std::string text;
    // A zero last character reads as the empty string; any other code point is encoded as UTF-8.
    if (uint32_t c = CurrentInput().keyboard_lastchar) AppendUtf8(text, static_cast<char32_t>(c));
    v = RValue(std::string_view(text));
    return true;
}

// The first character of the text, whole (not just its first byte); nothing for "".
bool WriteLastChar(CScriptInstance*, int32_t, const RValue& v) {
    std::string_view text = v.str();
    if (text.empty()) return true;
    char32_t c = 0;
    (void)DecodeUtf8(text, 0, c);
    CurrentInput().keyboard_lastchar = c;
    return true;
}

bool ReadTyped(CScriptInstance*, int32_t, RValue& v) {
    v = RValue(std::string_view(CurrentInput().KeyboardString()));
    return true;
}

bool WriteTyped(CScriptInstance*, int32_t, const RValue& v) {
    CurrentInput().SetKeyboardString(v.str());
    return true;
}

} // namespace

std::span<const RFunctionSpec> InputFunctions() { return kFunctions; }

void BindInputVariables() {
    // mouse_x and mouse_y are bound without a writer, unlike every other variable here.
    BindBuiltinVariable("mouse_x", ReadMouseX, nullptr);
    BindBuiltinVariable("mouse_y", ReadMouseY, nullptr);
    BindBuiltinVariable("mouse_button", ReadField<&InputState::mouse_button>, WriteField<&InputState::mouse_button>);
    BindBuiltinVariable("mouse_lastbutton", ReadField<&InputState::mouse_lastbutton>,
                        WriteField<&InputState::mouse_lastbutton>);
    BindBuiltinVariable("keyboard_key", ReadField<&InputState::keyboard_key>, WriteField<&InputState::keyboard_key>);
    BindBuiltinVariable("keyboard_lastkey", ReadField<&InputState::keyboard_lastkey>,
                        WriteField<&InputState::keyboard_lastkey>);
    // The last character and keyboard_string use text readers and writers, not the int32 field
    // templates.
    BindBuiltinVariable("keyboard_lastchar", ReadLastChar, WriteLastChar);
    BindBuiltinVariable("keyboard_string", ReadTyped, WriteTyped);
}

} // namespace kestrin
