#include "base/real_math.h"

#include <algorithm>

namespace kestrin::real_math {

double Hypot3(double x, double y, double z) {
    x = std::fabs(x);
    y = std::fabs(y);
    z = std::fabs(z);
    if (std::isinf(x) || std::isinf(y) || std::isinf(z)) return HUGE_VAL;
    const double m = std::max({x, y, z});
    if (std::isnan(m) || std::isnan(x) || std::isnan(y) || std::isnan(z)) return kCanonicalNaN;
    if (m == 0.0) return 0.0;
    // The native runner's formula before this routine existed (GCC's library), kept so
    // recorded native results stay the same.
    const double a = x / m, b = y / m, c = z / m;
    return m * std::sqrt(a * a + b * b + c * c);
}

} // namespace kestrin::real_math
