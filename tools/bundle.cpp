#include "tools/bundle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "base/bitmap32.h"
#include "base/fault.h"
#include "base/file_io.h"
#include "base/image_png.h"
#include "base/stream.h"
#include "platform/sdl/sdl_library.h"
#include "platform/video/ffmpeg_video.h"
#include "sound/midi_renderer.h"
#include "sound/sound_record.h"
#include "world/game_data.h"

extern char** environ;

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Prints with the "kestrin build:" prefix and answers false, so a caller can end with `return
// Fail(...)`.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "kestrin build: %s\n", message.c_str());
    return false;
}

// Runs a program found through PATH; its standard output, or nothing when it cannot be
// started or fails (`partial` keeps the output of a failing run too).
std::optional<std::string> RunCapture(const std::vector<std::string>& argv, bool partial = false) {
    // The child's standard output goes to the pipe's write end, its standard error to /dev/null,
    // and the child closes the read end. posix_spawnp searches PATH for argv[0].
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string out;
    if (spawned == 0) {
        std::array<char, 65536> buffer;
        // Reads until end of file or a read error; whatever arrived up to that point is kept.
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) out.append(buffer.data(), size_t(n));
    }
    ::close(pipeEnds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // Even with `partial`, a failed wait answers nothing.
    if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
    // Without `partial`, anything but a normal exit with status 0 discards the output.
    if (!partial && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return std::nullopt;
    return out;
}

// The libraries `path` needs, as the system's loader finds them: soname -> file.
bool NeededLibraries(const std::string& path, std::map<std::string, std::string>& found, std::string& error) {
    // Each ldd line reads like "libexample.so.1 => /lib/x86_64-linux-gnu/libexample.so.1 (0x...)";
    // here that line gives the soname "libexample.so.1" and the file path without the trailing
    // address.
    const std::optional<std::string> out = RunCapture({"ldd", path});
    if (!out) {
        error = "cannot list the libraries of " + path + " (ldd failed)";
        return false;
    }
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) continue; // the loader itself, the kernel's vDSO
        std::string soname = line.substr(0, arrow);
        soname.erase(0, soname.find_first_not_of(" \t"));
        std::string file = line.substr(arrow + 4);
        // A single missing library fails the whole listing, naming both the program and the
        // soname.
        if (file.rfind("not found", 0) == 0) {
            error = path + " needs " + soname + ", which is not installed";
            return false;
        }
        file = file.substr(0, file.find(" ("));
        // emplace keeps the first path seen for a soname, so when several listings share a
        // dependency the earlier one wins.
        found.emplace(soname, file);
    }
    return true;
}

// Where the loader finds an optional library on this machine (its cache, as `ldconfig -p`
// lists it), or "" when it is not installed. Not opened here: opening runs the library's own
// start-up, and FFmpeg's alone loads some 130 libraries.
std::string InstalledLibrary(const std::string& soname, const std::string& cache) {
    std::istringstream lines(cache);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t");
        // The soname must be followed by a space, so "libexample.so.1" does not match a line for
        // "libexample.so.10".
        if (first == std::string::npos || line.compare(first, soname.size() + 1, soname + " ") != 0) continue;
#if defined(__x86_64__)
        // The cache lists other architectures' copies too.
        if (line.find("x86-64)") == std::string::npos) continue;
#endif
        const size_t arrow = line.find(" => ");
        // Answers the first matching line's path; a matching line without " => " is skipped.
        if (arrow != std::string::npos) return line.substr(arrow + 4);
    }
    return {};
}

bool WriteBytes(const fs::path& path, std::span<const uint8_t> bytes, bool executable) {
    // Truncates any existing file. Mode 0755 makes it executable, otherwise 0644; a stream error
    // or a permission error answers false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) return false;
    std::error_code ec;
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644), ec);
    return !ec;
}

bool WriteText(const fs::path& path, const std::string& text) {
    return WriteBytes(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, false);
}

