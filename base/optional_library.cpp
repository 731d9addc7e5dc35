/*
 * Opens a shared library with dlopen, or returns null as if it were missing when its key is an
 * item of KESTRIN_WITHOUT.
 */
#include "base/optional_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace kestrin {

namespace {

bool Hidden(std::string_view key) {
    const char* list = std::getenv("KESTRIN_WITHOUT");
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Only whole items match: "ffmpeg,sdl" hides "sdl" but not "sd".
        if (rest.substr(0, comma) == key) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace

void* OpenOptionalLibrary(const std::string& soname, std::string_view key) {
    if (Hidden(key)) return nullptr;
    return ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace kestrin
