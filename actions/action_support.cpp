/*
 * Defines the helpers that every action routine shares: the argument readers, the relative flag, a
 * call that returns a real result, and the particle state. It also resolves, once, every built-in
 * listed in action_builtins.h.
 */
#include "actions/action_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "script/registry.h"
#include "script/scripts.h"

namespace kestrin {

namespace action {

int32_t I(Args a, int i) {
    return RoundToInt32Saturated(a[i].val());
}
double D(Args a, int i) {
    return a[i].val();
}
bool B(Args a, int i) {
    return IsTrue(a[i].val());
}
bool Relative() {
    return IsTrue(ArgumentRelative());
}
double Rel(double value, double base) {
    return Relative() ? value + base : value;
}

double CallReal(BuiltinRef& builtin, CScriptInstance* self, CScriptInstance* other,
                std::initializer_list<RValue> args, double missing) {
    RValue r;
    // A failed call leaves r unread and returns `missing` (0 by default), so a question about a
    // built-in that failed reads as false against the 0.5 tests the callers use.
    return CallBuiltin(builtin, self, other, args, &r) ? r.val() : missing;
}

ActionParticles& Particles() {
    // A function-local static, built on first use and shared by every routine; ResetActionState
    // clears it by assigning a fresh default, which sets every slot back to -1.
    static ActionParticles state;
    return state;
}

} // namespace action

void ResolveActionBuiltins() {
#define KESTRIN_ACTION_BUILTIN_ADDRESS(name) &action::fn::name,
    // The same X-macro list that declares the refs builds this array, so no built-in can be
    // declared without also being resolved here.
    BuiltinRef* const refs[] = {KESTRIN_ACTION_BUILTINS(KESTRIN_ACTION_BUILTIN_ADDRESS)};
#undef KESTRIN_ACTION_BUILTIN_ADDRESS
    // ResolveBuiltinRefs returns the names it could not find; an empty result means every ref is
    // usable.
    const std::vector<std::string> missing = ResolveBuiltinRefs(refs);
    if (missing.empty()) return;
    // A fault of this program, not of a game: no action may run without the built-ins it calls.
    std::fprintf(stderr, "kestrin: the action library calls built-in functions that are not registered:");
    for (const std::string& name : missing) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    std::abort();
}

void ResetActionState() {
    action::Particles() = action::ActionParticles();
}

} // namespace kestrin
