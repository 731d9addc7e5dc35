#pragma once
// Function indices as compiled code and actions hold them: a built-in's registry index, a
// script as kFirstScriptFunction + its index, an extension function as
// kFirstExtensionFunction + its id. The ranges are decided here and nowhere else.

#include <climits>
#include <cstdint>
#include <string_view>

#include "script/code.h"
#include "script/value.h"

namespace kestrin {

class CScriptInstance;

inline constexpr int32_t kFirstScriptFunction = 100000;
inline constexpr int32_t kFirstExtensionFunction = 500000;

enum class CallableKind { Builtin, Script, Extension };

// The index of script number `script`, or -1 when the number is outside the script range.
inline int32_t ScriptCallable(int32_t script) {
    return script >= 0 && script < kFirstExtensionFunction - kFirstScriptFunction ? kFirstScriptFunction + script
                                                                                  : -1;
}
// The index of extension function `id`, or -1 when no index can name it.
inline int32_t ExtensionCallable(int32_t id) {
    return id >= 0 && id <= INT32_MAX - kFirstExtensionFunction ? kFirstExtensionFunction + id : -1;
}
// The script number of a script index, and the extension id of an extension index.
inline int32_t ScriptOfCallable(int32_t index) {
    return index - kFirstScriptFunction;
}
inline int32_t ExtensionOfCallable(int32_t index) {
    return index - kFirstExtensionFunction;
}

inline CallableKind CallableKindOf(int32_t index) {
    if (index >= kFirstExtensionFunction) return CallableKind::Extension;
    if (index >= kFirstScriptFunction) return CallableKind::Script;
    return CallableKind::Builtin;
}

// A name as a call resolves it: scripts first, then extension functions, then built-ins.
// False when nothing has the name.
bool FindCallable(std::string_view name, int32_t& index);

// The fixed argument count of an index, -1 for any count (scripts), or kNoFunctionArgCount
// when nothing has the index.
int32_t CallableArgCount(int32_t index);

enum class CallOutcome {
    Called,  // the result is set
    Failed,  // a script or extension call failed; LastCodeError() has the error to report
    Missing, // no routine has the index; nothing ran
};

// Calls the function with `argc` arguments. Scripts check their argument count when
// CheckScriptArguments() asks it.
[[nodiscard]] CallOutcome CallCallable(int32_t index, CScriptInstance* self, CScriptInstance* other,
                                       int32_t argc, const RValue* args, RValue& result);

} // namespace kestrin
