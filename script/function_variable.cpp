/*
 * Lets scripts read, write and test variables whose name arrives as a string at run time, either
 * globals or the calling instance's own variables. Each routine registered here passes its
 * arguments to one of four helpers, fixing how many indices it takes. The helpers look up the
 * name's index, fold the indices into one element number and then call the global list or the
 * instance store. VariableFunctions publishes the routines with their argument counts.
 */
#include "script/function_variable.h"

#include <array>

#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/messages.h"
#include "script/run_error.h"
#include "script/variables.h"

namespace kestrin {

namespace {

int32_t NameIndex(const RValue& name) {
    return VariableIndex(name.str());
}

// The element number of the index arguments. Both indices are checked in full: an index of
// 32000 or more is reported, a negative one is refused too, and neither reaches the store.
bool Element(std::span<const RValue> indices, int32_t& element) {
    element = 0;
    for (const RValue& index : indices) {
        const int64_t i = RoundToInt64(index.val());
        if (i >= kArrayDimension) {
            ReportRunError(MessageText(ScriptMessage::ArrayIndexTooLarge), false);
            return false;
        }
        if (i < 0) {
            ReportRunError(MessageText(ScriptMessage::NegativeArrayIndex), false);
            return false;
        }
        // Each index scales the ones before it by kArrayDimension, so indices (3, 5) give 3 *
        // kArrayDimension + 5, one index 7 gives 7, and no index gives element 0.
        element = element * kArrayDimension + static_cast<int32_t>(i);
    }
    return true;
}

// args[0] holds the name and args[1 .. indexCount] the indices. A name or element the list does
// not hold gives a cleared result, not an error.
void GlobalGet(const RValue* args, size_t indexCount, RValue& result) {
    int32_t element;
    if (!Element({args + 1, indexCount}, element)) return;
    if (!Globals().List().GetVar(NameIndex(args[0]), element, result)) result.Clear();
}

// The value follows the indices, at args[1 + indexCount]: for variable_global_array2_set that is
// args[3]. The store's return value is ignored.
void GlobalSet(const RValue* args, size_t indexCount) {
    int32_t element;
    if (!Element({args + 1, indexCount}, element)) return;
    (void)Globals().List().SetVar(NameIndex(args[0]), element, args[1 + indexCount]);
}

// Works as GlobalGet does, but against the variables of self.
void LocalGet(CScriptInstance* self, const RValue* args, size_t indexCount, RValue& result) {
    int32_t element;
    if (!Element({args + 1, indexCount}, element)) return;
    if (!GetInstanceVar(self, NameIndex(args[0]), element, result)) result.Clear();
}

void LocalSet(CScriptInstance* self, const RValue* args, size_t indexCount) {
    int32_t element;
    if (!Element({args + 1, indexCount}, element)) return;
    // A read-only built-in is silently not written.
    (void)SetInstanceVar(self, NameIndex(args[0]), element, args[1 + indexCount]);
}

} // namespace

// Only element 0 is tried, and the answer is 1.0 or 0.0 without any error report.
ROUTINE(variable_global_exists) {
    RValue value;
    r.SetReal(Globals().List().GetVar(NameIndex(a[0]), 0, value) ? 1.0 : 0.0);
}

ROUTINE(variable_local_exists) {
    RValue value;
    r.SetReal(GetInstanceVar(self, NameIndex(a[0]), 0, value) ? 1.0 : 0.0);
}

ROUTINE(variable_global_get) {
    GlobalGet(a, 0, r);
}
ROUTINE(variable_global_array_get) {
    GlobalGet(a, 1, r);
}
ROUTINE(variable_global_array2_get) {
    GlobalGet(a, 2, r);
}
ROUTINE(variable_local_get) {
    LocalGet(self, a, 0, r);
}
ROUTINE(variable_local_array_get) {
    LocalGet(self, a, 1, r);
}
ROUTINE(variable_local_array2_get) {
    LocalGet(self, a, 2, r);
}
ROUTINE(variable_global_set) {
    GlobalSet(a, 0);
}
ROUTINE(variable_global_array_set) {
    GlobalSet(a, 1);
}
ROUTINE(variable_global_array2_set) {
    GlobalSet(a, 2);
}
ROUTINE(variable_local_set) {
    LocalSet(self, a, 0);
}
ROUTINE(variable_local_array_set) {
    LocalSet(self, a, 1);
}
ROUTINE(variable_local_array2_set) {
    LocalSet(self, a, 2);
}

// Each count is the name plus the indices for a get, with one more for the value of a set. The
// table is static, so the span stays valid after the call.
std::span<const RFunctionSpec> VariableFunctions() {
    static constexpr std::array<RFunctionSpec, 14> kTable = {{
        {"variable_global_exists", &variable_global_exists, 1},
        {"variable_local_exists", &variable_local_exists, 1},
        {"variable_global_get", &variable_global_get, 1},
        {"variable_global_array_get", &variable_global_array_get, 2},
        {"variable_global_array2_get", &variable_global_array2_get, 3},
        {"variable_local_get", &variable_local_get, 1},
        {"variable_local_array_get", &variable_local_array_get, 2},
        {"variable_local_array2_get", &variable_local_array2_get, 3},
        {"variable_global_set", &variable_global_set, 2},
        {"variable_global_array_set", &variable_global_array_set, 3},
        {"variable_global_array2_set", &variable_global_array2_set, 4},
        {"variable_local_set", &variable_local_set, 2},
        {"variable_local_array_set", &variable_local_array_set, 3},
        {"variable_local_array2_set", &variable_local_array2_set, 4},
    }};
    return kTable;
}

} // namespace kestrin
