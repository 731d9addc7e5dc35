/*
 * Parses the kestrin command line and either plays a game or runs one of the tools. KestrinMain
 * first checks whether its own executable carries game data after its ELF image; if so, it plays
 * that data with options from KESTRIN_* variables and leaves the whole command line to the game.
 * Otherwise the first argument picks a Command* function, which parses its own options and loads a
 * project through LoadCheckedProject or a game file through LoadForTool. It then plays through
 * PlayGame or writes files. PlayGame opens the platform (falling back to headless), picks a
 * loading display and runs a Runner whose status becomes the exit status.
 */
#include "tools/cli.h"

#include "game/compose.h"
#include "game/platform_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "game/startup.h"
#include "script/function_manifest.h"
#include "tools/bundle.h"
#include "tools/web_site.h"
#include "tools/describe.h"
#include "tools/project.h"
#include "tools/project_check.h"
#include "tools/reference.h"
#include "tools/script_command.h"
#include "tools/terminal_display.h"
#include "tools/version.h"
#include "world/container.h"
#include "world/input_state.h"
#include "world/messages.h"

namespace fs = std::filesystem;

namespace kestrin {

namespace {

// Printed on standard output for --help, -h or help, and on standard error, with a failing status,
// when no arguments are given.
const char* const kMainHelp = R"(kestrin - plays games made with Kestrin, and builds them from text projects

Usage:
  kestrin run [options] GAME|PROJECT_DIR [-- game parameters]
  kestrin build PROJECT_DIR -o OUT [--data-only] [--debug] [--seed N]
  kestrin build --bundle PROJECT_DIR|GAME -o DIR
  kestrin build --web PROJECT_DIR|GAME -o DIR
  kestrin unpack GAME -o PROJECT_DIR [--force]
  kestrin info GAME | PROJECT_DIR | --builtins [--list]
  kestrin script FILE | -e CODE
  kestrin --help | --version
  kestrin COMMAND --help

Commands:
  run      play a game file (a standalone game, a raw game data file, or any file with
           game data appended) or a text project folder, built in memory
  build    build a game from a text project folder (see docs/project-format.md),
           compiling all of its code first
  unpack   turn a game back into a text project that builds to the same game
  info     show what a game holds: settings, resources, included files, sizes
  script   run a file (or -e CODE) of script code on an instance in an empty game

A standalone game (made by `kestrin build` without --data-only) plays its own data and
reads the run options from KESTRIN_* environment variables; see `kestrin run --help`.

Exit status: 0 when the game ended (or the command succeeded), 1 when the game could not
be loaded or prepared (or the command failed), 3 when a fatal error aborted the game.
)";

const char* const kRunHelp = R"(Usage: kestrin run [options] GAME [-- game parameters]
       kestrin run [options] PROJECT_DIR [-- game parameters]

Plays GAME, or the text project in PROJECT_DIR built in memory as `kestrin build
--data-only` builds it (its code errors are reported the same way). Anything after "--" is
passed to the game as its own parameters.

Options (environment variable for standalone games in brackets):
  --headless          no window and no audio device; messages and dialogs go to the
                      terminal and take their default answer        [KESTRIN_HEADLESS=1]
                      (splash screens and the game information print one line and
                      return at once)
  --frames N          stop after N steps, as if the game had ended   [KESTRIN_FRAMES=N]
  --fast              no frame waits; the step clock is simulated    [KESTRIN_FAST=1]
  --seed N            start seed of the random generator             [KESTRIN_SEED=N]
  --input FILE        replay recorded input                          [KESTRIN_INPUT=FILE]
  --record FILE       record input                                   [KESTRIN_RECORD=FILE]
  --answers FILE      answers for dialogs when headless, one a line  [KESTRIN_ANSWERS=FILE]
                      (a button number, a text, a number, a colour, a file or folder
                      name, a menu item's text or index; see docs/cli.md)
  --speed F           play at F times the room speed                 [KESTRIN_SPEED=F]
  --gamepad-map MAP   SDL game controller mappings: a file of them, or mapping lines
                                                         [KESTRIN_GAMEPAD_MAP=MAP]
  --store DIR         keep the game's registry values and high scores in DIR instead of
                      the user's store (secure mode is still the user's)  [KESTRIN_STORE=DIR]
  --audio-out FILE    write the mix as a 16-bit stereo 44,100 Hz WAV file, advanced by
                      44100/room_speed frames a step             [KESTRIN_AUDIO_OUT=FILE]
  --screenshot STEP:PATH  write the frame shown after STEP as PNG (repeatable)
                                                  [KESTRIN_SCREENSHOT=STEP:PATH;STEP:PATH]
  --transition-frames DIR  write every frame of a room transition as
                      DIR/room<from>-<to>-<frame>.png    [KESTRIN_TRANSITION_FRAMES=DIR]
                      (the n-th passage between the same rooms: room<from>-<to>.<n>-...)
  --trace             append start-up steps and faults to "Trace.log" [KESTRIN_TRACE=1]
                      (the game parameter --VTTrace and VTLOG_TRACE=1 do the same)
  --verbose           print a summary of what was loaded             [KESTRIN_VERBOSE=1]
  --debug             play in debug mode: the debug window opens beside the game (as for
                      a game built with `kestrin build --debug`)     [KESTRIN_DEBUG=1]
  --debug-commands FILE  drive the debug window from FILE, one command a line, carried
                      out between steps; `dump` prints what a window shows (implies
                      --debug; see docs/cli.md)           [KESTRIN_DEBUG_COMMANDS=FILE]

Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) a windowed run says so in one
line and plays headless. A screenshot for a step the run never reaches is a warning.
A recording (--record) keeps the answers given to dialogs; its replay gives them again.

