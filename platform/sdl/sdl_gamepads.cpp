/*
 * Turns SDL devices into the game's joystick states and sends changes to the game as input events.
 * Poll is called repeatedly. Each time it closes slots whose device was unplugged and fills each
 * empty slot with the lowest-indexed device not yet open, as a game controller when SDL has a
 * mapping for it and as a raw joystick otherwise. It then compares each slot's State with what
 * CurrentInput holds and delivers a Joystick event only when they differ. ControllerState and
 * RawJoystickState read the device afresh on every call, so nothing is cached between polls.
 */
#include "platform/sdl/sdl_gamepads.h"

#include <algorithm>

#include "world/input_record.h"

namespace kestrin {

namespace {

// SDL's signed axis (-32768..32767) as the system's unsigned one (0..65535).
uint32_t Unsigned(Sint16 v) {
    // Widening to int32_t first keeps the sum from wrapping: -32768 becomes 0, 0 becomes 32768 and
    // 32767 becomes 65535.
    return static_cast<uint32_t>(static_cast<int32_t>(v) + 32768);
}

// A hat position as a point-of-view angle in hundredths of a degree (65535: centred).
uint32_t PovOf(bool up, bool right, bool down, bool left) {
    // Diagonals are tested first, so up with right gives 4500 rather than 0. Opposite directions
    // held together fall through to the first single test that matches, in the order up, right,
    // down, left.
    if (up && right) return 4500;
    if (right && down) return 13500;
    if (down && left) return 22500;
    if (left && up) return 31500;
    if (up) return 0;
    if (right) return 9000;
    if (down) return 18000;
    if (left) return 27000;
    return 65535;
}

} // namespace

JoystickState ControllerState(SDL_GameController* pad) {
    JoystickState j;
    j.available = true;
    const char* name = SDL_GameControllerName(pad);
    j.name = name ? name : "Gamepad";
    // These counts are fixed for every controller, and the axis indexes and button bits below
    // follow this layout.
    j.axes = 5;
    j.buttons = 10;
    j.has_pov = true;
    auto axis = [pad](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad, a); };
    j.axis[0] = Unsigned(axis(SDL_CONTROLLER_AXIS_LEFTX));
    j.axis[1] = Unsigned(axis(SDL_CONTROLLER_AXIS_LEFTY));
    // Triggers read 0..32767; together they make one axis centred when neither is pulled.
    const int32_t z = 32767 + axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // Neither trigger gives 32767, the left alone fully pulled gives 65534 and the right alone
    // gives 0. The clamp keeps the result within 0..65535.
    j.axis[2] = static_cast<uint32_t>(std::clamp(z, 0, 65535));
    j.axis[3] = Unsigned(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    j.axis[4] = Unsigned(axis(SDL_CONTROLLER_AXIS_RIGHTX));
    constexpr SDL_GameControllerButton kButtons[] = {
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,         SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,     SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    };
    // Bit i is set for kButtons[i], so A is bit 0 and the right stick press is bit 9.
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (SDL_GameControllerGetButton(pad, kButtons[i])) j.button_bits |= 1u << i;
    auto held = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
    j.pov = PovOf(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                  held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    return j;
}

JoystickState RawJoystickState(SDL_Joystick* stick) {
    JoystickState j;
    j.available = true;
    const char* name = SDL_JoystickName(stick);
    j.name = name ? name : "Joystick";
    // SDL returns a negative count on error, which the clamp turns into 0. Larger devices are cut
    // to six axes and 32 buttons, one bit each.
    j.axes = std::clamp(SDL_JoystickNumAxes(stick), 0, 6);
    j.buttons = std::clamp(SDL_JoystickNumButtons(stick), 0, 32);
    j.has_pov = SDL_JoystickNumHats(stick) > 0;
    for (int i = 0; i < j.axes; ++i) j.axis[size_t(i)] = Unsigned(SDL_JoystickGetAxis(stick, i));
    for (int i = 0; i < j.buttons; ++i)
        if (SDL_JoystickGetButton(stick, i)) j.button_bits |= 1u << i;
    if (j.has_pov) {
        const Uint8 hat = SDL_JoystickGetHat(stick, 0);
        // Each mask test yields a nonzero byte for a held direction, which converts to true.
        j.pov = PovOf(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
    }
    return j;
}

// ready_ gates both Poll and the matching SDL_QuitSubSystem in the destructor.
SdlGamepads::SdlGamepads() {
    // Without the subsystem (no permission for the devices, say) the game has no joysticks.
    ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGamepads::~SdlGamepads() {
    // Every device is closed before the subsystem is quit.
    for (Slot& slot : slots_) Close(slot);
    if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A game controller owns its joystick, so only the controller is closed when there is one. The
// slot is then reset to empty with id -1.
void SdlGamepads::Close(Slot& slot) {
    if (slot.pad)
        SDL_GameControllerClose(slot.pad);
    else if (slot.stick)
        SDL_JoystickClose(slot.stick);
    slot = Slot{};
}

bool SdlGamepads::IsOpen(SDL_JoystickID id) const {
    // Only occupied slots are compared, so the -1 id of an empty slot never matches.
    for (const Slot& slot : slots_)
        if (slot.stick && slot.id == id) return true;
    return false;
}

void SdlGamepads::Poll() {
    if (!ready_) return;
    // Refreshes the state of open controllers before it is read below.
    SDL_GameControllerUpdate();
    for (Slot& slot : slots_)
        if (slot.stick && !SDL_JoystickGetAttached(slot.stick)) Close(slot);
    const int count = SDL_NumJoysticks();
    for (Slot& slot : slots_) {
        if (slot.stick) continue;
        // Devices are tried in SDL's index order, so each empty slot takes the lowest-indexed
        // device that is not already in a slot.
        for (int i = 0; i < count; ++i) {
            if (IsOpen(SDL_JoystickGetDeviceInstanceID(i))) continue;
            if (SDL_IsGameController(i)) {
                slot.pad = SDL_GameControllerOpen(i);
                // A controller's joystick is taken from the controller rather than opened a second
                // time, and its instance id is what IsOpen later matches.
                slot.stick = slot.pad ? SDL_GameControllerGetJoystick(slot.pad) : nullptr;
            } else {
                slot.stick = SDL_JoystickOpen(i);
            }
            if (slot.stick) {
                slot.id = SDL_JoystickInstanceID(slot.stick);
                break;
            }
            // A failed open resets the slot, closing a controller that opened without a joystick,
            // and the next device is tried.
            Close(slot);
        }
    }
    for (int32_t k = 0; k < kJoystickCount; ++k) {
        JoystickState state = State(k);
        // Only changes are delivered. A slot emptied by an unplug reads as the default state,
        // which is sent when it differs from what the game last had.
        if (state == CurrentInput().Joystick(k)) continue;
        InputEvent event(InputEventKind::Joystick, k);
        event.joystick = std::move(state);
        CurrentInputSink().Deliver(std::move(event));
    }
}

JoystickState SdlGamepads::State(int32_t slot) const {
    // Out-of-range and empty slots read as a default-constructed state. A controller slot has both
    // pointers set and is read through the controller layout.
    if (slot < 0 || slot >= kJoystickCount) return {};
    const Slot& s = slots_[size_t(slot)];
    if (s.pad) return ControllerState(s.pad);
    if (s.stick) return RawJoystickState(s.stick);
    return {};
}

} // namespace kestrin
