#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "base/bit_cast.h"
#include "base/real_math.h"
#include "script/value.h"
#include "tests/support/real_math_cases.h"

using namespace kestrin;

namespace {

uint64_t Bits(double x) {
    return BitCast<uint64_t>(x);
}

// Every awkward case gives exactly the bits recorded for it; the browser build is compared
// with the same table (tests/game/web_math.sh).
TEST(RealMath, AwkwardArgumentsGiveTheRecordedBits) {
    for (const real_math_cases::Case& c : real_math_cases::kCases) {
        const uint64_t got = Bits(real_math_cases::Evaluate(c));
        char args[80];
        std::snprintf(args, sizeof args, "%a %a %a", c.x, c.y, c.z);
        EXPECT_EQ(got, c.expected) << c.function << "(" << args << ") gave " << std::hex << got;
    }
}

// The routines are the C library's functions, not something else under their names: on random
// arguments over the ranges games use and the whole range of reals, within 2 ulp of the
// C library, and with its NaNs, infinities and zeros in the same places.
TEST(RealMath, AgreesWithTheCLibraryWithinTwoUlp) {
    struct One {
        const char* name;
        double (*ours)(double);
        double (*library)(double);
    };
    const One ones[] = {{"sin", real_math::Sin, [](double x) { return std::sin(x); }},
                        {"cos", real_math::Cos, [](double x) { return std::cos(x); }},
                        {"tan", real_math::Tan, [](double x) { return std::tan(x); }},
                        {"asin", real_math::Asin, [](double x) { return std::asin(x); }},
                        {"acos", real_math::Acos, [](double x) { return std::acos(x); }},
                        {"atan", real_math::Atan, [](double x) { return std::atan(x); }},
                        {"exp", real_math::Exp, [](double x) { return std::exp(x); }},
                        {"log", real_math::Log, [](double x) { return std::log(x); }},
                        {"log2", real_math::Log2, [](double x) { return std::log2(x); }},
                        {"log10", real_math::Log10, [](double x) { return std::log10(x); }},
                        {"sinh", real_math::Sinh, [](double x) { return std::sinh(x); }},
                        {"cosh", real_math::Cosh, [](double x) { return std::cosh(x); }},
                        {"tanh", real_math::Tanh, [](double x) { return std::tanh(x); }},
                        {"sqrt", real_math::Sqrt, [](double x) { return std::sqrt(x); }}};
    struct Two {
        const char* name;
        double (*ours)(double, double);
        double (*library)(double, double);
    };
    const Two twos[] = {{"atan2", real_math::Atan2, [](double y, double x) { return std::atan2(y, x); }},
                        {"pow", real_math::Pow, [](double x, double y) { return std::pow(x, y); }},
                        {"hypot", real_math::Hypot, [](double x, double y) { return std::hypot(x, y); }}};
    std::mt19937_64 random(36);
    auto argument = [&](int i) {
        const uint64_t r = random();
        const double u = static_cast<double>(r >> 11) / 9007199254740992.0;
        switch (i % 4) {
        case 0:
            return (u * 2 - 1) * 10;
        case 1:
            return (u * 2 - 1) * 1000;
        case 2:
            return (u * 2 - 1) * 720;
        default:
            return BitCast<double>(r); // any bits: subnormals, huge, NaN
        }
    };
    auto close = [](double ours, double library) {
        if (std::isnan(library)) return Bits(ours) == real_math::kCanonicalNaNBits;
        if (std::isinf(library) || library == 0) return Bits(ours) == Bits(library);
        if (std::signbit(ours) != std::signbit(library)) return false;
        const int64_t a = static_cast<int64_t>(Bits(ours)), b = static_cast<int64_t>(Bits(library));
        return (a > b ? a - b : b - a) <= 2;
    };
    for (const One& f : ones) {
        for (int i = 0; i < 20000; ++i) {
            const double x = argument(i);
            EXPECT_TRUE(close(f.ours(x), f.library(x))) << f.name << "(" << x << ")";
        }
    }
    for (const Two& f : twos) {
        for (int i = 0; i < 20000; ++i) {
            const double x = f.ours == real_math::Pow ? std::fabs(argument(i)) : argument(i);
            const double y = argument(i + 1);
            EXPECT_TRUE(close(f.ours(x, y), f.library(x, y))) << f.name << "(" << x << ", " << y << ")";
        }
    }
}

// The three-argument length keeps the formula the native runner used before (GCC's library),
// bit for bit, on finite arguments.
TEST(RealMath, Hypot3KeepsTheFormerNativeBits) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        double v[3];
        for (double& x : v) {
            const uint64_t r = random();
            x = i % 2 ? std::ldexp(static_cast<double>(r >> 11), static_cast<int>(r % 40) - 60)
                      : BitCast<double>(r & 0x7fefffffffffffffULL) * (r & 1 ? -1.0 : 1.0);
        }
        EXPECT_EQ(Bits(real_math::Hypot3(v[0], v[1], v[2])), Bits(std::hypot(v[0], v[1], v[2])))
            << v[0] << " " << v[1] << " " << v[2];
    }
}

// A NaN of any sign or payload becomes the canonical NaN when it becomes a script value.
TEST(RealMath, ScriptValuesHoldOnlyTheCanonicalNaN) {
    for (const uint64_t nan :
         {0xfff8000000000000ULL, 0x7ff8000000000001ULL, 0x7ff4000000000000ULL, 0xffffffffffffffffULL}) {
        const double x = BitCast<double>(nan);
        EXPECT_EQ(Bits(RValue(x).val()), real_math::kCanonicalNaNBits);
        RValue v(std::string_view("text"));
        v.SetReal(x);
        EXPECT_EQ(Bits(v.val()), real_math::kCanonicalNaNBits);
        v.SetReal(x);
        EXPECT_EQ(Bits(v.val()), real_math::kCanonicalNaNBits);
    }
    EXPECT_EQ(Bits(RValue(-0.0).val()), Bits(-0.0));
}

} // namespace
