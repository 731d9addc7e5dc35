#pragma once
// `kestrin build --web`: a folder any static web server can serve, playing the game in a
// browser tab: index.html, the web runner (kestrin.js, kestrin.wasm), the game data and the
// fonts the game may name (a browser has no system fonts).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrin {

// The folder `make web` wrote: KESTRIN_WEB_RUNNER, else build/web of the checkout whose
// build folder holds this executable. Empty, after a message saying how to make it, when it
// holds no runner.
std::string FindWebRunner(const std::string& executablePath);

struct GameData;

// The MIDI pieces of a game (sounds, and included files a game may load with sound_add), each
// once.
std::vector<std::vector<uint8_t>> MidiPiecesOf(const GameData& game);

// Writes the site of `data` (the game data, as `kestrin build --data-only` writes it) into
// `dir`, with each MIDI piece rendered here into dir/midi (a browser has no synthesiser).
// False, after a message on standard error, when it cannot.
bool WriteWebSite(const std::string& runner, std::span<const uint8_t> data, const std::string& title,
                  const std::string& dir, std::span<const std::vector<uint8_t>> midi = {});

} // namespace kestrin
