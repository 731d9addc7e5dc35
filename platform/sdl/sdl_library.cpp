/*
 * Loads SDL at run time on 64-bit x86 Linux. Each function listed in sdl_functions.inc is declared
 * as a kestrin_sdl_slot_ pointer, and Load resolves every name with dlsym and fills those slots,
 * once per process. The kestrin_sdl_first_ entry points for SDL_InitSubSystem, SDL_SetHint and
 * SDL_GetError call LoadSdlLibrary before forwarding through their slots, so whichever of them
 * runs first opens the library. On other targets SDL is linked normally and LoadSdlLibrary always
 * reports success.
 */
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>

#include <SDL.h>

#include <mutex>

#include "base/optional_library.h"

#if defined(__x86_64__) && defined(__linux__)

extern "C" {
// Both kinds of entry expand to the same extern pointer, so the first-called functions have slots
// like the rest.
#define KESTRIN_SDL(name) extern void* kestrin_sdl_slot_##name;
#define KESTRIN_SDL_FIRST(name) KESTRIN_SDL(name)
#include "platform/sdl/sdl_functions.inc"
#undef KESTRIN_SDL
#undef KESTRIN_SDL_FIRST
}

namespace kestrin {
namespace {

struct Slot {
    const char* name;
    void** pointer;
};

// One entry per listed function, pairing its name with its slot's address, in the order of
// sdl_functions.inc.
constexpr Slot kSlots[] = {
#define KESTRIN_SDL(name) {#name, &kestrin_sdl_slot_##name},
#define KESTRIN_SDL_FIRST(name) KESTRIN_SDL(name)
#include "platform/sdl/sdl_functions.inc"
#undef KESTRIN_SDL
#undef KESTRIN_SDL_FIRST
};

struct Loaded {
    bool ok = false;
    std::string error;
};

// call_once runs the load a single time even with concurrent callers. The result, failure
// included, is kept in the static, so later calls return it without retrying.
const Loaded& Load() {
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = OpenOptionalLibrary(kSdlSoname, "sdl");
        if (!library) {
            loaded.error = "the window needs the SDL2 library (libSDL2-2.0.so.0, Debian package libsdl2-2.0-0)";
            return;
        }
        // Every name first, so that a library lacking one leaves the stand-ins as they were.
        void* found[std::size(kSlots)];
        for (size_t i = 0; i < std::size(kSlots); ++i) {
            found[i] = ::dlsym(library, kSlots[i].name);
            if (!found[i]) {
                loaded.error = std::string("the SDL2 library found (libSDL2-2.0.so.0) lacks ") + kSlots[i].name;
                return;
            }
        }
        // Each slot is written with an atomic release store, and only after every name has
        // resolved.
        for (size_t i = 0; i < std::size(kSlots); ++i)
            __atomic_store_n(kSlots[i].pointer, found[i], __ATOMIC_RELEASE);
        loaded.ok = true;
    });
    return loaded;
}

using InitSubSystemFn = int (*)(Uint32);
using SetHintFn = SDL_bool (*)(const char*, const char*);
using GetErrorFn = const char* (*)();

} // namespace

bool LoadSdlLibrary(std::string& error) {
    const Loaded& loaded = Load();
    // error is left untouched on success.
    if (!loaded.ok) error = loaded.error;
    return loaded.ok;
}

} // namespace kestrin

// The functions that may come first: they open the library, then go on as SDL would (or fail
// as SDL fails, with the reason as its error text).
extern "C" int kestrin_sdl_first_SDL_InitSubSystem(Uint32 flags) {
    std::string error;
    // Returns -1, SDL's own failure value, when the library cannot be loaded.
    if (!kestrin::LoadSdlLibrary(error)) return -1;
    return reinterpret_cast<kestrin::InitSubSystemFn>(kestrin_sdl_slot_SDL_InitSubSystem)(flags);
}

extern "C" SDL_bool kestrin_sdl_first_SDL_SetHint(const char* name, const char* value) {
    std::string error;
    if (!kestrin::LoadSdlLibrary(error)) return SDL_FALSE;
    return reinterpret_cast<kestrin::SetHintFn>(kestrin_sdl_slot_SDL_SetHint)(name, value);
}

extern "C" const char* kestrin_sdl_first_SDL_GetError() {
    std::string error;
    // The reason is kept in the static Loaded, so the returned pointer stays valid after the call.
    if (!kestrin::LoadSdlLibrary(error)) return kestrin::Load().error.c_str();
    return reinterpret_cast<kestrin::GetErrorFn>(kestrin_sdl_slot_SDL_GetError)();
}

#else

namespace kestrin {

// Elsewhere the executable links SDL as usual.
bool LoadSdlLibrary(std::string&) {
    return true;
}

} // namespace kestrin

#endif
