#pragma once
// Playing a loaded game under the run options: the clock (real or simulated), the seed,
// replayed and recorded input with periodic state hashes, the frame limit, and the exit
// status. The same path serves windowed and headless runs.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace kestrin {

struct RunOptions;
struct CSettings;
class InputPlatform;

// A short hash of the game state a replay must reproduce: the current room, its instances
// (ids, objects, positions, motion, alarms and variables), the globals and the random seed.
uint32_t GameStateHash();

// How many steps lie between the hashes of a recording.
inline constexpr int64_t kHashInterval = 60;

// The files --transition-frames writes: DIR/room<from>-<to>-<frame>.png for the first
// passage between two rooms, DIR/room<from>-<to>.<n>-<frame>.png for the n-th one after it,
// so a game that goes the same way twice keeps the frames of both.
class TransitionFrameNames {
public:
    explicit TransitionFrameNames(std::string folder) : folder_(std::move(folder)) {}
    // Frame 0 starts a new passage.
    std::string Next(int32_t from, int32_t to, int32_t frame);

private:
    std::string folder_;
    std::map<std::pair<int32_t, int32_t>, int32_t> passages_;
};

// Starts the game, runs the main loop to the end and ends the game; answers the exit status.
// `messages` receives what a replay or recording has to say (headless: standard error).
int PlayGame(const RunOptions& options, const CSettings& settings, bool debugMode, InputPlatform& platform,
             void (*messages)(const std::string& text));

} // namespace kestrin
