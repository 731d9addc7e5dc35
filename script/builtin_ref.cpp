/*
 * Resolves named built-in references to registry indices, and calls a built-in through its
 * reference, retrying the lookup for one not yet resolved.
 */
#include "script/builtin_ref.h"

#include "script/registry.h"

namespace kestrin {

std::vector<std::string> ResolveBuiltinRefs(std::span<BuiltinRef* const> refs) {
    std::vector<std::string> missing;
    for (BuiltinRef* ref : refs) {
        // The index takes whatever FindFunction answers, so a name not registered stays negative
        // and CallBuiltin looks it up again at its next call.
        ref->index = FindFunction(ref->name);
        if (ref->index < 0) missing.emplace_back(ref->name);
    }
    return missing;
}

bool CallBuiltin(BuiltinRef& ref, CScriptInstance* self, CScriptInstance* other,
                 std::initializer_list<RValue> args, RValue* result) {
    if (ref.index < 0) ref.index = FindFunction(ref.name);
    if (ref.index < 0) return false;
    RValue slots[kMaxArguments];
    int32_t argc = 0;
    for (const RValue& v : args) {
        if (argc == kMaxArguments) break;
        slots[argc++] = v;
    }
    RValue out;
    FunctionRoutine(ref.index)(self, other, argc, slots, out);
    // The routine always writes into the local out; it is handed on only when the caller asked for
    // a result.
    if (result) *result = std::move(out);
    return true;
}

} // namespace kestrin