Multiplayer (the mplay_* functions) reads these environment variables:
  KESTRIN_NET_PORT=N          the session port (default 6510)
  KESTRIN_NET_BROADCAST=ADDR  where searches without a host are broadcast (default: the
                              broadcast address of the first network interface)
  KESTRIN_NET_FIND_TIMEOUT=MS how long a session search waits for answers (default 1000)
  KESTRIN_NET_JOIN_TIMEOUT=MS how long joining waits for the host (default 5000)
  KESTRIN_NET_SERIAL_DEVICE=PATH  the serial cable's device (default /dev/ttyS<port-1>)
)";

const char* const kBuildHelp = R"(Usage: kestrin build PROJECT_DIR -o OUT [--data-only] [--debug] [--seed N]
       kestrin build --bundle PROJECT_DIR|GAME -o DIR [--debug] [--seed N]
       kestrin build --web PROJECT_DIR|GAME -o DIR [--debug] [--seed N]

Builds the text project in PROJECT_DIR (see docs/project-format.md) into OUT:
a standalone executable game (a copy of kestrin with the game data appended), or with
--data-only a game data file that `kestrin run` plays.

All of the project's code (constants, scripts, object and time-line actions, room and
instance creation code) is compiled first; every error is printed as FILE:LINE:COLUMN:
message (FILE: FIELD:LINE:COLUMN: message for code written inside a JSON file) and
nothing is written.

  -o, --output OUT   the file to write
  --data-only        write only the game data
  --debug            mark the game as built for debugging
  --seed N           seed of the builder's free choices (filler, scrambling); the same
                     project and seed give the same bytes (default: a fixed seed)
  --bundle           write a folder DIR that plays on a Linux machine with only a base
                     system: DIR/NAME (NAME is DIR's last part) is the game, DIR/lib the
                     libraries it needs (with their licences), DIR/NAME.desktop and
                     DIR/NAME.png for a desktop; GAME may be a game already built
                     (needs patchelf, Debian package patchelf)
  --web              write a folder DIR for any static web server: index.html plays the
                     game in a browser tab (the web runner from KESTRIN_WEB_RUNNER, else
                     the checkout's build/web, which `make web` writes); GAME may be a
                     game already built
)";

const char* const kUnpackHelp = R"(Usage: kestrin unpack GAME -o PROJECT_DIR [--force]

Writes the game held in GAME as a text project that `kestrin build` turns back into an
equivalent game. The folder must be new or empty unless --force is given.
)";

const char* const kInfoHelp = R"(Usage: kestrin info GAME
       kestrin info PROJECT_DIR
       kestrin info --builtins [--list]

