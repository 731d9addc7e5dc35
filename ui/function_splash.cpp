/*
 * Implements the splash and game-information built-ins. Each show routine loads its item and
 * prints one line instead when headless; otherwise it hands the content to Show. Show places the
 * panel in the drawing region, starts any sound, and then either keeps the splash as the single
 * free one or blocks in RunHeld until the closer reports it closed. The free splash lives in the
 * module-wide state, and the main loop advances it through Splash_Gate and draws it through
 * Splash_DrawFrame. The splash_set_* routines only change the current splash settings, which the
 * next show reads.
 */
#include "ui/function_splash.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/bitmap32.h"
#include "base/file_access.h"
#include "base/file_io.h"
#include "base/game_file.h"
#include "base/numeric.h"
#include "graphics/graphics_window.h"
#include "graphics/render_state.h"
#include "script/builtin_args.h"
#include "script/run_error.h"
#include "script/value.h"
#include "sound/mixer.h"
#include "sound/sound_system.h"
#include "ui/rtf.h"
#include "ui/splash.h"
#include "ui/splash_view.h"
#include "ui/video.h"
#include "world/game_data.h"
#include "world/input_record.h"
#include "world/input_state.h"
#include "world/signals.h"

extern char** environ;

namespace kestrin {

namespace {

using namespace builtin_args;

constexpr const char* kImageNotFound = "Image file not found.";
constexpr const char* kVideoNotFound = "Video file not found (or name too long).";
constexpr const char* kTextNotFound = "Text file not found.";
constexpr const char* kWebNotFound = "Web page not found.";
constexpr const char* kWebFailed = "Failed to display the webpage";
constexpr const char* kSecureWeb = "In secure mode you cannot open webpages.";
// Video names of this many bytes or more are refused before any file is looked up.
constexpr size_t kMaxVideoName = 127;
constexpr uint64_t kMaxTextBytes = uint64_t(64) << 20;
constexpr int32_t kKeyF1 = 112;

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so splash timers do not jump when the wall clock is changed.
int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Settings take a Boolean as true when the rounded argument is at least 1.
bool Flag(Args a, int i) {
    // Rounding saturates, so 0.7 reads as true, while 0.3 and any negative value read as false.
    return RoundToInt32Saturated(a[i].val()) >= 1;
}
int32_t Int(Args a, int i) {
    return RoundToInt32Saturated(a[i].val());
}

// One splash being shown.
struct ActiveSplash {
    std::unique_ptr<SplashContent> content;
    SplashSettings settings;
    SplashRect panel;
    SplashCloser closer;
    // Reset when a looping item restarts, so elapsed time counts from the start of each pass.
    Clock::time_point start = Clock::now();
    bool loop = false;
    int32_t sound = -1; // the video's sound track in the mixer
    // Marks the game information: F1 then closes it, and ShowGameInformation closes a free one
    // instead of opening another.
    bool information = false;

    // The closer gets the settings, the panel and the delay, so it decides by itself when the
    // timer, a key or a click closes the splash.
    ActiveSplash(std::unique_ptr<SplashContent> c, const SplashSettings& s, SplashRect p, int64_t delayMs)
        : content(std::move(c)), settings(s), panel(p), closer(s, p, delayMs) {}
    // Releases the sound track with the splash; ResetSplashModule sets the slot to -1 first so
    // that this skips the mixer.
    ~ActiveSplash() {
        if (sound >= 0) {
            SND_Stop(sound);
            SND_Free(sound);
        }
    }
    // Copies are refused because each copy's destructor would stop and free the same sound slot.
    ActiveSplash(const ActiveSplash&) = delete;
    ActiveSplash& operator=(const ActiveSplash&) = delete;

    // Timers and the item's own end; true once closed.
    bool Tick() {
        // The closer's timer is checked first, so a delay closes the splash even while the item
        // still plays.
        const int64_t elapsed = MillisecondsSince(start);
        if (closer.Time(elapsed)) return true;
        // Advance takes seconds, so 2500 ms elapsed becomes 2.5; a false answer means the item has
        // reached its end.
        if (!content->Advance(double(elapsed) / 1000)) {
            // A looping item that restarts resets the clock, plays its sound again from the start
            // and shows its first frame; otherwise the closer hears that the video ended.
            if (loop && content->Restart()) {
                start = Clock::now();
                if (sound >= 0) {
                    SND_Stop(sound);
                    SND_Play(sound, false);
                }
                (void)content->Advance(0);
            } else {
                closer.VideoEnded(false);
            }
        }
        return closer.Closed();
    }

