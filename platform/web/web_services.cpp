// The services a browser cannot give, in the web build: each says so once, on one console
// line, and then fails as a failing service fails on the desktop.

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "net/net_provider.h"
#include "platform/gl/offscreen_graphics.h"
#include "platform/native/ffi_caller.h"
#include "platform/netio/netio.h"
#include "platform/video/ffmpeg_video.h"

namespace kestrin {

namespace {

void SayOnce(std::once_flag& said, const char* line) {
    std::call_once(said, [line] { std::fprintf(stderr, "kestrin: %s\n", line); });
}

} // namespace

std::unique_ptr<OffscreenGraphics> MakeOffscreenGraphics(std::string& error) {
    error = "no offscreen GL context in the browser";
    return nullptr;
}

// Without a calling-convention library every signature is refused: definitions fail and calls
// do nothing, as on a desktop without the library.
std::shared_ptr<NativeCaller> MakeFfiNativeCaller(bool) {
    return nullptr;
}

void InstallNetTransports() {
    SetNetProviderFactory([](NetKind) -> std::unique_ptr<NetProvider> {
        static std::once_flag said;
        SayOnce(said, "multiplayer sessions (TCP/IP, serial, IPX, modem) are not available in the browser");
        return nullptr;
    });
}

std::unique_ptr<VideoSource> OpenFfmpegVideo(const std::string&, std::string& error) {
    static std::once_flag said;
    error = "videos are not available in the browser";
    SayOnce(said, error.c_str());
    return nullptr;
}

void InstallFfmpegVideo() {
    SetVideoOpener(OpenFfmpegVideo);
}

std::vector<std::string> FfmpegSonames() {
    return {};
}

} // namespace kestrin

// The C library functions Emscripten's lacks, as a system that has no such service answers.
extern "C" {

// No processes to start: execute_program and opening web pages fail as a failed start does.
int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                 char* const[], char* const[]) {
    return ENOSYS;
}

// No shared libraries in the browser: opening one fails with the reason, as a missing library
// does on the desktop (Emscripten's own dlopen would abort the page).
void* dlopen(const char*, int) {
    return nullptr;
}
void* dlsym(void*, const char*) {
    return nullptr;
}
int dlclose(void*) {
    return 0;
}
int dlinfo(void*, int, void*) {
    return -1;
}

// The browser's random source, 256 bytes at a time as getentropy allows.
ssize_t getrandom(void* buffer, size_t length, unsigned) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t done = 0; done < length;) {
        const size_t part = std::min<size_t>(length - done, 256);
        if (getentropy(bytes + done, part) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += part;
    }
    return static_cast<ssize_t>(length);
}

} // extern "C"
