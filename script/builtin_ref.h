#pragma once
// A built-in function that other built-ins call, named once and found once: the caller
// declares a BuiltinRef for each built-in it uses, the refs are resolved when the families
// have registered, and a call goes straight to the routine. The function table only grows,
// so a resolved index stays valid.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace kestrin {

class CScriptInstance;

struct BuiltinRef {
    std::string_view name;
    int32_t index = -1; // in the function table; -1 until resolved
};

// Finds every ref's built-in; returns the names that are not registered (their index stays -1).
std::vector<std::string> ResolveBuiltinRefs(std::span<BuiltinRef* const> refs);

// Calls the built-in with self and other and the arguments (at most 16; more are dropped);
// a ref not resolved yet is looked up now. False, with nothing run, when no built-in has the
// ref's name.
bool CallBuiltin(BuiltinRef& ref, CScriptInstance* self, CScriptInstance* other,
                 std::initializer_list<RValue> args, RValue* result = nullptr);

} // namespace kestrin
