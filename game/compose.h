#pragma once
// The composition root: the one place that wires the game. Lower layers declare hooks and
// small interfaces; this file hands them their implementations, in module order. The front
// end, the tests, the benchmarks and the fuzz targets all start from these entry points.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kestrin {

class CStream;
class MainLoop;
struct ErrorHooks;

// The parts of a saved game, in the order they are written. Each module writes its share of a
// part in list order, so the file's layout is the list's walk.
enum class SavedPart : uint8_t {
    Header,    // the room the game is in and the game-level values
    Globals,   // global variables
    Rooms,     // every running room copy with its instances and tiles, the last ids
    Extension, // what this runner adds after the fields every reader knows
};
// How a load reads the records there are thousands of (instances and their variables): in
// place from the file's bytes, or through the stream's reads one field at a time (the plain
// path, kept as the reference the other is compared against). Both give the same game or the
// same refusal.
enum class RecordReading : uint8_t { InPlace, Plain };

// What reading a saved game gathered: each module's change, applied only once every part was
// read, so a damaged file changes nothing. The room the game goes on in is read with the
// header and checked against the room copies read later.
struct SavedGameLoad {
    std::vector<std::function<void()>> commits;
    int32_t current_room = -1;
    RecordReading reading = RecordReading::InPlace;
};

// A module's game state, walked as one list by whatever must put every module back at once
// or carry it: a test fixture between tests, a new game in the same process, game_restart
// (and the debug window's restart), and saved games. A module that holds state adds its
// entry to ModuleStates() when it is added to the composition.
struct ModuleState {
    const char* name;
    // Back to how a process that has loaded no game finds it.
    void (*reset)();
    // What a game start and game_restart put back; null for state a restart keeps.
    void (*restart)() = nullptr;
    // The module's share of a saved-game part (nothing for parts it has no share in); null
    // for state a saved game does not carry.
    void (*save)(SavedPart part, CStream& out) = nullptr;
    // Reads what save wrote into load.commits; false when the part does not fit, StreamError
    // when cut short.
    bool (*load)(SavedPart part, CStream& in, SavedGameLoad& load) = nullptr;
};
std::span<const ModuleState> ModuleStates();
// Every module's reset, in module order (the lowest layer first).
void ResetModuleStates();
// Every module's restart, in module order.
void RestartModuleStates();

// Process-wide wiring: the built-in families (registered on first use, in module order), the
// error path, the sprite facts instances need, collision, room drawing and the world's
// hooks. Calling it again installs the same things again, which puts back whatever a test
// replaced.
void ComposeGame();

// The names error messages give the object or time line whose event was running.
void NameResourcesInErrors(ErrorHooks& hooks);

// The main loop's phases that live above the runner: the time lines, drawing the room and
// showing frames.
void ComposeMainLoop(MainLoop& loop);

// Every built-in family and variable binding, in module order (kept apart so the order can be
// compared with the manifest's).
void RegisterBuiltinFamilies();
// Every built-in variable bound to the game's routines (part of registering, and a module reset).
void BindBuiltinVariables();

} // namespace kestrin
