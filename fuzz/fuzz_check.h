#pragma once
// What every fuzz target asserts with: a broken promise aborts, which the fuzzer reports with
// the input that broke it (assert would vanish from a release-flagged build).

#include <cstdlib>

namespace kestrin::fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace kestrin::fuzz