Prints what GAME (or the text project in PROJECT_DIR) holds: settings, resource counts and names, included files, constants,
extension packages, the room order and sizes.

With --builtins, prints how many of the built-in functions and variables this runner
implements and lists the missing ones by module; with --list as well, every built-in function
as NAME COUNT, one a line ("any" for any number of arguments). docs/reference-*.md list the
functions, variables, constants, events, actions and key codes in full.
)";

const char* const kScriptHelp = R"(Usage: kestrin script FILE
       kestrin script -e CODE

Compiles FILE (or CODE given on the command line) as a program of the script language and
runs it inside an empty game: default settings, one room holding one instance (id 100001)
of an object without events, which is self and other. Built-in variables such as x and
image_index and built-in functions such as instance_create work as in any game. Lines of
show_debug_message and then the result, written as string() writes it, go to standard
output; compile and run errors, with their line and position, go to standard error.

Exit status: 0, or 1 after a compile or run error.
)";

// The whole text must be an integer: "12" parses, while "12x", " 12" and "+12" fail, and a value
// outside int64 also fails through from_chars' range error.
bool ParseInt64(const std::string& text, int64_t& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// Besides needing the whole text to parse, the value must lie strictly between 0 and 1e6: "2.5"
// passes, while "0", "-1" and "1e6" fail, as does "nan", whose comparisons are false.
bool ParseDouble(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && out > 0 && out < 1e6;
}

bool AddScreenshot(const std::string& spec, RunOptions& options) {
    // Splits at the first colon, so the path may hold colons of its own: "120:shots/a:b.png" gives
    // step 120 and path "shots/a:b.png".
    size_t colon = spec.find(':');
    int64_t step;
    // A missing colon, a step that is not a non-negative integer, or an empty path after the colon
    // rejects the spec without adding anything.
    if (colon == std::string::npos || !ParseInt64(spec.substr(0, colon), step) || step < 0 ||
        colon + 1 >= spec.size())
        return false;
    options.screenshots.push_back({step, spec.substr(colon + 1)});
    return true;
}

int UsageError(const std::string& text) {
    std::fprintf(stderr, "kestrin: %s\n", text.c_str());
    std::fprintf(stderr, "Try 'kestrin --help'.\n");
    // Usage errors share the load-failure exit status, 1 by the help text.
    return kExitLoadFailed;
}

std::string ExecutablePath() {
    std::error_code ec;
    // The /proc link names the running executable; any error answers "", which callers treat as
    // unknown.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    return ReadWholeFile(path, out);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, bool executable) {
    // Writes to "OUT.part" and renames it over OUT only after the whole write succeeded, so a
    // failed write never leaves a partial OUT behind.
    std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    // The mode is set before the rename, so OUT never appears without it.
    if (executable) ::chmod(temp.c_str(), 0755);
    std::error_code ec;
    fs::rename(temp, path, ec);
    // A failed rename removes the temporary file. The removal reuses `ec`, so the answer reflects
    // the removal: a failed rename followed by a successful removal answers true.
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// SDL reads controller mappings from these variables when its controller support starts;
// mappings given to the run come after the user's own.
void UseGamepadMappings(const std::string& map) {
    if (map.empty()) return;
    std::error_code ec;
    // An existing file is taken as a file of mappings and replaces any file named before; anything
    // else is taken as mapping text.
    if (fs::is_regular_file(map, ec)) {
        setenv("SDL_GAMECONTROLLERCONFIG_FILE", map.c_str(), 1);
        return;
    }
    const char* before = std::getenv("SDL_GAMECONTROLLERCONFIG");
    // Text mappings go after any the user already set, on a new line, so the user's own entries
    // come first.
    const std::string all = before && *before ? std::string(before) + "\n" + map : map;
    setenv("SDL_GAMECONTROLLERCONFIG", all.c_str(), 1);
}

// Plays the game in `gameFile`, or the game data in `data` when given.
int PlayGame(RunOptions options, const std::string& gameFile, bool standalone,
             std::vector<uint8_t>* data = nullptr) {
    // `options` is taken by value because a failed platform switches it to headless here.
    StderrMessages messages;
    TerminalProgress terminal(stderr);
    LoadingDisplay quiet;
    std::unique_ptr<GamePlatform> platform;
    if (!options.headless) {
        // The mapping variables are set before the platform opens, since SDL reads them when its
        // controller support starts.
        UseGamepadMappings(options.gamepad_map);
        std::string error;
        platform = OpenGamePlatform(error);
        // A platform that fails to open does not end the run: the error is printed and the game
        // plays headless.
        if (!platform) {
            std::fprintf(stderr, "kestrin: %s; playing headless.\n", error.c_str());
            options.headless = true;
        }
    }
    std::unique_ptr<OffscreenGraphics> offscreen;
    // An offscreen device is only opened when a headless run still has images to write; without
    // one, screenshots are reported as impossible and the run goes on.
    if (options.headless && (!options.screenshots.empty() || !options.transition_frames.empty())) {
        std::string error;
        offscreen = OpenOffscreenGraphics(error);
        if (!offscreen)
            std::fprintf(stderr, "No offscreen drawing device (%s): screenshots cannot be taken.\n",
                         error.c_str());
    }
    // The loading display is the platform's when there is one. Otherwise a windowed request with a
    // terminal on standard error gets the terminal progress, and everything else stays quiet.
    LoadingDisplay* display = &quiet;
    if (platform)
        display = &platform->Loading();
    else if (!options.headless && isatty(STDERR_FILENO))
        display = &terminal;
    if (platform) SetInputPlatform(&platform->Input());
    std::string exeDir = fs::path(ExecutablePath()).parent_path().string();
    int status;
    {
        // The Runner lives in its own scope, so it is destroyed while the input platform is still
        // set; only then is the input platform cleared.
        Runner runner(std::move(options), *display, messages);
        // Given bytes, the runner plays them and the bytes are moved in; otherwise it loads
        // `gameFile`, with `standalone` marking the program's own file.
        status = data ? runner.RunData(std::move(*data), exeDir) : runner.Run(gameFile, exeDir, standalone);
    }
    SetInputPlatform(nullptr);
    return status;
}

// The default build seed, also used when `run` plays a project, so that playing a project gives
// the same bytes as building it with --data-only and no --seed.
constexpr uint64_t kDefaultBuildSeed = 0x4B52756E47646174ull;

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Reads a project and checks all of its code; prints every error under `command`.
bool LoadCheckedProject(const std::string& command, const std::string& dir, GameData& game) {
    std::error_code ec;
    // The game.json check comes first so that a wrong folder gets this clear message instead of a
    // loader error.
    if (!fs::exists(fs::path(dir) / "game.json", ec)) {
        std::fprintf(stderr,
                     "kestrin %s: %s: not a project folder (expected a game.json file in it; "
                     "see docs/project-format.md)\n",
                     command.c_str(), dir.c_str());
        return false;
    }
    std::string error;
    if (!LoadProject(dir, game, error)) {
        std::fprintf(stderr, "kestrin %s: %s\n", command.c_str(), error.c_str());
        return false;
    }
    const ProjectCheck check = CheckProjectCode(dir, game);
    // Warnings are printed but never fail the load; only errors do, summed up as, for example, "3
    // errors in the project's code".
    for (const std::string& line : check.warnings) std::fprintf(stderr, "%s\n", line.c_str());
    const std::vector<std::string>& errors = check.errors;
    for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
    if (!errors.empty()) {
        std::fprintf(stderr, "kestrin %s: %zu error%s in the project's code\n", command.c_str(),
                     errors.size(), errors.size() == 1 ? "" : "s");
        return false;
    }
    return true;
}

int CommandRun(const std::vector<std::string>& args) {
    RunOptions options;
    std::string game;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves past it; it answers false when
        // the option is last.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kRunHelp, stdout);
            return 0;
        } else if (a == "--") {
            // Everything after "--", options included, goes untouched to the game as its
            // parameters.
            options.game_parameters.assign(args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a == "--headless") {
            options.headless = true;
        } else if (a == "--fast") {
            options.fast = true;
        } else if (a == "--trace") {
            options.trace = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--debug") {
            options.debug = true;
        } else if (a == "--debug-commands") {
            // An empty value counts as missing, the same as for --store, --audio-out,
            // --gamepad-map and --transition-frames.
            if (!value(options.debug_commands) || options.debug_commands.empty())
                return UsageError("--debug-commands needs a file");
        } else if (a == "--frames") {
            if (!value(v) || !ParseInt64(v, options.frames) || options.frames < 0)
                return UsageError("--frames needs a number of steps");
        } else if (a == "--seed") {
            int64_t seed;
            // The seed must fit in 32 bits: 4294967295 is accepted, while 4294967296 and any
            // negative number are not.
            if (!value(v) || !ParseInt64(v, seed) || seed < 0 || seed > 0xFFFFFFFFll)
                return UsageError("--seed needs a number from 0 to 4294967295");
            options.seed = static_cast<uint32_t>(seed);
        } else if (a == "--input") {
            if (!value(options.input_file)) return UsageError("--input needs a file");
        } else if (a == "--record") {
            if (!value(options.record_file)) return UsageError("--record needs a file");
        } else if (a == "--answers") {
            if (!value(options.answers_file)) return UsageError("--answers needs a file");
        } else if (a == "--store") {
            if (!value(options.store) || options.store.empty()) return UsageError("--store needs a folder");
        } else if (a == "--audio-out") {
            if (!value(options.audio_out) || options.audio_out.empty())
                return UsageError("--audio-out needs a file");
        } else if (a == "--gamepad-map") {
            if (!value(options.gamepad_map) || options.gamepad_map.empty())
                return UsageError("--gamepad-map needs a mapping file or mapping text");
        } else if (a == "--speed") {
            if (!value(v) || !ParseDouble(v, options.speed))
                return UsageError("--speed needs a positive number");
        } else if (a == "--transition-frames") {
            if (!value(options.transition_frames) || options.transition_frames.empty())
                return UsageError("--transition-frames needs a folder");
        } else if (a == "--screenshot") {
            if (!value(v) || !AddScreenshot(v, options)) return UsageError("--screenshot needs STEP:PATH");
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option " + a + " for run");
        } else if (game.empty()) {
            game = a;
        } else {
            return UsageError("run takes one game file; put game parameters after --");
        }
    }
    if (game.empty()) return UsageError("run needs a game file or a project folder");
    // A folder plays as a project: it is loaded and checked, then saved with the default build
    // seed into bytes the runner plays.
    if (IsFolder(game)) {
        // A project plays as the game `kestrin build --data-only` would make of it.
        GameData project;
        if (!LoadCheckedProject("run", game, project)) return kExitLoadFailed;
        StreamRandom random(kDefaultBuildSeed);
        std::vector<uint8_t> data = SaveGameData(project, random);
        // The project's data is dropped before play, since only the saved bytes are needed from
        // here on.
        project = GameData();
        return PlayGame(std::move(options), game, false, &data);
    }
    // The runner's own message does not name the file; say which one and why first.
    if (access(game.c_str(), R_OK) != 0) {
        // errno from access gives the reason, such as a missing file or a denied permission,
        // before the runner's own message.
        std::fprintf(stderr, "kestrin run: %s: %s\n%s\n", game.c_str(), std::strerror(errno),
                     msg::kCannotReadGameFile);
        return kExitLoadFailed;
    }
    return PlayGame(std::move(options), game, false);
}

// Declared ahead because CommandBuild loads built games with it.
bool LoadForTool(const std::string& command, const std::string& path, GameData& game);

int CommandBuild(const std::vector<std::string>& args) {
    std::string project, output;
    bool dataOnly = false, debug = false, bundle = false, web = false;
    uint64_t seed = kDefaultBuildSeed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kBuildHelp, stdout);
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) return UsageError("-o needs a file");
            output = args[++i];
        } else if (a == "--data-only") {
            dataOnly = true;
        } else if (a == "--debug") {
            debug = true;
        } else if (a == "--bundle") {
            bundle = true;
        } else if (a == "--web") {
            web = true;
        } else if (a == "--seed") {
            int64_t s;
            // Any non-negative int64 is accepted and used as an unsigned seed; unlike `run`, there
            // is no 32-bit limit.
            if (i + 1 >= args.size() || !ParseInt64(args[++i], s) || s < 0)
                return UsageError("--seed needs a number");
            seed = static_cast<uint64_t>(s);
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option " + a + " for build");
        } else if (project.empty()) {
            project = a;
        } else {
            return UsageError("build takes one project folder");
        }
    }
    if (project.empty() || output.empty()) return UsageError("build needs PROJECT_DIR and -o OUT");
    // The option clashes are checked before any loading, so a bad combination costs no work.
    if (bundle && dataOnly) return UsageError("--bundle makes a folder with the whole game; --data-only does not apply");
    if (web && (bundle || dataOnly)) return UsageError("--web makes a web site; --bundle and --data-only do not apply");
    std::string webRunner;
    // The web runner is looked up before the game is built; an empty answer ends the command with
    // the load-failure status, with no message printed here.
    if (web && (webRunner = FindWebRunner(ExecutablePath())).empty()) return kExitLoadFailed;

    GameData game;
    std::vector<uint8_t> data;
    std::error_code ec;
    // A regular file given to --bundle or --web is a game already built; anything else is treated
    // as a project folder.
    if ((bundle || web) && fs::is_regular_file(project, ec)) {
        // A game already built is bundled exactly as it is.
        if (debug) return UsageError("--debug applies to a project, not to a built game");
        std::vector<uint8_t> image;
        // LoadForTool supplies the GameData, which the bundle's MIDI check and the web site's MIDI
        // pieces use, and the raw file supplies the bytes.
        if (!LoadForTool("build", project, game) || !ReadFile(project, image)) return kExitLoadFailed;
        // The data is everything after the ELF image; an answer of 0 takes the whole file as data.
        const size_t end = ElfImageEnd(image);
        data.assign(image.begin() + static_cast<ptrdiff_t>(end), image.end());
    } else {
        if (!LoadCheckedProject("build", project, game)) return kExitLoadFailed;
        // --debug only sets the game's debug flag before saving; the seed decides the builder's
        // free choices, so the same project and seed give the same bytes.
        if (debug) game.debug_mode = true;
        StreamRandom random(seed);
        data = SaveGameData(game, random);
    }

    if (web) {
        // The site's title is the output's last part: "-o site/mygame" gives "mygame", while "-o
        // site/" has an empty last part and falls back to "kestrin".
        const std::string title = fs::path(output).filename().string();
        return WriteWebSite(webRunner, data, title.empty() ? "kestrin" : title, output, MidiPiecesOf(game))
                   ? 0
                   : kExitLoadFailed;
    }
    std::vector<uint8_t> out;
    if (!dataOnly) {
        std::vector<uint8_t> self;
        if (!ReadFile(ExecutablePath(), self)) {
            std::fprintf(stderr, "kestrin build: cannot read the kestrin executable\n");
            return kExitLoadFailed;
        }
        // A standalone game copies only the program, never data a copy of it may carry.
        size_t end = ElfImageEnd(self);
        // An answer of 0 from ElfImageEnd takes the whole executable.
        if (end == 0) end = self.size();
        out.assign(self.begin(), self.begin() + static_cast<ptrdiff_t>(end));
    }
    // The bundle gets the program alone and the data apart, since it patches the program before
    // appending the data.
    if (bundle) return WriteBundle(out, data, game, output) ? 0 : kExitLoadFailed;
    out.insert(out.end(), data.begin(), data.end());
    // A data-only file is written without the executable mode.
    if (!WriteFile(output, out, !dataOnly)) {
        std::fprintf(stderr, "kestrin build: cannot write %s\n", output.c_str());
        return kExitLoadFailed;
    }
    return 0;
}

