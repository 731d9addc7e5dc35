// The questions of the action library that are not tied to another family, running a script
// and the inherited event.

#include <cstdint>

#include "actions/action_messages.h"
#include "actions/action_support.h"
#include "actions/function_action.h"
#include "base/numeric.h"
#include "script/callable.h"
#include "script/code.h"
#include "script/errors.h"
#include "script/random.h"
#include "script/run_error.h"
#include "world/game_variables.h"
#include "world/instance.h"

namespace kestrin {

namespace {

using namespace action;

// The coordinate is relative to the instance's x, or to 0 when self is not an instance; Y does the
// same with y.
double X(CScriptInstance* self, Args a, int i) {
    const CInstance* me = AsInstance(self);
    return Rel(D(a, i), me ? me->i_x : 0);
}
double Y(CScriptInstance* self, Args a, int i) {
    const CInstance* me = AsInstance(self);
    return Rel(D(a, i), me ? me->i_y : 0);
}
void Answer(RValue& r, bool yes) {
    // Questions answer with the real 1 or 0.
    r.SetReal(yes ? 1 : 0);
}

bool Empty(CScriptInstance* self, CScriptInstance* other, Args a) {
    // An a[2] of 0 asks place_free, and any other value asks place_empty.
    BuiltinRef& routine = I(a, 2) == 0 ? fn::place_free : fn::place_empty;
    return CallReal(routine, self, other, {R(X(self, a, 0)), R(Y(self, a, 1))}) >= 0.5;
}
ROUTINE(action_if_empty) {
    Answer(r, Empty(self, other, a));
}
ROUTINE(action_if_collision) {
    Answer(r, !Empty(self, other, a));
}
// Self and other (-1, -2) are no objects here: nothing meets them.
ROUTINE(action_if_object) {
    if (const int32_t object = I(a, 0); object == -1 || object == -2) return Answer(r, false);
    Answer(r, CallReal(fn::place_meeting, self, other, {R(X(self, a, 1)), R(Y(self, a, 2)), a[0]}) >= 0.5);
}
ROUTINE(action_if_number) {
    const double count = CallReal(fn::instance_number, self, other, {a[0]});
    const double number = D(a, 1);
    // 1 asks less than, 2 greater than, and anything else asks exact equality of the count.
    switch (I(a, 2)) {
    case 1:
        return Answer(r, count < number);
    case 2:
        return Answer(r, count > number);
    default:
        return Answer(r, count == number);
    }
}
ROUTINE(action_if) {
    // The argument becomes the answer unchanged, whatever its kind.
    r = a[0];
}
ROUTINE(action_if_variable) {
    const RValue& v1 = a[0];
    const RValue& v2 = a[1];
    // Mixing a string with a number reports an error and sets no answer.
    if (v1.IsString() != v2.IsString()) return ReportRunError(msg::kActionCompareKinds, false);
    int compared = 0;
    if (v1.IsString()) {
        const int c = v1.str().compare(v2.str());
        compared = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else {
        // If either value is NaN, the difference is NaN and neither test holds. compared then
        // becomes 2, so every operator answers false.
        const double difference = v1.val() - v2.val();
        compared = difference < 0 ? -1 : difference > 0 ? 1 : 0;
        // Equal only when exactly so (not within the comparison tolerance of the language).
        if (compared == 0 && !(difference == 0)) compared = 2;
    }
    switch (I(a, 2)) {
    case 1:
        return Answer(r, compared == -1);
    case 2:
        return Answer(r, compared == 1);
    default:
        return Answer(r, compared == 0);
    }
}
ROUTINE(action_if_dice) {
    const double sides = D(a, 0);
    // Sides of 1 or less, and NaN, always answer true.
    if (!(sides > 1)) return Answer(r, true);
    const int32_t range = RoundToInt32Saturated(sides * 1000);
    // The draw is out of sides times 1000, with 1001 of those values accepted. For 6 sides that is
    // 1001 chances in 6000.
    Answer(r, RandomBelow(static_cast<uint32_t>(range)) < 1001);
}
ROUTINE(action_if_mouse) {
    const int32_t button = I(a, 0);
    // Buttons 1 to 3 are checked directly; every other value asks about button 0.
    if (button >= 1 && button <= 3)
        return Answer(r, CallReal(fn::mouse_check_button, self, other, {R(button)}) >= 0.5);
    Answer(r, CallReal(fn::mouse_check_button, self, other, {R(0)}) >= 0.5);
}
ROUTINE(action_if_aligned) {
    Answer(r, CallReal(fn::place_snapped, self, other, {a[0], a[1]}) >= 0.5);
}

// The script's own errors are reported here, as a call from code would report them.
ROUTINE(action_execute_script) {
    const int32_t script = I(a, 0);
    // An unknown script index returns with no call and no error.
    const int32_t index = ScriptCallable(script);
    if (index < 0) return;
    // a[1] to a[5] are passed as the script's five arguments, and its result lands in r.
    switch (CallCallable(index, self, other, 5, a + 1, r)) {
    case CallOutcome::Called:
    case CallOutcome::Missing:
        break;
    case CallOutcome::Failed:
        ReportRunError(LastCodeError(), false);
        // The error is cleared after reporting so that it is not reported a second time.
        ClearCodeError();
        break;
    }
}
ROUTINE(action_inherited) {
    Call(fn::event_inherited, self, other, {});
}

#undef ROUTINE

constexpr RFunctionSpec kFunctions[] = {
    {"action_if_empty", action_if_empty, 3},
    {"action_if_collision", action_if_collision, 3},
    {"action_if_object", action_if_object, 3},
    {"action_if_number", action_if_number, 3},
    {"action_if", action_if, 1},
    {"action_if_variable", action_if_variable, 3},
    {"action_if_dice", action_if_dice, 1},
    {"action_if_mouse", action_if_mouse, 1},
    {"action_if_aligned", action_if_aligned, 2},
    {"action_execute_script", action_execute_script, 6},
    {"action_inherited", action_inherited, 0},
};

} // namespace

std::span<const RFunctionSpec> ActionQuestionFunctions() {
    return kFunctions;
}

} // namespace kestrin
