// Apart from the rest of the window: the window-system headers SDL_syswm.h brings in define
// macros (None, Status, Success) that our headers use as names.
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <cstdint>

// Last, so its macros meet nothing of ours.
#ifndef __EMSCRIPTEN__
#include <SDL_syswm.h>
#endif

namespace kestrin {

uint64_t SdlWindow::NativeHandle() const {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) return 0;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
        return static_cast<uint64_t>(info.info.x11.window);
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
        return reinterpret_cast<uintptr_t>(info.info.wl.surface);
#endif
    default:
        return 0;
    }
#endif
}

} // namespace kestrin