// Loads a game file for the tools; prints the loader's message on failure.
bool LoadForTool(const std::string& command, const std::string& path, GameData& game) {
    std::vector<uint8_t> image;
    if (!ReadFile(path, image)) {
        std::fprintf(stderr, "kestrin %s: %s: cannot read the file\n", command.c_str(), path.c_str());
        return false;
    }
    // The loader is told where to start looking for game data in the image, so plain data files
    // and programs carrying data both load.
    size_t start = GameDataSearchStart(image);
    LoadResult result = LoadGameData(std::move(image), start, game);
    if (!result.ok) {
        std::fprintf(stderr, "kestrin %s: %s: %s\n", command.c_str(), path.c_str(), result.message.c_str());
        return false;
    }
    return true;
}

int CommandUnpack(const std::vector<std::string>& args) {
    std::string game, output;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUnpackHelp, stdout);
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) return UsageError("-o needs a folder");
            output = args[++i];
        } else if (a == "--force") {
            force = true;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option " + a + " for unpack");
        } else if (game.empty()) {
            game = a;
        } else {
            return UsageError("unpack takes one game file");
        }
    }
    if (game.empty() || output.empty()) return UsageError("unpack needs GAME and -o PROJECT_DIR");
    GameData data;
    if (!LoadForTool("unpack", game, data)) return kExitLoadFailed;
    std::string error;
    // SaveProject decides whether the folder may be used; `force` is passed on to it.
    if (!SaveProject(data, output, error, force)) {
        std::fprintf(stderr, "kestrin unpack: %s\n", error.c_str());
        return kExitLoadFailed;
    }
    return 0;
}

