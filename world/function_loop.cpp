/*
 * Carries out the main loop's built-ins: game_end and game_restart only set World().room_request,
 * and sleep waits on the current loop's pacer.
 */
#include "world/function_loop.h"

#include "base/numeric.h"
#include "script/builtin_args.h"
#include "world/game_world.h"
#include "world/main_loop.h"

namespace kestrin {

namespace {

ROUTINE(game_end) {
    World().room_request = kRequestEndGame;
}

ROUTINE(game_restart) {
    World().room_request = kRequestRestart;
}

ROUTINE(sleep_routine) {
    const double micros = a[0].val() * 1000.0;
    // Zero, negative and NaN times are rejected by the negated test, and nothing waits without a
    // loop; sleep(2.5) waits 2500 microseconds.
    if (!(micros > 0) || !CurrentLoop()) return;
    CurrentLoop()->Pacer().Wait(RoundToInt64Saturated(micros));
}

constexpr RFunctionSpec kLoopFunctions[] = {
    {"game_end", game_end, 0},
    {"game_restart", game_restart, 0},
    {"sleep", sleep_routine, 1},
};

} // namespace

std::span<const RFunctionSpec> LoopFunctions() {
    return kLoopFunctions;
}

} // namespace kestrin
