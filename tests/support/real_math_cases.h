/*
 * Holds a table of math cases at awkward arguments, each with the exact bits its result must have,
 * and Evaluate turns a case into a call of the matching real_math function. A checker walks
 * kCases, calls Evaluate and compares the result's bits with the expected ones; the table printer
 * prints the same bits beside the arguments. Bits rather than values are compared, so signed zeros
 * and the sign of a NaN count, and results that differ only in the last rounded bit fail.
 */
#pragma once
// Math routines at awkward arguments and the exact bits they give (base/real_math.h): huge
// arguments to the circular functions, arguments near pi/2, subnormals, signed zeros,
// infinities and NaNs of both signs, the quadrants and zeros of atan2, lengths of huge and tiny
// vectors, exact powers of ten and the edges of overflow. The native unit test checks these
// bits; the browser test prints the same table from the WebAssembly build and compares.

#include <cstdint>
#include <limits>
#include <string_view>

#include "base/real_math.h"

namespace kestrin::real_math_cases {

// kInf comes from numeric_limits. The NaNs are built from bits so their sign and payload are
// fixed, rather than whatever a library NaN carries.
inline constexpr double kInf = std::numeric_limits<double>::infinity();
// This is the quiet NaN with the sign bit clear. Its bits 0x7ff8000000000000 are also the expected
// result of every NaN-producing case in the table.
inline constexpr double kNaN = __builtin_bit_cast(double, uint64_t{0x7ff8000000000000});
// This is the same NaN with the sign bit set. The last three cases feed it to sin, atan2 and hypot
// and expect the positive NaN bits back, so a result must not carry the argument's sign.
inline constexpr double kNegativeNaN = __builtin_bit_cast(double, uint64_t{0xfff8000000000000});

// One row of the table holds a function name that Evaluate matches, three arguments and the
// expected result's bit pattern. Functions of one or two arguments leave the rest at 0, which
// Evaluate never reads for them.
struct Case {
    const char* function;
    double x, y, z; // the arguments the function takes, in order
    // These are compared as raw bits, so 0x8000000000000000 (negative zero) differs from 0. For
    // example, sin(-0) must give negative zero back.
    uint64_t expected;
};

// clang-format off
inline constexpr Case kCases[] = {
    {"sin", 0x0p+0, 0, 0, 0x0000000000000000ULL},
    {"sin", -0x0p+0, 0, 0, 0x8000000000000000ULL},
    {"sin", 0x1p-1074, 0, 0, 0x0000000000000001ULL},
    {"sin", 0x1p-1022, 0, 0, 0x0010000000000000ULL},
    {"sin", 1e-8, 0, 0, 0x3e45798ee2308c3aULL},
    {"sin", 0x1.921fb54442d18p+0, 0, 0, 0x3ff0000000000000ULL},
    {"sin", 0x1.921fb54442d18p+1, 0, 0, 0x3ca1a62633145c07ULL},
    {"sin", 710.0, 0, 0, 0x3f0f9bd0303f6fafULL},
    {"sin", 1e22, 0, 0, 0xbfeb453ab76bf397ULL},
    {"sin", 1e300, 0, 0, 0xbfea2c16b010e385ULL},
    {"sin", -1e300, 0, 0, 0x3fea2c16b010e385ULL},
    {"sin", 0x1.fffffffffffffp+1023, 0, 0, 0x3f7452fc98b34e97ULL},
    {"sin", kInf, 0, 0, 0x7ff8000000000000ULL},
    {"sin", -kInf, 0, 0, 0x7ff8000000000000ULL},
    {"sin", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"cos", 0x0p+0, 0, 0, 0x3ff0000000000000ULL},
    {"cos", -0x0p+0, 0, 0, 0x3ff0000000000000ULL},
    {"cos", 0x1p-1074, 0, 0, 0x3ff0000000000000ULL},
    {"cos", 0x1.921fb54442d18p+0, 0, 0, 0x3c91a62633145c07ULL},
    {"cos", 0x1.921fb54442d18p+1, 0, 0, 0xbff0000000000000ULL},
    {"cos", 1e22, 0, 0, 0x3fe0be2cef01c8f4ULL},
    {"cos", 1e300, 0, 0, 0xbfe2699022adc4c1ULL},
    {"cos", -1e300, 0, 0, 0xbfe2699022adc4c1ULL},
    {"cos", 0x1.fffffffffffffp+1023, 0, 0, 0xbfefffe62ecfab75ULL},
    {"cos", kInf, 0, 0, 0x7ff8000000000000ULL},
    {"cos", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"tan", 0x0p+0, 0, 0, 0x0000000000000000ULL},
    {"tan", -0x0p+0, 0, 0, 0x8000000000000000ULL},
    {"tan", 0x1p-1074, 0, 0, 0x0000000000000001ULL},
    {"tan", 0x1.921fb54442d18p+0, 0, 0, 0x434d02967c31cdb5ULL},
    {"tan", -0x1.921fb54442d18p+0, 0, 0, 0xc34d02967c31cdb5ULL},
    {"tan", 0x1.921fb54442d17p+0, 0, 0, 0x4329153d9443ed0bULL},
    {"tan", 1e22, 0, 0, 0xbffa0f79c1b6b258ULL},
    {"tan", 1e300, 0, 0, 0x3ff6be411f37ac77ULL},
    {"tan", kInf, 0, 0, 0x7ff8000000000000ULL},
    {"tan", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"asin", 1, 0, 0, 0x3ff921fb54442d18ULL},
    {"asin", -1, 0, 0, 0xbff921fb54442d18ULL},
    {"asin", 0.5, 0, 0, 0x3fe0c152382d7366ULL},
    {"asin", -0x0p+0, 0, 0, 0x8000000000000000ULL},
    {"asin", 0x1p-1074, 0, 0, 0x0000000000000001ULL},
    {"asin", 0x1.0000000000001p+0, 0, 0, 0x7ff8000000000000ULL},
    {"asin", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"acos", 1, 0, 0, 0x0000000000000000ULL},
    {"acos", -1, 0, 0, 0x400921fb54442d18ULL},
    {"acos", 0.5, 0, 0, 0x3ff0c152382d7366ULL},
    {"acos", 0x0p+0, 0, 0, 0x3ff921fb54442d18ULL},
    {"acos", -0x1.0000000000001p+0, 0, 0, 0x7ff8000000000000ULL},
    {"atan", 0x0p+0, 0, 0, 0x0000000000000000ULL},
    {"atan", -0x0p+0, 0, 0, 0x8000000000000000ULL},
    {"atan", 0x1p-1074, 0, 0, 0x0000000000000001ULL},
    {"atan", 1, 0, 0, 0x3fe921fb54442d18ULL},
    {"atan", 1e300, 0, 0, 0x3ff921fb54442d18ULL},
    {"atan", kInf, 0, 0, 0x3ff921fb54442d18ULL},
    {"atan", -kInf, 0, 0, 0xbff921fb54442d18ULL},
    {"atan", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"atan2", 0x0p+0, 0x0p+0, 0, 0x0000000000000000ULL},
    {"atan2", -0x0p+0, 0x0p+0, 0, 0x8000000000000000ULL},
    {"atan2", 0x0p+0, -0x0p+0, 0, 0x400921fb54442d18ULL},
    {"atan2", -0x0p+0, -0x0p+0, 0, 0xc00921fb54442d18ULL},
    {"atan2", 1, 0x0p+0, 0, 0x3ff921fb54442d18ULL},
    {"atan2", -1, 0x0p+0, 0, 0xbff921fb54442d18ULL},
    {"atan2", 0x0p+0, -1, 0, 0x400921fb54442d18ULL},
    {"atan2", -0x0p+0, -1, 0, 0xc00921fb54442d18ULL},
    {"atan2", 1, 1, 0, 0x3fe921fb54442d18ULL},
    {"atan2", 1, -1, 0, 0x4002d97c7f3321d2ULL},
    {"atan2", -1, -1, 0, 0xc002d97c7f3321d2ULL},
    {"atan2", -1, 1, 0, 0xbfe921fb54442d18ULL},
    {"atan2", kInf, kInf, 0, 0x3fe921fb54442d18ULL},
    {"atan2", kInf, -kInf, 0, 0x4002d97c7f3321d2ULL},
    {"atan2", -kInf, -kInf, 0, 0xc002d97c7f3321d2ULL},
    {"atan2", 1, kInf, 0, 0x0000000000000000ULL},
    {"atan2", 1, -kInf, 0, 0x400921fb54442d18ULL},
    {"atan2", -1, -kInf, 0, 0xc00921fb54442d18ULL},
    {"atan2", 0x1p-1074, 1e300, 0, 0x0000000000000000ULL},
    {"atan2", 1e300, 0x1p-1074, 0, 0x3ff921fb54442d18ULL},
    {"atan2", kNaN, 1, 0, 0x7ff8000000000000ULL},
    {"atan2", 1, kNaN, 0, 0x7ff8000000000000ULL},
    {"hypot", 3, 4, 0, 0x4014000000000000ULL},
    {"hypot", -3, -4, 0, 0x4014000000000000ULL},
    {"hypot", 1e308, 1e308, 0, 0x7fe92c80954c51f5ULL},
    {"hypot", 1e-320, 1e-320, 0, 0x0000000000000b2eULL},
    {"hypot", 0x1p-1074, 0x0p+0, 0, 0x0000000000000001ULL},
    {"hypot", 1e200, 1e-200, 0, 0x6974e718d7d7625aULL},
    {"hypot", kInf, kNaN, 0, 0x7ff0000000000000ULL},
    {"hypot", kNaN, -kInf, 0, 0x7ff0000000000000ULL},
    {"hypot", kNaN, 1, 0, 0x7ff8000000000000ULL},
    {"log10", 1, 0, 0, 0x0000000000000000ULL},
    {"log10", 10, 0, 0, 0x3ff0000000000000ULL},
    {"log10", 100, 0, 0, 0x4000000000000000ULL},
    {"log10", 1e15, 0, 0, 0x402e000000000000ULL},
    {"log10", 1e22, 0, 0, 0x4036000000000000ULL},
    {"log10", 1e23, 0, 0, 0x4037000000000000ULL},
    {"log10", 1e-5, 0, 0, 0xc014000000000000ULL},
    {"log10", 1e308, 0, 0, 0x4073400000000000ULL},
    {"log10", 0x1p-1074, 0, 0, 0xc07434e6420f4374ULL},
    {"log10", 2, 0, 0, 0x3fd34413509f79ffULL},
    {"log10", 0x0p+0, 0, 0, 0xfff0000000000000ULL},
    {"log10", -1, 0, 0, 0x7ff8000000000000ULL},
    {"log10", kInf, 0, 0, 0x7ff0000000000000ULL},
    {"log10", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"log", 0x0p+0, 0, 0, 0xfff0000000000000ULL},
    {"log", -1, 0, 0, 0x7ff8000000000000ULL},
    {"log", 0x1p-1074, 0, 0, 0xc0874385446d71c3ULL},
    {"log", 2.718281828459045, 0, 0, 0x3ff0000000000000ULL},
    {"log", kInf, 0, 0, 0x7ff0000000000000ULL},
    {"log2", 0x1p-1074, 0, 0, 0xc090c80000000000ULL},
    {"log2", 3, 0, 0, 0x3ff95c01a39fbd68ULL},
    {"log2", 0x1.fffffffffffffp+1023, 0, 0, 0x4090000000000000ULL},
    {"exp", 1, 0, 0, 0x4005bf0a8b145769ULL},
    {"exp", 709.782712893384, 0, 0, 0x7fefffffffffff2aULL},
    {"exp", 710, 0, 0, 0x7ff0000000000000ULL},
    {"exp", -745.1332191019411, 0, 0, 0x0000000000000001ULL},
    {"exp", -746, 0, 0, 0x0000000000000000ULL},
    {"exp", 0x1p-1074, 0, 0, 0x3ff0000000000000ULL},
    {"exp", -kInf, 0, 0, 0x0000000000000000ULL},
    {"exp", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"pow", 2, 0.5, 0, 0x3ff6a09e667f3bcdULL},
    {"pow", -8, 0x1.5555555555555p-2, 0, 0x7ff8000000000000ULL},
    {"pow", 10, -308, 0, 0x000730d67819e8d2ULL},
    {"pow", 0x0p+0, -1, 0, 0x7ff0000000000000ULL},
    {"pow", -0x0p+0, -1, 0, 0xfff0000000000000ULL},
    {"pow", -0x0p+0, -3, 0, 0xfff0000000000000ULL},
    {"pow", 1.0000001, 1e10, 0, 0x7ff0000000000000ULL},
    {"pow", kNaN, 0x0p+0, 0, 0x3ff0000000000000ULL},
    {"pow", 1, kNaN, 0, 0x3ff0000000000000ULL},
    {"pow", -1, kInf, 0, 0x3ff0000000000000ULL},
    {"pow", 2, 1024, 0, 0x7ff0000000000000ULL},
    {"pow", 2, -1075, 0, 0x0000000000000000ULL},
    {"pow", -2, 3, 0, 0xc020000000000000ULL},
    {"sinh", 0x0p+0, 0, 0, 0x0000000000000000ULL},
    {"sinh", -0x0p+0, 0, 0, 0x8000000000000000ULL},
    {"sinh", 1e-300, 0, 0, 0x01a56e1fc2f8f359ULL},
    {"sinh", 0.5, 0, 0, 0x3fe0acd00fe63b97ULL},
    {"sinh", 20, 0, 0, 0x41aceb088b68e804ULL},
    {"sinh", 710.4758600739439, 0, 0, 0x7feffffffffffd3bULL},
    {"sinh", 710.476, 0, 0, 0x7ff0000000000000ULL},
    {"sinh", -710.4758600739439, 0, 0, 0xffeffffffffffd3bULL},
    {"sinh", kInf, 0, 0, 0x7ff0000000000000ULL},
    {"sinh", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"cosh", 0x0p+0, 0, 0, 0x3ff0000000000000ULL},
    {"cosh", 0.5, 0, 0, 0x3ff20ac1862ae8d0ULL},
    {"cosh", 22, 0, 0, 0x41dab5adb9c43600ULL},
    {"cosh", 710.4758600739439, 0, 0, 0x7feffffffffffd3bULL},
    {"cosh", -710.4758600739439, 0, 0, 0x7feffffffffffd3bULL},
    {"cosh", 710.476, 0, 0, 0x7ff0000000000000ULL},
    {"cosh", -kInf, 0, 0, 0x7ff0000000000000ULL},
    {"cosh", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"tanh", 0x0p+0, 0, 0, 0x0000000000000000ULL},
    {"tanh", -0x0p+0, 0, 0, 0x8000000000000000ULL},
    {"tanh", 1e-300, 0, 0, 0x01a56e1fc2f8f359ULL},
    {"tanh", 0.5, 0, 0, 0x3fdd9353d7568af3ULL},
    {"tanh", 20, 0, 0, 0x3ff0000000000000ULL},
    {"tanh", 22, 0, 0, 0x3ff0000000000000ULL},
    {"tanh", -710.4758600739439, 0, 0, 0xbff0000000000000ULL},
    {"tanh", kInf, 0, 0, 0x3ff0000000000000ULL},
    {"tanh", kNaN, 0, 0, 0x7ff8000000000000ULL},
    {"hypot3", 3, 4, 12, 0x402a000000000000ULL},
    {"hypot3", 0x0p+0, -0x0p+0, 0x0p+0, 0x0000000000000000ULL},
    {"hypot3", 1e308, 1e308, 1e308, 0x7feed4df0150215aULL},
    {"hypot3", 1e-320, 1e-320, 1e-320, 0x0000000000000db2ULL},
    {"hypot3", 1e200, 1, 1e-200, 0x6974e718d7d7625aULL},
    {"hypot3", kInf, kNaN, 0x0p+0, 0x7ff0000000000000ULL},
    {"hypot3", kNaN, 1, 2, 0x7ff8000000000000ULL},
    {"sin", kNegativeNaN, 0, 0, 0x7ff8000000000000ULL},
    {"atan2", kNegativeNaN, 1, 0, 0x7ff8000000000000ULL},
    {"hypot", kNegativeNaN, 1, 0, 0x7ff8000000000000ULL},
};
// clang-format on

inline double Evaluate(const Case& c) {
    using namespace real_math;
    // Viewing the name as a string_view makes == compare the characters, not the pointer.
    const std::string_view f = c.function;
    // The sin cases reach 1e22, 1e300 and the largest double, so the result depends on reducing
    // huge arguments exactly. -1e300 expects the bits of 1e300 with only the sign flipped, since
    // sin is odd.
    if (f == "sin") return Sin(c.x);
    // cos(1e300) and cos(-1e300) expect identical bits, since cos is even. cos of the double
    // nearest pi/2 gives a tiny positive remainder rather than 0.
    if (f == "cos") return Cos(c.x);
    // Near pi/2, tan is large but finite, and negating the argument flips only the sign bit of the
    // result.
    if (f == "tan") return Tan(c.x);
    // asin(1) and atan(1e300) expect the same bits, as both land on pi/2. Arguments a single step
    // beyond 1 in magnitude give the NaN.
    if (f == "asin") return Asin(c.x);
    if (f == "acos") return Acos(c.x);
    if (f == "atan") return Atan(c.x);
    // c.x is the first argument, the sine-side coordinate. atan2(+0, -0) expects the bits of
    // acos(-1), and atan2(-0, -0) expects the same with the sign bit set, so the signs of both
    // zeros choose the quadrant.
    if (f == "atan2") return Atan2(c.x, c.y);
    // An infinity wins over a NaN in either place and gives +infinity, while a NaN with a finite
    // partner gives the NaN. hypot(1e308, 1e308) must stay finite, so the squares cannot be summed
    // unscaled.
    if (f == "hypot") return Hypot(c.x, c.y);
    // This is the only function reading z. hypot3(1e200, 1, 1e-200) expects the same bits as
    // hypot(1e200, 1e-200), as the smaller terms vanish next to 1e200.
    if (f == "hypot3") return Hypot3(c.x, c.y, c.z);
    // Exact powers of ten, including 1e22 and 1e23, must give exact integers, and log10(0) gives
    // negative infinity.
    if (f == "log10") return Log10(c.x);
    if (f == "log") return Log(c.x);
    if (f == "log2") return Log2(c.x);
    // exp(710) overflows to infinity, exp(-745.1332191019411) gives the smallest subnormal, and
    // exp(-746) gives 0.
    if (f == "exp") return Exp(c.x);
    // pow(NaN, 0), pow(1, NaN) and pow(-1, inf) all give 1 rather than NaN. Negative zero to a
    // negative odd power gives negative infinity, and pow(2, 1024) overflows while pow(2, -1075)
    // underflows to 0.
    if (f == "pow") return Pow(c.x, c.y);
    // sinh and cosh at plus and minus 710.4758600739439 expect finite bits and at 710.476
    // infinity, which pins the overflow edge from both sides. tanh already reaches exactly 1 at
    // 20.
    if (f == "sinh") return Sinh(c.x);
    if (f == "cosh") return Cosh(c.x);
    if (f == "tanh") return Tanh(c.x);
    // A name not listed above yields kNaN.
    return kNaN;
}

} // namespace kestrin::real_math_cases
