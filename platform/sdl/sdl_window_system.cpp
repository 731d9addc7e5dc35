// What the window asks of the window system itself. Apart from the rest of the window: the
// headers SDL_syswm.h brings in define macros (None, Status, Success) that our headers use as
// names.
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <string>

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

void SdlWindow::SetApplicationTitle(const std::string& title) {
#if !defined(__EMSCRIPTEN__) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL holds the X library open and names only the window's title: the icon name, which
    // task bars show, is set through the library itself, looked up rather than linked.
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    using Flush = int (*)(Display*);
    const auto intern = reinterpret_cast<InternAtom>(::dlsym(x11, "XInternAtom"));
    const auto change = reinterpret_cast<ChangeProperty>(::dlsym(x11, "XChangeProperty"));
    const auto flush = reinterpret_cast<Flush>(::dlsym(x11, "XFlush"));
    if (intern && change && flush) {
        Display* display = info.info.x11.display;
        const Window window = info.info.x11.window;
        const Atom utf8 = intern(display, "UTF8_STRING", False);
        const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
        const int size = static_cast<int>(std::min<size_t>(title.size(), 1u << 16));
        for (const char* name : {"_NET_WM_ICON_NAME", "WM_ICON_NAME"})
            change(display, window, intern(display, name, False), utf8, 8, PropModeReplace, bytes, size);
        flush(display);
    }
    ::dlclose(x11);
#else
    (void)title;
#endif
}

} // namespace kestrin
