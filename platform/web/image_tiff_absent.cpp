// The web build has no libtiff: TIFF images fail to load as damaged files do, after one line.

#include <cstdio>
#include <mutex>

#include "base/image_tiff.h"

namespace kestrin {

bool DecodeTiff(std::span<const uint8_t>, TBitmap32&) {
    static std::once_flag said;
    std::call_once(said, [] { std::fprintf(stderr, "kestrin: TIFF images are not available in the browser\n"); });
    return false;
}

} // namespace kestrin