int CommandInfo(const std::vector<std::string>& args) {
    std::string game;
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kInfoHelp, stdout);
            return 0;
        }
        // --builtins answers at once wherever it appears, even after a game name, and --list
        // counts anywhere in the arguments. A --list met before --builtins is rejected by the loop
        // as an unknown option.
        if (a == "--builtins") {
            const bool list = std::find(args.begin(), args.end(), "--list") != args.end();
            std::fputs(list ? BuiltinFunctionList().c_str() : DescribeBuiltins().c_str(), stdout);
            return 0;
        }
        if (!a.empty() && a[0] == '-') return UsageError("unknown option " + a + " for info");
        if (!game.empty()) return UsageError("info takes one game file");
        game = a;
    }
    if (game.empty()) return UsageError("info needs a game file or a project folder");
    GameData data;
    // A project folder is loaded without checking its code, so code errors do not stop `info` from
    // describing it.
    if (IsFolder(game)) {
        std::string error;
        if (!fs::exists(fs::path(game) / "game.json")) {
            std::fprintf(stderr, "kestrin info: %s: not a project folder (expected a game.json file in it)\n",
                         game.c_str());
            return kExitLoadFailed;
        }
        if (!LoadProject(game, data, error)) {
            std::fprintf(stderr, "kestrin info: %s\n", error.c_str());
            return kExitLoadFailed;
        }
    } else if (!LoadForTool("info", game, data)) {
        return kExitLoadFailed;
    }
    std::fputs(DescribeGame(data).c_str(), stdout);
    return 0;
}

