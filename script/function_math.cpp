#include "script/function_math.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "base/real_math.h"
#include "base/utf.h"
#include "script/builtin_args.h"
#include "script/math_messages.h"
#include "script/random.h"
#include "script/run_error.h"
#include "script/value.h"

namespace kestrin {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToRadians = kPi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / kPi;

// A failure of the routine: the message, and the result stays the real 0.
void Fail(MathMessage message) {
    ReportRunError(MathMessageText(message), false);
}

// The result of a one-operand function, faulting as the processor would on an overflow or an
// invalid operation (sin of an infinity).
double Checked(double operand, double result) {
    return CheckArithmetic(operand, operand, result);
}

// ---- Types and numbers ----

ROUTINE(is_real) {
    r.SetReal(a[0].IsReal() ? 1.0 : 0.0);
}

ROUTINE(is_string) {
    r.SetReal(a[0].IsString() ? 1.0 : 0.0);
}

ROUTINE(abs) {
    r.SetReal(std::fabs(a[0].val()));
}

ROUTINE(round) {
    r.SetReal(Int64ToReal(RoundToInt64(a[0].val())));
}

ROUTINE(floor) {
    r.SetReal(LowBits32(FloorToInt64(a[0].val())));
}

ROUTINE(ceil) {
    r.SetReal(LowBits32(CeilToInt64(a[0].val())));
}

ROUTINE(frac) {
    const double x = a[0].val();
    r.SetReal(Checked(x, x - std::trunc(x)));
}

ROUTINE(sign) {
    const double x = a[0].val();
    r.SetReal(x <= -1e-13 ? -1.0 : (x < 1e-13 ? 0.0 : 1.0));
}

ROUTINE(sqr) {
    const double x = a[0].val();
    r.SetReal(Checked(x, x * x));
}

ROUTINE(sqrt) {
    const double x = a[0].val();
    if (x < 0.0) return Fail(MathMessage::SqrtNegative);
    r.SetReal(real_math::Sqrt(x));
}

ROUTINE(exp) {
    const double value = real_math::Exp(a[0].val());
    if (value == HUGE_VAL) return Fail(MathMessage::Exp);
    r.SetReal(value);
}

// ln, log2 and log10: defined for x > 0 only.
void Logarithm(double x, double (*function)(double), MathMessage message, RValue& result) {
    if (x <= 0.0) return Fail(message);
    result.SetReal(function(x));
}

ROUTINE(ln) {
    Logarithm(
        a[0].val(), [](double x) { return real_math::Log(x); }, MathMessage::Ln, r);
}

ROUTINE(log2) {
    Logarithm(
        a[0].val(), [](double x) { return real_math::Log2(x); }, MathMessage::Log2, r);
}

ROUTINE(log10) {
    Logarithm(
        a[0].val(), [](double x) { return real_math::Log10(x); }, MathMessage::Log10, r);
}

ROUTINE(logn) {
    const double n = a[0].val(), x = a[1].val();
    if (n <= 0.0 || n == 1.0 || x <= 0.0) return Fail(MathMessage::Logn);
    r.SetReal(real_math::Log(x) / real_math::Log(n));
}

ROUTINE(power) {
    const double x = a[0].val(), n = a[1].val();
    if (n == 0.0) return r.SetReal(1.0);
    const bool whole = n == std::trunc(n);
    if ((x < 0.0 && !whole) || (x == 0.0 && n < 0.0)) return Fail(MathMessage::Power);
    // The power routine (base/real_math.h) is within 0.52 ulp, as a product of whole powers
    // carried in extended precision would be, and it never loops over a huge exponent.
    r.SetReal(CheckArithmetic(x, n, real_math::Pow(x, n)));
}

ROUTINE(sin) {
    const double x = a[0].val();
    r.SetReal(Checked(x, real_math::Sin(x)));
}

ROUTINE(cos) {
    const double x = a[0].val();
    r.SetReal(Checked(x, real_math::Cos(x)));
}

ROUTINE(tan) {
    const double x = a[0].val();
    r.SetReal(Checked(x, real_math::Tan(x)));
}

ROUTINE(arcsin) {
    const double x = a[0].val();
    if (x < -1.0 || x > 1.0) return Fail(MathMessage::Arcsin);
    r.SetReal(real_math::Asin(x));
}

ROUTINE(arccos) {
    const double x = a[0].val();
    if (x < -1.0 || x > 1.0) return Fail(MathMessage::Arccos);
    r.SetReal(real_math::Acos(x));
}

ROUTINE(arctan) {
    r.SetReal(real_math::Atan(a[0].val()));
}

ROUTINE(arctan2) {
    r.SetReal(real_math::Atan2(a[0].val(), a[1].val()));
}

ROUTINE(degtorad) {
    r.SetReal(a[0].val() * kDegreesToRadians);
}

ROUTINE(radtodeg) {
    const double x = a[0].val();
    r.SetReal(Checked(x, x * kRadiansToDegrees));
}

enum class Extreme { Smallest, Largest };

// min and max: each argument is compared by the kind of the result so far; with arguments
// of one kind the first of equal ones wins.
void PickExtreme(Extreme which, int32_t argc, const RValue* args, RValue& result) {
    if (argc <= 0) return;
    const RValue* best = &args[0];
    for (int32_t i = 1; i < argc; ++i) {
        const RValue& a = args[i];
        bool replace;
        if (best->IsReal()) {
            replace = which == Extreme::Smallest ? !(a.val() >= best->val()) : a.val() > best->val();
        } else {
            const int order = CompareTextUtf16(a.str(), best->str());
            replace = which == Extreme::Smallest ? order < 0 : order > 0;
        }
        if (replace) best = &a;
    }
    result = *best;
}

ROUTINE(min) {
    PickExtreme(Extreme::Smallest, argc, a, r);
}

ROUTINE(max) {
    PickExtreme(Extreme::Largest, argc, a, r);
}

ROUTINE(min3) {
    PickExtreme(Extreme::Smallest, 3, a, r);
}

ROUTINE(max3) {
    PickExtreme(Extreme::Largest, 3, a, r);
}

ROUTINE(mean) {
    if (argc <= 0) return;
    // Summed in extended precision, as the quotient of 16 large values still fits a double.
    long double sum = 0.0L;
    for (int32_t i = 0; i < argc; ++i) sum += a[i].val();
    r.SetReal(static_cast<double>(sum / argc));
}

ROUTINE(median) {
    // At most 16 arguments: counting for each candidate is simpler than sorting and keeps
    // "the first in argument order" exact.
    for (int32_t i = 0; i < argc; ++i) {
        const double q = a[i].val();
        int32_t below = 0, atMost = 0;
        for (int32_t k = 0; k < argc; ++k) {
            const double v = a[k].val();
            if (v < q) ++below;
            if (v <= q) ++atMost;
        }
        if (2 * below < argc && 2 * atMost >= argc) return r.SetReal(q);
    }
}

// ---- Random numbers ----

ROUTINE(choose) {
    if (argc <= 0) return;
    r = a[RandomBelow(static_cast<uint32_t>(argc))];
}

ROUTINE(random) {
    r.SetReal(RandomReal() * a[0].val());
}

ROUTINE(random_range) {
    const double lo = std::min(a[0].val(), a[1].val());
    const double hi = std::max(a[0].val(), a[1].val());
    r.SetReal(lo + RandomReal() * (hi - lo));
}

// An integer from lo to hi inclusive. Ranges of up to 2^32 values take the integer draw;
// wider ones (only from arguments beyond the 32-bit range) scale a real draw.
double DrawBetween(int64_t lo, int64_t hi) {
    const uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1u;
    if (width != 0 && width < (uint64_t{1} << 32))
        return Int64ToReal(lo) + RandomBelow(static_cast<uint32_t>(width));
    const double span = width == 0 ? 18446744073709551616.0 : static_cast<double>(width);
    return std::min(Int64ToReal(lo) + std::floor(RandomReal() * span), Int64ToReal(hi));
}

// irandom(x) draws from 0 to floor(x); a negative x draws from floor(x) to 0.
ROUTINE(irandom) {
    const int64_t n = FloorToInt64(a[0].val());
    r.SetReal(DrawBetween(std::min<int64_t>(0, n), std::max<int64_t>(0, n)));
}

ROUTINE(irandom_range) {
    const int64_t low = FloorToInt64(a[0].val()), high = FloorToInt64(a[1].val());
    r.SetReal(DrawBetween(std::min(low, high), std::max(low, high)));
}

ROUTINE(random_set_seed) {
    SetRandomSeed(static_cast<uint32_t>(RoundToInt32(a[0].val())));
}

ROUTINE(random_get_seed) {
    r.SetReal(static_cast<int32_t>(RandomSeed()));
}

ROUTINE(randomize) {
    RandomizeSeed();
}

// ---- Geometry ----

ROUTINE(point_distance) {
    r.SetReal(real_math::Hypot(a[2].val() - a[0].val(), a[3].val() - a[1].val()));
}

ROUTINE(point_distance_3d) {
    r.SetReal(real_math::Hypot3(a[3].val() - a[0].val(), a[4].val() - a[1].val(), a[5].val() - a[2].val()));
}

ROUTINE(point_direction) {
    const double dx = a[2].val() - a[0].val();
    const double dy = a[3].val() - a[1].val();
    if (dx == 0.0) return r.SetReal(dy > 0.0 ? 270.0 : (dy < 0.0 ? 90.0 : 0.0));
    const double angle = real_math::Atan2(dy, dx) * kRadiansToDegrees;
    r.SetReal(angle > 0.0 ? 360.0 - angle : 0.0 - angle);
}

// Results within 0.0001 of an integer become that integer, so that axis directions give
// exact steps.
double SnapToInteger(double value) {
    const double nearest = std::nearbyint(value);
    return std::fabs(value - nearest) < 0.0001 ? nearest : value;
}

ROUTINE(lengthdir_x) {
    const double length = a[0].val(), direction = a[1].val();
    r.SetReal(SnapToInteger(
        CheckArithmetic(length, direction, length * real_math::Cos(direction * kDegreesToRadians))));
}

ROUTINE(lengthdir_y) {
    const double length = a[0].val(), direction = a[1].val();
    r.SetReal(SnapToInteger(
        CheckArithmetic(length, direction, -length * real_math::Sin(direction * kDegreesToRadians))));
}

// The cosine of the angle between two vectors. A zero vector has no direction: 0 rather than
// a division by zero.
double Cosine(double dot, double lengths) {
    return lengths == 0.0 ? 0.0 : dot / lengths;
}

ROUTINE(dot_product) {
    const double x1 = a[0].val(), y1 = a[1].val(), x2 = a[2].val(), y2 = a[3].val();
    r.SetReal(Cosine(x1 * x2 + y1 * y2, real_math::Hypot(x1, y1) * real_math::Hypot(x2, y2)));
}

ROUTINE(dot_product_3d) {
    const double x1 = a[0].val(), y1 = a[1].val(), z1 = a[2].val();
    const double x2 = a[3].val(), y2 = a[4].val(), z2 = a[5].val();
    r.SetReal(
        Cosine(x1 * x2 + y1 * y2 + z1 * z2, real_math::Hypot3(x1, y1, z1) * real_math::Hypot3(x2, y2, z2)));
}

constexpr RFunctionSpec kMathFunctions[] = {
    {"is_real", is_real, 1},
    {"is_string", is_string, 1},
    {"abs", abs, 1},
    {"round", round, 1},
    {"floor", floor, 1},
    {"ceil", ceil, 1},
    {"frac", frac, 1},
    {"sign", sign, 1},
    {"sqr", sqr, 1},
    {"sqrt", sqrt, 1},
    {"exp", exp, 1},
    {"ln", ln, 1},
    {"log2", log2, 1},
    {"log10", log10, 1},
    {"logn", logn, 2},
    {"power", power, 2},
    {"sin", sin, 1},
    {"cos", cos, 1},
    {"tan", tan, 1},
    {"arcsin", arcsin, 1},
    {"arccos", arccos, 1},
    {"arctan", arctan, 1},
    {"arctan2", arctan2, 2},
    {"degtorad", degtorad, 1},
    {"radtodeg", radtodeg, 1},
    {"min", min, -1},
    {"max", max, -1},
    {"min3", min3, 3},
    {"max3", max3, 3},
    {"mean", mean, -1},
    {"median", median, -1},
    {"choose", choose, -1},
    {"random", random, 1},
    {"random_range", random_range, 2},
    {"irandom", irandom, 1},
    {"irandom_range", irandom_range, 2},
    {"random_set_seed", random_set_seed, 1},
    {"random_get_seed", random_get_seed, 0},
    {"randomize", randomize, 0},
    {"point_distance", point_distance, 4},
    {"point_distance_3d", point_distance_3d, 6},
    {"point_direction", point_direction, 4},
    {"lengthdir_x", lengthdir_x, 2},
    {"lengthdir_y", lengthdir_y, 2},
    {"dot_product", dot_product, 4},
    {"dot_product_3d", dot_product_3d, 6},
};

} // namespace

std::span<const RFunctionSpec> MathFunctions() {
    return kMathFunctions;
}

} // namespace kestrin