bool SetRunPath(const fs::path& file, const std::string& runPath) {
    // Succeeds only when patchelf runs and exits with status 0.
    return RunCapture({"patchelf", "--set-rpath", runPath, file.string()}).has_value();
}

bool HasMidi(const GameData& game) {
    // Only present sound resources are decoded; a record that fails to load, or throws RunnerFault
    // while loading, is skipped rather than failing the build.
    for (const RawResource& resource : game.Resources(ResourceKind::Sound)) {
        if (!resource.present) continue;
        SoundRecord record;
        CStream in(resource.record);
        try {
            if (record.LoadFromStream(in) && LooksLikeMidi(record.data)) return true;
        } catch (const RunnerFault&) {
        }
    }
    // Included files count too: any one that looks like MIDI is enough.
    for (const CDataFile& file : game.included_files.files)
        if (LooksLikeMidi(file.s_data)) return true;
    return false;
}

// The Debian packages that installed these files: file -> package (without the architecture).
std::map<std::string, std::string> OwningPackages(const std::vector<std::string>& files) {
    std::map<std::string, std::string> owners;
    if (files.empty()) return owners;
    // Libraries live in /lib and /usr/lib alike on a merged system; the package database
    // knows one of the two names.
    std::vector<std::string> argv = {"dpkg-query", "-S"};
    // Each file is queried under both its /usr and its non-/usr name; for example,
    // "/lib/x/libexample.so.1" also asks about "/usr/lib/x/libexample.so.1".
    for (const std::string& f : files) {
        argv.push_back(f);
        if (f.rfind("/usr/", 0) == 0) argv.push_back(f.substr(4));
        else argv.push_back("/usr" + f);
    }
    // `partial` keeps the answers that were found even when dpkg-query ends with a failure status,
    // which can happen here since one of each pair of names may be unknown to it.
    const std::optional<std::string> out = RunCapture(argv, true);
    if (!out) return owners;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        // A line reads "package:arch: /path". The part before ": /" is the package, cut at its
        // first ':' to drop the architecture.
        const size_t sep = line.find(": /");
        if (sep == std::string::npos) continue;
        std::string package = line.substr(0, sep);
        if (package.find(',') != std::string::npos) continue; // a folder many packages share
        package = package.substr(0, package.find(':'));
        std::string file = line.substr(sep + 2);
        owners[file] = package;
        // The owner is recorded under both names of the file, so the later lookup by canonical
        // path hits whichever form that path takes.
        owners[file.rfind("/usr/", 0) == 0 ? file.substr(4) : "/usr" + file] = package;
    }
    return owners;
}

// A plain icon, since game data carries none: a rounded square in the runner's colours with a
// bright disc, at 64 x 64.
std::vector<uint8_t> DefaultIcon() {
    constexpr int32_t kSide = 64;
    TBitmap32 icon(kSide, kSide, 0);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            // dx and dy are how far a pixel centre lies outside the central 48 x 48 square. Only
            // corners can be over 8 away, which rounds them: at (0, 0), dx = dy = 7.5 and hypot is
            // about 10.6, so that pixel stays at the initial fill.
            const double dx = std::max(std::abs(x + 0.5 - 32.0) - 24.0, 0.0);
            const double dy = std::max(std::abs(y + 0.5 - 32.0) - 24.0, 0.0);
            if (std::hypot(dx, dy) > 8.0) continue;
            // A disc of radius 12 centred on (38, 26).
            const double disc = std::hypot(x + 0.5 - 38.0, y + 0.5 - 26.0);
            // Outside the disc, each row adds y to each of the low three bytes of the base colour;
            // with y at most 63, no byte carries into the next.
            const TColor32 colour = disc < 12.0 ? 0xFFF2C14Eu : TColor32(0xFF203A5Cu + uint32_t(y) * 0x010101u);
            icon.SetPixel(x, y, colour);
        }
    return EncodePng(icon);
}