int CommandScript(const std::vector<std::string>& args) {
    std::string file, text;
    bool inline_code = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kScriptHelp, stdout);
            return 0;
        }
        if (a == "-e" || a == "--eval") {
            if (i + 1 >= args.size()) return UsageError("-e needs the code to run");
            // One source only: a second -e, or a file together with -e in either order, is a usage
            // error.
            if (inline_code || !file.empty()) return UsageError("script takes one file or one -e");
            text = args[++i];
            inline_code = true;
            continue;
        }
        if (!a.empty() && a[0] == '-') return UsageError("unknown option " + a + " for script");
        if (!file.empty() || inline_code) return UsageError("script takes one file or one -e");
        file = a;
    }
    if (file.empty() && !inline_code) return UsageError("script needs a file or -e CODE");
    // Read failures answer 1 directly; the usage-error path is not taken.
    if (!inline_code && !ReadScriptFile(file, text)) return 1;
    RunOptions options;
    // The script always runs headless and without frame waits, and instead of the game loop the
    // runner executes the script.
    options.headless = true;
    options.fast = true;
    options.instead_of_loop = ScriptRunner(std::move(text));
    std::vector<uint8_t> data = ScriptGameData();
    // Only a game that ended normally counts as success; any other runner status becomes 1.
    return PlayGame(std::move(options), "script", false, &data) == kExitEnded ? 0 : 1;
}

