/*
 * Registers four script built-ins that run events on demand. Each converts its arguments to
 * saturated 32-bit integers and passes the calling self and other to PerformEvent or
 * PerformObjectEvent. event_inherited instead takes the object, type and number from the event
 * that is running now.
 */
#include "world/function_event.h"

#include <cstdint>

#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/errors.h"
#include "world/event_dispatch.h"
#include "world/game_variables.h"
#include "world/game_world.h"
#include "world/object.h"

namespace kestrin {

namespace {

CInstance* AsRunnerInstance(CScriptInstance* instance) {
    return AsInstance(instance);
}

ROUTINE(event_perform) {
    PerformEvent(AsRunnerInstance(self), AsRunnerInstance(other), RoundToInt32Saturated(a[0].val()),
                 RoundToInt32Saturated(a[1].val()));
}

ROUTINE(event_perform_object) {
    PerformObjectEvent(AsRunnerInstance(self), AsRunnerInstance(other), RoundToInt32Saturated(a[0].val()),
                       RoundToInt32Saturated(a[1].val()), RoundToInt32Saturated(a[2].val()));
}

ROUTINE(event_user) {
    // Adding in 64 bits keeps a saturated argument from overflowing: argument 3 gives 13, while
    // one near INT32_MAX leaves the range and nothing is performed.
    const int64_t number = int64_t{ev_user0} + RoundToInt32Saturated(a[0].val());
    if (number < INT32_MIN || number > INT32_MAX) return;
    PerformEvent(AsRunnerInstance(self), AsRunnerInstance(other), ev_other, static_cast<int32_t>(number));
}

ROUTINE(event_inherited) {
    const EventContext& current = CurrentEvent();
    // Outside any event, or inside a time-line moment, there is no object event to inherit, so the
    // call does nothing.
    if (!current.active || current.type == kTimeLineEventType) return;
    const CObject* object = Objects().Get(current.object);
    // It also does nothing when the object has no existing parent; otherwise the parent's chain
    // supplies the event, with self and other unchanged.
    if (!object || !Objects().Exists(object->o_parent)) return;
    PerformObjectEvent(AsRunnerInstance(self), AsRunnerInstance(other), object->o_parent, current.type,
                       current.number);
}

constexpr RFunctionSpec kEventFunctions[] = {
    {"event_perform", event_perform, 2},
    {"event_perform_object", event_perform_object, 3},
    {"event_user", event_user, 1},
    {"event_inherited", event_inherited, 0},
};

} // namespace

std::span<const RFunctionSpec> EventFunctions() {
    return kEventFunctions;
}

} // namespace kestrin
