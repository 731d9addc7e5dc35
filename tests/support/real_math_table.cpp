// Prints every case of real_math_cases.h with the bits this build computes, one line each:
// FUNCTION(ARGUMENT BITS...) = RESULT BITS. Built natively and for the browser (run under
// Node), so the two tables can be compared line for line (tests/game/web_math.sh).
#include <cinttypes>
#include <cstdio>

#include "base/bit_cast.h"
#include "tests/support/real_math_cases.h"

int main() {
    using namespace kestrin::real_math_cases;
    using kestrin::BitCast;
    for (const Case& c : kCases) {
        std::printf("%s(%016" PRIx64 " %016" PRIx64 " %016" PRIx64 ") = %016" PRIx64 "\n", c.function,
                    BitCast<uint64_t>(c.x), BitCast<uint64_t>(c.y), BitCast<uint64_t>(c.z),
                    BitCast<uint64_t>(Evaluate(c)));
    }
    return 0;
}
