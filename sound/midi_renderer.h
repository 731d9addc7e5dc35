#pragma once
// Standard MIDI files rendered into the mixer's format by a software synthesiser with a
// General MIDI SoundFont (the Debian package's, or the file KESTRIN_SOUNDFONT names).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sound/mixer.h"

namespace kestrin {

// True when the bytes start as a standard MIDI file does.
bool LooksLikeMidi(std::span<const uint8_t> bytes);

// The whole piece with its last notes' release, played `tempo` times as fast as written
// (within [0.01, 100]), or none (`error` says why): bytes that are no MIDI file, or no
// SoundFont found. The result keeps the file, so it can be rendered again at another tempo.
std::shared_ptr<const PcmBuffer> RenderMidi(std::span<const uint8_t> bytes, std::string* error = nullptr,
                                            double tempo = 1);

// The length of a standard MIDI file in seconds as written (from its tempo map, or its SMPTE
// timing), or a negative number when the bytes are no MIDI file; reading is bounded by the bytes.
double MidiDurationSeconds(std::span<const uint8_t> bytes);

// Pieces rendered ahead of time, for a runner without a synthesiser (the browser's): the file
// name a piece's rendering has in that folder (its content's hash), and the folder the runner
// looks in before it tries the synthesiser (empty, the default: nowhere). A rendering found
// there is played for the piece; at another tempo it is stretched in time, which moves its
// pitch with it.
std::string RenderedMidiName(std::span<const uint8_t> bytes);
void SetRenderedMidiFolder(std::string folder);

// The SoundFont used, or empty when there is none.
std::string MidiSoundFont();

// The library MIDI is rendered with, opened on first use.
inline constexpr const char* kFluidSynthSoname = "libfluidsynth.so.3";
// Where a bundle keeps its SoundFont, beside the executable; looked at before the system's.
inline constexpr const char* kBundledSoundFont = "lib/default-GM.sf2";

} // namespace kestrin