    void ClickAt(int32_t windowX, int32_t windowY) {
        // The panel was placed in region coordinates, so window pixels are mapped into the region
        // before the closer tests them.
        const PointD p = WindowToRegion(GameWindow(), windowX, windowY);
        (void)closer.Click(p.x, p.y);
    }
};

struct SplashModule {
    // The game information shown by F1 and show_info; load_info replaces only its RTF bytes.
    GameInformation information;
    std::unique_ptr<ActiveSplash> free; // shown beside the running game
    int depth = 0;                      // splashes holding the game (one inside another's loop)
};

SplashModule& Module() {
    static SplashModule module;
    return module;
}

void PrintLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// One line of a document's text for headless runs: line breaks as " / ", at most 200 bytes.
std::string OneLine(const RtfDocument& doc) {
    std::string text;
    // Tabs become a single space; the length is tested before each character is added, and "..."
    // marks a cut.
    for (char c : doc.PlainText()) {
        if (text.size() >= 200) {
            text += "...";
            break;
        }
        if (c == '\n')
            text += " / ";
        else if (c == '\t')
            text += ' ';
        else
            text += c;
    }
    return text;
}

// Headless, a splash is its line; one that would hold the game still leaves the input
// cleared, as it does in a window, so both runs go on from the same state.
void ShownHeadless(const SplashSettings& settings, const std::string& line) {
    PrintLine(line);
    if (SplashHoldsGame(SplashModeOf(settings))) CurrentInput().Clear();
}

std::string Closes(int64_t delayMs) {
    // 3000 gives " (closes after 3000 ms)"; zero gives " (until closed)".
    return delayMs > 0 ? " (closes after " + std::to_string(delayMs) + " ms)" : " (until closed)";
}

// The file of a game's name when it can be read (secure mode refuses names outside the
// game's folders); empty otherwise.
std::string ReadableFile(const std::string& name) {
    if (name.empty()) return {};
    const ResolvedFile file = ResolveFile(name);
    struct stat st {};
    // A missing file, a directory or a refused name all give the empty result.
    if (!file.allowed || ::stat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file.path;
}

bool ReadText(const std::string& name, RtfDocument& doc) {
    std::vector<uint8_t> bytes;
    // Any status but Ok counts as a failure and leaves doc untouched.
    if (ReadGameFile(name, bytes, kMaxTextBytes) != GameFileStatus::Ok) return false;
    doc = ParseRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

// Runs a splash that holds the game until it closes: pumps the window, hears its keys and
// clicks, draws it over the last frame, and steps nothing.
void RunHeld(ActiveSplash& splash) {
    SplashModule& module = Module();
    InputState& input = CurrentInput();
    InputPlatform& platform = CurrentInputPlatform();
    WindowState& window = GameWindow();
    // The window's colour and cursor are saved so they can be restored after the loop, however it
    // ends.
    const int32_t windowColour = window.colour, windowCursor = window.cursor;
    // Only a splash shown in the main window takes over the window's background colour.
    if (splash.settings.main) window.colour = splash.settings.colour;
    if (!splash.settings.cursor) {
        window.cursor = -1; // none
        ApplyWindowState();
    }
    // depth counts nested held splashes; holding and private input are switched on here and
    // switched off only when the outermost one ends.
    ++module.depth;
    SetSplashHolding(true);
    CurrentInputSink().Private(true);
    // Presses from before the splash are cleared so they do not close it at once.
    input.Clear();
    bool escapeHeld = false;
    (void)splash.content->Advance(0);
    while (!TerminationRequested()) {
        platform.PumpMessages();
        // A request to close the window reaches the closer as key 0, like the close button.
        if (input.TakeCloseEvent()) splash.closer.Key(0);
        if (input.KeyPressed(kVkEscape)) {
            splash.closer.Key(kVkEscape);
        } else if (input.KeyHeld(kVkEscape) && !escapeHeld) {
            // The close button as Escape: held without being pressed.
            splash.closer.Key(0);
        }
        // Remembered for the next pass, so a held Escape sends key 0 only on the pass where it is
        // first seen held.
        escapeHeld = input.KeyHeld(kVkEscape);
        if (splash.information && input.KeyPressed(kKeyF1)) splash.closer.Key(0);
        for (int32_t button = 1; button <= 3; ++button)
            if (input.ButtonPressed(button)) splash.ClickAt(input.window_mouse_x, input.window_mouse_y);
        // Step flags are cleared after each pass so the next pump reports only new presses.
        input.ClearStepFlags();
        if (splash.Tick()) break;
        if (!RenderState_Device()) break; // nothing would ever be seen
        DrawSplashPanel(*splash.content, splash.settings, splash.panel);
        (void)RenderState_End_Frame();
        (void)RenderState_Start_Frame();
        platform.Sleep(10);
    }
    window.colour = windowColour;
    if (window.cursor != windowCursor) {
        window.cursor = windowCursor;
        ApplyWindowState();
    }
    if (--module.depth == 0) {
        SetSplashHolding(false);
        CurrentInputSink().Private(false);
    }
    // Input gathered during the splash is cleared so the game does not act on it.
    input.Clear();
}

void Show(std::unique_ptr<SplashContent> content, const SplashSettings& settings, int64_t delayMs, bool loop,
          std::vector<float> sound = {}, bool information = false) {
    SplashModule& module = Module();
    // A new splash takes the place of one shown beside the game.
    module.free.reset();
    const int32_t rw = RenderState_Device() ? RenderState_RegionWidth() : GameWindow().region_w;
    const int32_t rh = RenderState_Device() ? RenderState_RegionHeight() : GameWindow().region_h;
    // The panel is placed from the settings, the region and the item's own size.
    const SplashRect panel = PlaceSplashPanel(settings, rw, rh, content->Width(), content->Height());
    auto splash = std::make_unique<ActiveSplash>(std::move(content), settings, panel, delayMs);
    splash->loop = loop;
    splash->information = information;
    // A sound track that fails to load leaves the slot at -1, and the splash shows without sound.
    if (!sound.empty()) {
        splash->sound = SND_LoadPcm(std::move(sound));
        if (splash->sound >= 0) SND_Play(splash->sound, false);
    }
    // A splash that does not hold the game becomes the free one and Show returns at once; a
    // holding one blocks in RunHeld and is destroyed, with its sound, when Show returns.
    if (!SplashHoldsGame(SplashModeOf(settings))) {
        module.free = std::move(splash);
        return;
    }
    RunHeld(*splash);
}

// ---- The shows ----

void ShowImage(const std::string& name, int64_t delay) {
    TBitmap32 image;
    // An empty name or an image that fails to load reports the image error and shows nothing.
    if (name.empty() || !image.LoadFromGameImageFile(name)) return ReportRunError(kImageNotFound, false);
    if (SplashHeadless()) {
        return ShownHeadless(CurrentSplashSettings(),
                             "splash image: " + name + " (" + std::to_string(image.Width()) + "x" +
                                 std::to_string(image.Height()) + ")" + Closes(delay));
    }
    image.ApplyAlphaTest();
    Show(std::make_unique<SplashImage>(image), CurrentSplashSettings(), delay, false);
}

void ShowVideo(const std::string& name, bool loop) {
    // Names of 127 bytes or more are refused outright; shorter ones must name a readable regular
    // file.
    const std::string path = name.size() >= kMaxVideoName ? std::string() : ReadableFile(name);
    if (path.empty()) return ReportRunError(kVideoNotFound, false);
    std::string error;
    std::unique_ptr<VideoSource> video = OpenVideo(path, error);
    if (!video) return ReportRunError(kVideoNotFound, false);
    if (SplashHeadless()) {
        return ShownHeadless(CurrentSplashSettings(),
                             "splash video: " + name + " (" + std::to_string(video->Width()) + "x" +
                                 std::to_string(video->Height()) + (loop ? ", loops)" : ")"));
    }
    // The whole sound track is decoded at the mixer's rate before showing; a video gets no delay
    // and closes at its end unless it loops or is closed first.
    std::vector<float> sound = video->DecodeAudio(kMixRate);
    Show(std::make_unique<SplashVideo>(std::move(video)), CurrentSplashSettings(), 0, loop, std::move(sound));
}

void ShowText(const std::string& name, int64_t delay) {
    RtfDocument doc;
    if (name.empty() || !ReadText(name, doc)) return ReportRunError(kTextNotFound, false);
    if (SplashHeadless())
        return ShownHeadless(CurrentSplashSettings(),
                             "splash text: " + name + Closes(delay) + ": " + OneLine(doc));
    Show(std::make_unique<SplashRichText>(std::move(doc)), CurrentSplashSettings(), delay, false);
}

// Hands the address to the desktop's opener as its one argument, never through a shell.
bool OpenAddress(const std::string& url) {
    // posix_spawnp searches PATH for the opener, and the child gets this process's environment.
    const char* opener = "xdg-open";
    std::string program(opener), address(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener hands the page to the browser and returns; waiting for it keeps no zombie.
    int status = 0;
    // Success needs the opener to exit normally with status 0; a signal or a non-zero status
    // counts as failure.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An address the opener takes as a page: something to open, no control characters, and not
// starting with "-", which the opener would read as an option.
bool PlausibleAddress(const std::string& url) {
    // For example "-h" and any text holding a newline or a tab are refused.
    if (url.empty() || url.front() == '-') return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

void ShowWeb(const std::string& url, int64_t delay) {
    if (SecureMode()) return ReportRunError(kSecureWeb, false);
    if (!PlausibleAddress(url)) return ReportRunError(kWebNotFound, false);
    if (SplashHeadless()) return PrintLine("splash web: would open " + url + Closes(delay));
    // The page shows in the desktop's browser, beside the game, so nothing waits for it.
    if (OpenAddress(url) || OpenAddress(url)) return;
    PrintLine(kWebFailed);
    ReportRunError(kWebNotFound, false);
}

// The game information's own layout: never full screen, never adapted, closed by a key or the
// close button, with its modal flag used as interrupt.
SplashSettings InformationSettings(const GameInformation& info) {
    SplashSettings s;
    s.caption = info.caption;
    s.main = info.show_in_window;
    s.interrupt = info.modal;
    s.full_screen = false;
    s.border = info.border;
    s.x = info.left;
    s.y = info.top;
    s.width = info.width;
    s.height = info.height;
    s.adapt = false;
    s.colour = info.background_colour;
    s.stop_key = true;
    s.stop_mouse = false; // a click on the text is not a request to close it
    s.close_button = true;
    return s;
}

// ---- Built-ins ----

ROUTINE(splash_set_caption) {
    CurrentSplashSettings().caption = a[0].str();
}
ROUTINE(splash_set_fullscreen) {
    CurrentSplashSettings().full_screen = Flag(a, 0);
}
ROUTINE(splash_set_border) {
    CurrentSplashSettings().border = Flag(a, 0);
}
ROUTINE(splash_set_size) {
    CurrentSplashSettings().width = Int(a, 0);
    CurrentSplashSettings().height = Int(a, 1);
}
ROUTINE(splash_set_position) {
    CurrentSplashSettings().x = Int(a, 0);
    CurrentSplashSettings().y = Int(a, 1);
}
ROUTINE(splash_set_adapt) {
    CurrentSplashSettings().adapt = Flag(a, 0);
}
ROUTINE(splash_set_top) {
    CurrentSplashSettings().top = Flag(a, 0);
}
ROUTINE(splash_set_color) {
    CurrentSplashSettings().colour = Int(a, 0);
}
ROUTINE(splash_set_main) {
    CurrentSplashSettings().main = Flag(a, 0);
}
ROUTINE(splash_set_scale) {
    const double s = a[0].val();
    CurrentSplashSettings().scale = std::isfinite(s) ? s : -1;
}
ROUTINE(splash_set_cursor) {
    CurrentSplashSettings().cursor = Flag(a, 0);
}
ROUTINE(splash_set_interrupt) {
    CurrentSplashSettings().interrupt = Flag(a, 0);
}
ROUTINE(splash_set_stop_key) {
    CurrentSplashSettings().stop_key = Flag(a, 0);
}
ROUTINE(splash_set_close_button) {
    CurrentSplashSettings().close_button = Flag(a, 0);
}
ROUTINE(splash_set_stop_mouse) {
    CurrentSplashSettings().stop_mouse = Flag(a, 0);
}

int64_t Delay(Args a, int i) {
    const double d = a[i].val();
    // Zero, negative and NaN delays become 0 (until closed); others are truncated and capped at
    // 1e12 ms, so 1500.7 gives 1500.
    return std::isfinite(d) && d > 0 ? int64_t(std::min(d, 1e12)) : 0;
}

ROUTINE(splash_show_image) {
    ShowImage(std::string(a[0].str()), Delay(a, 1));
}
ROUTINE(splash_show_video) {
    ShowVideo(std::string(a[0].str()), IsTrue(a[1].val()));
}
ROUTINE(splash_show_text) {
    ShowText(std::string(a[0].str()), Delay(a, 1));
}
ROUTINE(splash_show_web) {
    ShowWeb(std::string(a[0].str()), Delay(a, 1));
}

// show_image, show_video and show_text: full screen, or inside the game window.
void ShowWhere(bool full) {
    // The choice stays in the current settings and carries over to later splash_show_* calls.
    CurrentSplashSettings().full_screen = full;
    CurrentSplashSettings().main = !full;
}
ROUTINE(show_image) {
    ShowWhere(IsTrue(a[1].val()));
    ShowImage(std::string(a[0].str()), Delay(a, 2));
}
ROUTINE(show_video) {
    ShowWhere(IsTrue(a[1].val()));
    ShowVideo(std::string(a[0].str()), IsTrue(a[2].val()));
}
ROUTINE(show_text) {
    ShowWhere(IsTrue(a[1].val()));
    CurrentSplashSettings().colour = Int(a, 2);
    ShowText(std::string(a[0].str()), Delay(a, 3));
}
ROUTINE(show_info) {
    ShowGameInformation();
}
ROUTINE(load_info) {
    std::vector<uint8_t> bytes;
    // On an empty name or a failed read the answer is 0 and the loaded information is kept; on
    // success only its RTF bytes change and the answer is 1.
    if (a[0].str().empty() || ReadGameFile(a[0].str(), bytes, kMaxTextBytes) != GameFileStatus::Ok)
        return r.SetReal(0);
    Module().information.rtf = std::move(bytes);
    r.SetReal(1);
}

constexpr RFunctionSpec kFunctions[] = {
    {"splash_set_caption", splash_set_caption, 1},
    {"splash_set_fullscreen", splash_set_fullscreen, 1},
    {"splash_set_border", splash_set_border, 1},
    {"splash_set_size", splash_set_size, 2},
    {"splash_set_position", splash_set_position, 2},
    {"splash_set_adapt", splash_set_adapt, 1},
    {"splash_set_top", splash_set_top, 1},
    {"splash_set_color", splash_set_color, 1},
    {"splash_set_main", splash_set_main, 1},
    {"splash_set_scale", splash_set_scale, 1},
    {"splash_set_cursor", splash_set_cursor, 1},
    {"splash_set_interrupt", splash_set_interrupt, 1},
    {"splash_set_stop_key", splash_set_stop_key, 1},
    {"splash_set_close_button", splash_set_close_button, 1},
    {"splash_set_stop_mouse", splash_set_stop_mouse, 1},
    {"splash_show_image", splash_show_image, 2},
    {"splash_show_video", splash_show_video, 2},
    {"splash_show_text", splash_show_text, 2},
    {"splash_show_web", splash_show_web, 2},
    {"show_image", show_image, 3},
    {"show_video", show_video, 3},
    {"show_text", show_text, 4},
    {"show_info", show_info, 0},
    {"load_info", load_info, 1},
};

} // namespace

std::span<const RFunctionSpec> SplashFunctions() {
    return kFunctions;
}

void SetSplashGameInformation(const GameInformation& information) {
    Module().information = information;
}

void ShowGameInformation() {
    SplashModule& module = Module();
    // A free game-information splash is closed instead of shown again, which makes F1 toggle it.
    if (module.free && module.free->information) {
        module.free.reset();
        return;
    }
    const GameInformation& info = module.information;
    const std::string_view bytes(reinterpret_cast<const char*>(info.rtf.data()), info.rtf.size());
    RtfDocument doc = ParseRtf(bytes);
    if (SplashHeadless())
        return ShownHeadless(InformationSettings(info),
                             "game information: " + info.caption + ": " + OneLine(doc));
    // No delay: it stays until a key, its close button or F1 closes it.
    Show(std::make_unique<SplashRichText>(std::move(doc)), InformationSettings(info), 0, false, {}, true);
}

void SplashFunctionKeys(InputState& input) {
    if (!input.KeyPressed(kKeyF1)) return;
    ShowGameInformation();
    // The input is cleared so nothing in the game also reacts to this F1 press.
    input.Clear();
}

bool Splash_Gate() {
    SplashModule& module = Module();
    if (module.free) {
        // The game's own input this step: a click on the free splash's panel may close it.
        const InputState& input = CurrentInput();
        for (int32_t button = 1; button <= 3; ++button)
            if (input.ButtonPressed(button)) module.free->ClickAt(input.window_mouse_x, input.window_mouse_y);
        // A closed free splash is destroyed here, which stops its sound.
        if (module.free->Tick()) module.free.reset();
    }
    return SplashHolding();
}

void Splash_DrawFrame() {
    SplashModule& module = Module();
    if (!module.free || !RenderState_Device()) return;
    DrawSplashPanel(*module.free->content, module.free->settings, module.free->panel);
}

bool SplashShownBesideGame() {
    return Module().free != nullptr;
}

void ResetSplashModule() {
    SplashModule& module = Module();
    // The sound slots go with the mixer's own reset; touching them here could start it again.
    if (module.free) module.free->sound = -1;
    module.free.reset();
    module.information = GameInformation();
    ResetSplashState();
}

} // namespace kestrin
