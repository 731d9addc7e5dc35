#pragma once
// SDL (the window, input, audio device and gamepads) is opened the first time a run needs it,
// so a headless run, a tool command or a game on a machine without a display never loads it
// and the roughly thirty libraries it brings (X11, Wayland, PulseAudio, ALSA, D-Bus, ...).
// The calls themselves are written as usual; sdl_trampolines.S gives each SDL function the
// runner uses a stand-in of the same name.

#include <string>

namespace kestrin {

inline constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

// Opens the library once; false, with the reason, when it is missing (or listed in
// KESTRIN_WITHOUT as "sdl") or lacks a function. The reason is also what SDL_GetError returns.
bool LoadSdlLibrary(std::string& error);

} // namespace kestrin
