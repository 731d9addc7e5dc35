/*
 * Provides the native library built-ins: define, call and free external functions, and get the
 * address of a built-in. Every one first refuses in secure mode with a non-fatal error. An
 * argument type counts as a string only when it rounds exactly to kDllTypeString, and any other
 * value means a real. Definitions return the new id as a real, which is negative on failure.
 */
#include "system/function_external.h"

#include <cstdint>
#include <string>

#include "base/file_access.h"
#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/callable.h"
#include "script/run_error.h"
#include "script/value.h"
#include "system/extension_messages.h"
#include "system/support_dll.h"

namespace kestrin {

namespace {

bool Refused() {
    if (!SecureMode()) return false;
    ReportRunError(msg::kSecureDlls, false);
    return true;
}

int32_t TypeOf(const RValue& value) {
    // For example, a type of kDllTypeString + 0.3 still counts as a string, but anything that
    // rounds elsewhere is a real.
    return RoundToInt32Saturated(value.val()) == kDllTypeString ? kDllTypeString : 0;
}

void Define(const RValue& dll, const RValue& name, int32_t calltype, const RValue& restype,
            const int32_t* types, int32_t argnumb, RValue& result) {
    const int32_t id = DefineDllFunction(dll.str(), name.str(), calltype, TypeOf(restype), types, argnumb);
    if (id < 0) ReportRunError(msg::kDllDefineFailed, false);
    result.SetReal(id);
}

ROUTINE(external_define) {
    if (Refused()) return;
    // Argument 4 gives the count of types that follow. The sum is taken in 64 bits because a
    // saturated count of INT32_MAX plus 5 would overflow in 32. For example, dll, name, calltype,
    // restype, 2, t1, t2 means argc 7.
    const int32_t argnumb = argc >= 5 ? RoundToInt32Saturated(a[4].val()) : -1;
    if (argc < 5 || int64_t{argnumb} + 5 != argc) {
        ReportRunError(msg::kExternalDefineCount, false);
        return;
    }
    if (argnumb > kMaxNativeArguments) {
        ReportRunError(msg::kDllTooManyArguments, false);
        return;
    }
    // The array is zero-filled and one entry longer, so unused entries read as reals.
    int32_t types[kMaxNativeArguments + 1]{};
    for (int32_t i = 0; i < argnumb; ++i) types[i] = TypeOf(a[5 + i]);
    if (argnumb > 4)
        for (int32_t i = 0; i < argnumb; ++i)
            if (RoundToInt32Saturated(a[5 + i].val()) != 0) {
                ReportRunError(msg::kDllStringArguments, false);
                return;
            }
    // Any call type other than kDllStdcall becomes 0.
    const int32_t calltype = RoundToInt32Saturated(a[2].val()) == kDllStdcall ? kDllStdcall : 0;
    Define(a[0], a[1], calltype, a[3], types, argnumb, r);
}

// external_defineK for K of 0 .. 4: dll, name, K argument types, result type.
template <int32_t K>
ROUTINE(external_define_typed) {
    if (Refused()) return;
    int32_t types[kMaxNativeArguments + 1]{};
    for (int32_t i = 0; i < K; ++i) types[i] = TypeOf(a[2 + i]);
    Define(a[0], a[1], 0, a[2 + K], types, K, r);
}

// external_defineK for K of 5 .. 8: dll, name, result type; all arguments are reals.
template <int32_t K>
ROUTINE(external_define_reals) {
    if (Refused()) return;
    const int32_t types[kMaxNativeArguments + 1]{};
    Define(a[0], a[1], 0, a[2], types, K, r);
}

ROUTINE(external_call) {
    if (Refused() || argc < 1) return;
    // The first argument is the id, and every argument after it is passed on.
    CallDllFunction(RoundToInt32Saturated(a[0].val(), -1), argc - 1, a + 1, r);
}

ROUTINE(external_free) {
    if (Refused()) return;
    FreeDll(a[0].str());
}

ROUTINE(get_function_address) {
    r.SetReal(-1);
    if (Refused()) return;
    int32_t index = -1;
    // Only built-ins qualify; scripts and other callables leave the result at -1.
    if (!FindCallable(a[0].str(), index) || CallableKindOf(index) != CallableKind::Builtin) return;
    const RFunction* function = FunctionAt(index);
    if (function && function->f_routine)
        r.SetReal(static_cast<double>(reinterpret_cast<uintptr_t>(function->f_routine)));
}

constexpr RFunctionSpec kExternalFunctions[] = {
    {"external_define", external_define, -1},
    {"external_call", external_call, -1},
    {"external_free", external_free, 1},
    {"get_function_address", get_function_address, 1},
    {"external_define0", external_define_typed<0>, 3},
    {"external_call0", external_call, 1},
    {"external_define1", external_define_typed<1>, 4},
    {"external_call1", external_call, 2},
    {"external_define2", external_define_typed<2>, 5},
    {"external_call2", external_call, 3},
    {"external_define3", external_define_typed<3>, 6},
    {"external_call3", external_call, 4},
    {"external_define4", external_define_typed<4>, 7},
    {"external_call4", external_call, 5},
    {"external_define5", external_define_reals<5>, 3},
    {"external_call5", external_call, 6},
    {"external_define6", external_define_reals<6>, 3},
    {"external_call6", external_call, 7},
    {"external_define7", external_define_reals<7>, 3},
    {"external_call7", external_call, 8},
    {"external_define8", external_define_reals<8>, 3},
    {"external_call8", external_call, 9},
};

} // namespace

std::span<const RFunctionSpec> ExternalFunctions() {
    return kExternalFunctions;
}

} // namespace kestrin
