// room_goto, room_goto_previous, room_goto_next, room_restart, room_previous, room_next:
// requests go through room_request and are carried out by the main loop after the step.

#include <string>

#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/run_error.h"
#include "script/value.h"
#include "world/function_room.h"
#include "world/game_world.h"
#include "world/messages.h"

namespace kestrin {

namespace {

void Fatal(const std::string& text) {
    ReportRunError(text, true);
    World().room_request = kRequestAbort;
}

void Goto(int32_t numb) {
    CGameWorld& world = World();
    if (!world.RoomExists(numb)) {
        Fatal(msg::kUnexistingRoom + std::to_string(numb));
        return;
    }
    world.room_request = numb;
}

int32_t RoomArgument(const RValue& value) {
    return RoundToInt32Saturated(value.val(), -1);
}

ROUTINE(room_goto) {
    Goto(RoomArgument(a[0]));
}

// A current room missing from the room order has no neighbour either: the same error as
// at the ends, rather than a request for room -1 that would silently do nothing.
ROUTINE(room_goto_previous) {
    const int32_t previous = World().RoomPrevious(World().CurrentIndex());
    if (previous < 0)
        Fatal(msg::kPreviousBeforeFirst);
    else
        Goto(previous);
}

ROUTINE(room_goto_next) {
    const int32_t next = World().RoomNext(World().CurrentIndex());
    if (next < 0)
        Fatal(msg::kNextAfterLast);
    else
        Goto(next);
}

ROUTINE(room_restart) {
    Goto(World().CurrentIndex());
}

ROUTINE(room_previous) {
    r.SetReal(World().RoomPrevious(RoomArgument(a[0])));
}

ROUTINE(room_next) {
    r.SetReal(World().RoomNext(RoomArgument(a[0])));
}

constexpr RFunctionSpec kRoomFunctions[] = {
    {"room_goto", room_goto, 1},           {"room_goto_previous", room_goto_previous, 0},
    {"room_goto_next", room_goto_next, 0}, {"room_previous", room_previous, 1},
    {"room_next", room_next, 1},           {"room_restart", room_restart, 0},
};

} // namespace

std::span<const RFunctionSpec> RoomFunctions() {
    return kRoomFunctions;
}

} // namespace kestrin
