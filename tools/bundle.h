#pragma once
// `kestrin build --bundle`: a folder that plays a game on a Linux machine with only a base
// system. DIR/NAME is the game (NAME is the folder's last part); DIR/lib holds every shared
// library the game and its optional services (window, videos, MIDI) need beyond what the
// player's system provides, each with its run path set to its own folder, and their licences
// under DIR/lib/licenses; the SoundFont comes along when the game has MIDI; DIR/NAME.desktop
// and DIR/NAME.png let a desktop show it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrin {

struct GameData;

// Writes the bundle of `program` (the runner's executable image) and `data` (the game data,
// as `kestrin build` appends it). False, after a message on standard error, when it cannot.
bool WriteBundle(std::span<const uint8_t> program, std::span<const uint8_t> data, const GameData& game,
                 const std::string& dir);

// The libraries a bundle leaves to the player's system, by soname: the C library and the
// loader (they must match the kernel's and each other), the GL driver (it must match the
// player's GPU), and the display and audio server clients (they must match the player's
// servers; SDL opens the system's).
bool TakenFromSystem(std::string_view soname);

} // namespace kestrin