bool EnvFlag(const char* name) {
    // Set, non-empty and not "0" means on: "1" and "yes" are on, while "0" and "" are off.
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

// Run options of a standalone game come from the environment, leaving its command line to
// the game itself.
RunOptions OptionsFromEnvironment(int argc, char** argv, bool& ok) {
    RunOptions options;
    ok = true;
    options.headless = EnvFlag("KESTRIN_HEADLESS");
    options.fast = EnvFlag("KESTRIN_FAST");
    options.trace = EnvFlag("KESTRIN_TRACE");
    options.verbose = EnvFlag("KESTRIN_VERBOSE");
    options.debug = EnvFlag("KESTRIN_DEBUG");
    auto text = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string v;
    // A bad value clears `ok`, but parsing goes on, so every variable is still read.
    if (!(v = text("KESTRIN_FRAMES")).empty() && (!ParseInt64(v, options.frames) || options.frames < 0))
        ok = false;
    if (!(v = text("KESTRIN_SEED")).empty()) {
        int64_t seed;
        if (!ParseInt64(v, seed) || seed < 0 || seed > 0xFFFFFFFFll)
            ok = false;
        else
            options.seed = static_cast<uint32_t>(seed);
    }
    if (!(v = text("KESTRIN_SPEED")).empty() && !ParseDouble(v, options.speed)) ok = false;
    options.input_file = text("KESTRIN_INPUT");
    options.record_file = text("KESTRIN_RECORD");
    options.answers_file = text("KESTRIN_ANSWERS");
    options.audio_out = text("KESTRIN_AUDIO_OUT");
    options.store = text("KESTRIN_STORE");
    options.gamepad_map = text("KESTRIN_GAMEPAD_MAP");
    options.debug_commands = text("KESTRIN_DEBUG_COMMANDS");
    options.transition_frames = text("KESTRIN_TRANSITION_FRAMES");
    v = text("KESTRIN_SCREENSHOT");
    // Splits at ';': "10:a.png;20:b.png" adds two screenshots. A trailing ';' ends the loop
    // without another entry, while ";;" gives an empty entry, which clears `ok`.
    for (size_t from = 0; from < v.size();) {
        size_t semi = v.find(';', from);
        if (semi == std::string::npos) semi = v.size();
        if (!AddScreenshot(v.substr(from, semi - from), options)) ok = false;
        from = semi + 1;
    }
    // Every command-line argument after the program name goes to the game, since a standalone game
    // takes its run options only from the environment.
    for (int i = 1; i < argc; ++i) options.game_parameters.push_back(argv[i]);
    return options;
}

} // namespace