std::string DesktopEntry(const std::string& name) {
    // Exec finds the game beside the entry itself (%k), wherever the folder was put.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + name + "\n"
           "Exec=sh -c \"exec \\\\\"\\\\$(dirname \\\\\"\\\\$0\\\\\")/" + name + "\\\\\"\" %k\n"
           "Icon=" + name + "\n"
           "Terminal=false\n"
           "Categories=Game;\n";
}

// Describes the same groups that TakenFromSystem leaves to the player's system; a change to one of
// them belongs in the other too.
constexpr const char* kLibReadme =
    "The shared libraries this game needs beyond a base Linux system, each with its run path\n"
    "set to this folder, and their licences in licenses/.\n"
    "\n"
    "Taken from the player's system instead, on purpose:\n"
    "- the C library and its loader (libc, libm, libdl, libpthread, librt, ld-linux): they must\n"
    "  match each other and the kernel; the game needs glibc 2.36 (Debian 12) or later;\n"
    "- the GL driver (libGL, libEGL, libGLX, libgbm, libdrm): it must match the player's GPU;\n"
    "- the display and audio server clients (X11, xcb, Wayland, xkbcommon, libdecor, ALSA,\n"
    "  PulseAudio, JACK, PipeWire, D-Bus): they must match the player's servers.\n"
    "Without them the game plays headless and silent (KESTRIN_HEADLESS=1), as on a machine\n"
    "without a display.\n";

} // namespace

bool TakenFromSystem(std::string_view soname) {
    static constexpr std::string_view kPrefixes[] = {
        // The C library and the loader.
        "ld-linux", "linux-vdso", "libc.so", "libm.so", "libdl.so", "libpthread.so", "librt.so",
        "libresolv.so", "libutil.so", "libanl.so", "libnsl.so", "libmvec.so", "libBrokenLocale.so",
        // The GL driver.
        "libGL.so", "libGLX", "libGLdispatch", "libEGL", "libGLES", "libOpenGL", "libgbm", "libdrm",
        // Display servers.
        "libX", "libxcb", "libxkbcommon", "libwayland-", "libdecor", "libxshmfence",
        // Audio servers and the desktop bus.
        "libasound", "libpulse", "libjack", "libpipewire", "libsndio", "libdbus-1"};
    // A plain prefix test: "libX11.so.6" matches "libX" and stays on the system, while
    // "libxml2.so.2" matches none of the prefixes and is bundled.
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](std::string_view prefix) { return soname.rfind(prefix, 0) == 0; });
}

