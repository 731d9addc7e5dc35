/*
 * Out-of-line halves of the real-to-integer conversions and arithmetic checks declared in
 * numeric.h. Every faulting path ends in RaiseFloatingPointFault, which throws a
 * FloatingPointFault worded by FloatingPointFaultMessage. The rounding forms round with the
 * library call first and share one range check, while the saturating forms clamp instead of
 * throwing.
 */
#include "base/numeric.h"

#include <limits>
#include <string>

namespace kestrin {

std::string_view FloatingPointFaultMessage(FloatingPointFaultKind kind) {
    switch (kind) {
    case FloatingPointFaultKind::Overflow:
        return "Floating point overflow";
    case FloatingPointFaultKind::ZeroDivide:
        return "Floating point division by zero";
    case FloatingPointFaultKind::InvalidOperation:
        break;
    }
    return "Invalid floating point operation";
}

FloatingPointFault::FloatingPointFault(FloatingPointFaultKind kind)
    : RunnerFault(std::string(FloatingPointFaultMessage(kind))), kind_(kind) {}

void RaiseFloatingPointFault(FloatingPointFaultKind kind) {
    throw FloatingPointFault(kind);
}

namespace {

// The argument is already integral; FitsInt64 is false for NaN and both infinities, so they fault
// here too, as does exactly 2^63, since the range is half-open.
int64_t IntegralToInt64(double integral) {
    if (!FitsInt64(integral)) RaiseFloatingPointFault(FloatingPointFaultKind::InvalidOperation);
    return static_cast<int64_t>(integral);
}

} // namespace

int64_t RoundToInt64Slow(double value) {
    return IntegralToInt64(std::nearbyint(value));
}
int64_t TruncToInt64(double value) {
    return IntegralToInt64(std::trunc(value));
}
int64_t FloorToInt64(double value) {
    return IntegralToInt64(std::floor(value));
}
int64_t CeilToInt64(double value) {
    return IntegralToInt64(std::ceil(value));
}

int64_t RoundToInt64Saturated(double value, int64_t fallback) {
    if (std::isnan(value)) return fallback;
    const double r = std::nearbyint(value);
    // kInt64High is 2^63, which int64_t cannot hold, hence >= rather than >.
    if (r < kInt64Low) return std::numeric_limits<int64_t>::min();
    if (r >= kInt64High) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
}

int32_t RoundToInt32SaturatedByLibrary(double value, int32_t fallback) {
    if (std::isnan(value)) return fallback;
    const double r = std::nearbyint(value);
    // Both 32-bit bounds are exact doubles, so a result equal to one still casts directly.
    if (r < -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (r > 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

int32_t TruncToInt32Saturated(double value, int32_t fallback) {
    if (std::isnan(value)) return fallback;
    const double t = std::trunc(value);
    if (t < -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (t > 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

// Reached only for a non-finite result: inf + 1 passes quietly because an operand was already
// infinite, while 1e308 * 10 faults as an overflow.
double CheckArithmeticNotFinite(double left, double right, double result) {
    if (std::isnan(result)) {
        if (!std::isnan(left) && !std::isnan(right))
            RaiseFloatingPointFault(FloatingPointFaultKind::InvalidOperation);
    } else if (std::isfinite(left) && std::isfinite(right)) {
        RaiseFloatingPointFault(FloatingPointFaultKind::Overflow);
    }
    return result;
}

double CheckedDivide(double left, double right) {
    // 0/0 is an invalid operation, 5/0 a zero divide, NaN/0 stays NaN; 1e308 / 1e-10 passes this
    // test and faults as an overflow below.
    if (right == 0.0) {
        if (std::isnan(left)) return left;
        RaiseFloatingPointFault(left == 0.0 ? FloatingPointFaultKind::InvalidOperation
                                            : FloatingPointFaultKind::ZeroDivide);
    }
    return CheckArithmetic(left, right, left / right);
}

} // namespace kestrin
