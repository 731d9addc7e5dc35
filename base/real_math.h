#pragma once
// The elementary functions every replay-relevant computation uses, one implementation for
// every build: musl's routines (third_party/musl_math), compiled from the same sources into the
// native runner and the browser runner, so a seeded run gives the same bits in both. The C
// library's own functions differ: glibc and musl round up to 8 % of sin, cos, tan, atan, atan2,
// log10, sinh, cosh, tanh and hypot results differently (1-2 ulp), and glibc picks fused
// multiply-add variants of exp, log, log2 and pow by processor. Square roots are exact
// everywhere and stay the processor's. A NaN result is always the one canonical NaN.

#include <cmath>
#include <cstdint>

#include "third_party/musl_math/musl_math.h"

namespace kestrin::real_math {

// The one NaN that reaches script values: positive, quiet, no payload.
inline constexpr uint64_t kCanonicalNaNBits = 0x7ff8000000000000ULL;
// (__builtin_bit_cast: the browser build's C++ library has no std::bit_cast.)
inline constexpr double kCanonicalNaN = __builtin_bit_cast(double, kCanonicalNaNBits);

// x, or the canonical NaN when x is any NaN (the sign and payload of a NaN depend on the
// processor and the library that made it).
inline double Canonical(double x) {
    return x == x ? x : kCanonicalNaN;
} // clang-format off

inline double Sin(double x) { return Canonical(kestrin_musl_sin(x)); }
inline double Cos(double x) { return Canonical(kestrin_musl_cos(x)); }
inline double Tan(double x) { return Canonical(kestrin_musl_tan(x)); }
inline double Asin(double x) { return Canonical(kestrin_musl_asin(x)); }
inline double Acos(double x) { return Canonical(kestrin_musl_acos(x)); }
inline double Atan(double x) { return Canonical(kestrin_musl_atan(x)); }
inline double Atan2(double y, double x) { return Canonical(kestrin_musl_atan2(y, x)); }
inline double Exp(double x) { return Canonical(kestrin_musl_exp(x)); }
inline double Log(double x) { return Canonical(kestrin_musl_log(x)); }
inline double Log2(double x) { return Canonical(kestrin_musl_log2(x)); }
inline double Log10(double x) { return Canonical(kestrin_musl_log10(x)); }
inline double Pow(double x, double y) { return Canonical(kestrin_musl_pow(x, y)); }
inline double Sinh(double x) { return Canonical(kestrin_musl_sinh(x)); }
inline double Cosh(double x) { return Canonical(kestrin_musl_cosh(x)); }
inline double Tanh(double x) { return Canonical(kestrin_musl_tanh(x)); }
inline double Hypot(double x, double y) { return Canonical(kestrin_musl_hypot(x, y)); }
inline double Sqrt(double x) { return Canonical(std::sqrt(x)); } // clang-format on

// The length of (x, y, z) without overflow in the squares: each divided by the largest
// magnitude, summed in a fixed order and square-rooted, so every build gets the same bits (the
// C++ libraries' three-argument hypot differ from each other). An infinity wins over a NaN.
double Hypot3(double x, double y, double z);

} // namespace kestrin::real_math
