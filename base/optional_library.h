#pragma once
// Libraries that only some games need (FFmpeg for videos, FluidSynth for MIDI) are opened the
// first time a game uses them, so that a game that never plays a video never loads FFmpeg and
// starts where FFmpeg is not installed at all.
//
// KESTRIN_WITHOUT lists, comma-separated, the keys of optional libraries to treat as missing
// ("ffmpeg", "fluidsynth", "sdl"): how a game behaves for a player without them can be tried on any
// machine.

#include <string>
#include <string_view>

namespace kestrin {

// dlopen of `soname` (RTLD_NOW | RTLD_LOCAL), or null when it cannot be opened or `key` is
// listed in KESTRIN_WITHOUT.
void* OpenOptionalLibrary(const std::string& soname, std::string_view key);

} // namespace kestrin