int KestrinMain(int argc, char** argv) {
    // The game is composed before anything else, for standalone play and the commands alike.
    ComposeGame();
    // A copy of kestrin with game data appended plays that game and nothing else.
    std::string self = ExecutablePath();
    int64_t selfSize = self.empty() ? -1 : RegularFileSize(self);
    if (selfSize > 0) {
        // Only the headers are read: the program itself can be large.
        size_t end =
            ElfImageEnd(static_cast<uint64_t>(selfSize), [&](uint64_t offset, uint8_t* out, size_t count) {
                return ReadFileRange(self, offset, out, count);
            });
        // A copy counts as standalone only when at least 20 bytes follow its ELF image. A
        // 5,000,000-byte file whose image ends at 4,999,990 has 10 bytes after it and falls
        // through to the commands.
        if (end > 0 && static_cast<int64_t>(end) + 20 <= selfSize) {
            bool ok;
            RunOptions options = OptionsFromEnvironment(argc, argv, ok);
            // Any invalid KESTRIN_* value stops the standalone game before it loads.
            if (!ok) {
                std::fprintf(stderr, "Invalid KESTRIN_* run option in the environment.\n");
                return kExitLoadFailed;
            }
            return PlayGame(std::move(options), self, true);
        }
    }

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kMainHelp, args.empty() ? stderr : stdout);
        return args.empty() ? kExitLoadFailed : 0;
    }
    if (args[0] == "--version") {
        std::printf("kestrin %s\n", kKestrinVersion);
        return 0;
    }
    // The command word is removed so that each Command* function sees only its own arguments.
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "run") return CommandRun(args);
    if (command == "build") return CommandBuild(args);
    if (command == "unpack") return CommandUnpack(args);
    if (command == "info") return CommandInfo(args);
    if (command == "script") return CommandScript(args);
    // An unknown command word gets the usage message and the load-failure status.
    return UsageError("unknown command '" + command + "'");
}

} // namespace kestrin