bool WriteBundle(std::span<const uint8_t> program, std::span<const uint8_t> data, const GameData& game,
                 const std::string& dir) {
    // lexically_normal keeps a trailing separator as an empty last part, so "out/mygame/" becomes
    // "out/mygame" and the name becomes "mygame".
    fs::path folder = fs::path(dir).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    const std::string name = folder.filename().string();
    if (name.empty() || name == "." || name == "..")
        return Fail("--bundle needs a folder with a name of its own (-o DIR)");
    std::error_code ec;
    fs::create_directories(folder / "lib" / "licenses", ec);
    if (ec) return Fail("cannot make " + (folder / "lib").string() + ": " + ec.message());
    // patchelf is checked before anything is written beside the folders just made, since the
    // bundle cannot be finished without it.
    if (!RunCapture({"patchelf", "--version"}))
        return Fail("--bundle needs patchelf (Debian package patchelf) to set the libraries' run paths");

    // The program, finding its libraries in lib/ beside it, then the game data after it.
    const fs::path gameFile = folder / name;
    // patchelf rewrites a file in place, so the bare program is patched in a hidden file first and
    // the game data goes after the patched image.
    const fs::path bare = folder / ("." + name + ".program");
    if (!WriteBytes(bare, program, true) || !SetRunPath(bare, "$ORIGIN/lib"))
        return Fail("cannot write " + gameFile.string());
    std::vector<uint8_t> whole;
    // The patched program is read back with a limit of 2^31 bytes; the hidden file is removed
    // whether or not the read worked.
    const bool read = ReadRegularFile(bare.string(), whole, uint64_t(1) << 31) == FileReadStatus::Ok;
    fs::remove(bare, ec);
    if (!read) return Fail("cannot read back " + bare.string());
    whole.insert(whole.end(), data.begin(), data.end());
    if (!WriteBytes(gameFile, whole, true)) return Fail("cannot write " + gameFile.string());

    // Every library the program needs, and those its optional services open.
    std::map<std::string, std::string> libraries;
    std::string error;
    // ldd runs on the finished game file, so it reports what the real program will need.
    if (!NeededLibraries(gameFile.string(), libraries, error)) return Fail(error);
    std::vector<std::string> optional = FfmpegSonames();
    optional.push_back(kSdlSoname);
    optional.push_back(kFluidSynthSoname);
    // Tries ldconfig through PATH, then /sbin/ldconfig, then settles for an empty cache, in which
    // case every optional library is reported as not installed.
    const std::string cache = RunCapture({"ldconfig", "-p"}).value_or(RunCapture({"/sbin/ldconfig", "-p"}).value_or(""));
    for (const std::string& soname : optional) {
        const std::string path = InstalledLibrary(soname, cache);
        if (path.empty()) {
            std::fprintf(stderr, "kestrin build: note: %s is not installed here; the bundle leaves it to the player\n",
                         soname.c_str());
            continue;
        }
        libraries.emplace(soname, path);
        // Each optional library found is added along with its own dependencies; sonames already
        // present keep their first path.
        if (!NeededLibraries(path, libraries, error)) return Fail(error);
    }
    std::vector<std::string> copied;
    for (const auto& [soname, path] : libraries) {
        if (TakenFromSystem(soname)) continue;
        const fs::path target = folder / "lib" / soname;
        fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return Fail("cannot copy " + path + ": " + ec.message());
        fs::permissions(target, fs::perms(0644), ec);
        // Each copied library's run path is its own folder, so bundled libraries find their
        // bundled dependencies.
        if (!SetRunPath(target, "$ORIGIN")) return Fail("patchelf could not set the run path of " + target.string());
        // The canonical path resolves symlinks, so the package lookup uses the real file name that
        // the package database records.
        copied.push_back(fs::weakly_canonical(path, ec).string());
    }

    // The SoundFont, for a game with MIDI.
    if (HasMidi(game)) {
        const std::string font = MidiSoundFont();
        if (font.empty()) {
            std::fprintf(stderr, "kestrin build: note: the game has MIDI but no SoundFont is installed here "
                                 "(Debian package timgm6mb-soundfont)\n");
        } else {
            fs::copy_file(font, folder / kBundledSoundFont, fs::copy_options::overwrite_existing, ec);
            if (ec) return Fail("cannot copy " + font + ": " + ec.message());
            copied.push_back(fs::weakly_canonical(font, ec).string());
        }
    }

    // Licences, one file per package.
    const std::map<std::string, std::string> owners = OwningPackages(copied);
    std::set<std::string> packages;
    for (const std::string& file : copied) {
        const auto owner = owners.find(file);
        if (owner == owners.end()) {
            std::fprintf(stderr, "kestrin build: note: no package owns %s; add its licence yourself\n", file.c_str());
            continue;
        }
        if (!packages.insert(owner->second).second) continue;
        const fs::path copyright = fs::path("/usr/share/doc") / owner->second / "copyright";
        fs::copy_file(copyright, folder / "lib" / "licenses" / owner->second, fs::copy_options::overwrite_existing, ec);
        if (ec) std::fprintf(stderr, "kestrin build: note: no licence file for %s\n", owner->second.c_str());
    }

    // The README, desktop entry and icon are written last; if any of them cannot be written, the
    // bundle fails.
    if (!WriteText(folder / "lib" / "README.txt", kLibReadme) ||
        !WriteText(folder / (name + ".desktop"), DesktopEntry(name)) ||
        !WriteBytes(folder / (name + ".png"), DefaultIcon(), false))
        return Fail("cannot write into " + folder.string());
    return true;
}

} // namespace kestrin
