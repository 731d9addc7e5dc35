#include "sound/midi_renderer.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/optional_library.h"
#include "sound/sound_decoder.h"

namespace kestrin {

namespace {

constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// After the last event the notes ring out this long.
constexpr size_t kReleaseFrames = kMixRate / 2;
constexpr size_t kBlock = 1024;

bool Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// FluidSynth is opened the first time a game plays MIDI, not when the program starts: it and
// the libraries it needs are some sixty of them. Its C interface is declared here (the version
// 2 library, libfluidsynth.so.3) so that no build of the core depends on its headers.
struct fluid_settings_t;
struct fluid_synth_t;
struct fluid_player_t;
constexpr int kFluidOk = 0;
constexpr int kFluidFailed = -1;
constexpr int kFluidPanic = 0, kFluidDebug = 4; // the log levels, FLUID_PANIC .. FLUID_DBG
constexpr int kFluidPlayerPlaying = 1;          // FLUID_PLAYER_PLAYING
constexpr int kFluidTempoInternal = 0;          // FLUID_PLAYER_TEMPO_INTERNAL
using FluidLog = void (*)(int, const char*, void*);
template <typename F> using Pointer = F*;

#define KESTRIN_FLUID_FUNCTIONS(X)                                                                           \
    X(new_fluid_settings, fluid_settings_t*())                                                               \
    X(delete_fluid_settings, void(fluid_settings_t*))                                                        \
    X(fluid_settings_setnum, int(fluid_settings_t*, const char*, double))                                    \
    X(fluid_settings_setint, int(fluid_settings_t*, const char*, int))                                       \
    X(fluid_settings_setstr, int(fluid_settings_t*, const char*, const char*))                               \
    X(new_fluid_synth, fluid_synth_t*(fluid_settings_t*))                                                    \
    X(delete_fluid_synth, void(fluid_synth_t*))                                                              \
    X(fluid_synth_sfload, int(fluid_synth_t*, const char*, int))                                             \
    X(fluid_synth_write_float, int(fluid_synth_t*, int, void*, int, int, void*, int, int))                   \
    X(new_fluid_player, fluid_player_t*(fluid_synth_t*))                                                     \
    X(delete_fluid_player, void(fluid_player_t*))                                                            \
    X(fluid_player_add_mem, int(fluid_player_t*, const void*, size_t))                                       \
    X(fluid_player_set_tempo, int(fluid_player_t*, int, double))                                             \
    X(fluid_player_play, int(fluid_player_t*))                                                               \
    X(fluid_player_get_status, int(fluid_player_t*))                                                         \
    X(fluid_player_get_total_ticks, int(fluid_player_t*))                                                    \
    X(fluid_player_get_current_tick, int(fluid_player_t*))                                                   \
    X(fluid_set_log_function, FluidLog(int, FluidLog, void*))

struct Fluid {
#define KESTRIN_FLUID_MEMBER(name, type) Pointer<type> name = nullptr;
    KESTRIN_FLUID_FUNCTIONS(KESTRIN_FLUID_MEMBER)
#undef KESTRIN_FLUID_MEMBER
    bool loaded = false;
    std::string error;
};

// The library, opened once; its warnings silenced (they would go to the terminal, where a
// game's own output goes).
const Fluid& FluidLibrary() {
    static Fluid fluid = [] {
        Fluid f;
        void* library = OpenOptionalLibrary("libfluidsynth.so.3", "fluidsynth");
        if (!library) {
            f.error = "MIDI needs the FluidSynth library (libfluidsynth.so.3, Debian package libfluidsynth3)";
            return f;
        }
        bool all = true;
#define KESTRIN_FLUID_RESOLVE(name, type)                                                                    \
    f.name = reinterpret_cast<Pointer<type>>(::dlsym(library, #name));                                       \
    all = all && f.name != nullptr;
        KESTRIN_FLUID_FUNCTIONS(KESTRIN_FLUID_RESOLVE)
#undef KESTRIN_FLUID_RESOLVE
        if (!all) {
            f.error = "the FluidSynth library found (libfluidsynth.so.3) lacks functions MIDI needs";
            return f;
        }
        for (int level = kFluidPanic; level <= kFluidDebug; ++level)
            f.fluid_set_log_function(level, nullptr, nullptr);
        f.loaded = true;
        return f;
    }();
    return fluid;
}

struct Synth {
    const Fluid& f = FluidLibrary();
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    ~Synth() {
        if (player) f.delete_fluid_player(player);
        if (synth) f.delete_fluid_synth(synth);
        if (settings) f.delete_fluid_settings(settings);
    }
};

} // namespace

bool LooksLikeMidi(std::span<const uint8_t> bytes) {
    return bytes.size() >= 14 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

std::string MidiSoundFont() {
    std::error_code ec;
    if (const char* chosen = std::getenv("KESTRIN_SOUNDFONT"); chosen && *chosen)
        return std::filesystem::is_regular_file(chosen, ec) ? chosen : std::string();
    for (const char* path : kSoundFonts)
        if (std::filesystem::is_regular_file(path, ec)) return path;
    return {};
}

std::shared_ptr<const PcmBuffer> RenderMidi(std::span<const uint8_t> bytes, std::string* error,
                                            double tempo) {
    if (!(tempo == tempo)) tempo = 1;
    tempo = std::clamp(tempo, 0.01, 100.0);
    if (!LooksLikeMidi(bytes)) return Refuse(error, "not a MIDI file"), nullptr;
    const std::string font = MidiSoundFont();
    if (font.empty()) return Refuse(error, "no General MIDI SoundFont installed"), nullptr;
    Synth s;
    const Fluid& f = s.f;
    if (!f.loaded) {
        // Said once per run: every MIDI sound after it fails the same way.
        static std::once_flag said;
        std::call_once(said, [&] { std::fprintf(stderr, "kestrin: %s\n", f.error.c_str()); });
        return Refuse(error, f.error.c_str()), nullptr;
    }
    s.settings = f.new_fluid_settings();
    if (!s.settings) return Refuse(error, "no synthesiser"), nullptr;
    f.fluid_settings_setnum(s.settings, "synth.sample-rate", kMixRate);
    f.fluid_settings_setint(s.settings, "synth.cpu-cores", 1);
    // The player moves on with the samples rendered, not with the clock, so the notes land
    // on the same frames in every run.
    f.fluid_settings_setstr(s.settings, "player.timing-source", "sample");
    s.synth = f.new_fluid_synth(s.settings);
    if (!s.synth || f.fluid_synth_sfload(s.synth, font.c_str(), 1) == kFluidFailed)
        return Refuse(error, "the SoundFont does not load"), nullptr;
    s.player = f.new_fluid_player(s.synth);
    if (!s.player || f.fluid_player_add_mem(s.player, bytes.data(), bytes.size()) != kFluidOk ||
        f.fluid_player_set_tempo(s.player, kFluidTempoInternal, tempo) != kFluidOk ||
        f.fluid_player_play(s.player) != kFluidOk)
        return Refuse(error, "the MIDI file does not load"), nullptr;

    auto pcm = std::make_shared<PcmBuffer>();
    pcm->midi = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    pcm->tempo = tempo;
    std::vector<float> left(kBlock), right(kBlock);
    size_t frames = 0, after = 0;
    const size_t cap = MaxDecodedFrames();
    while (frames < cap && after < kReleaseFrames) {
        // The player reports its end late; the last event's tick is the end of the piece.
        const int total = f.fluid_player_get_total_ticks(s.player);
        if (f.fluid_player_get_status(s.player) != kFluidPlayerPlaying ||
            (total > 0 && f.fluid_player_get_current_tick(s.player) >= total))
            after += kBlock;
        if (f.fluid_synth_write_float(s.synth, int(kBlock), left.data(), 0, 1, right.data(), 0, 1) != kFluidOk)
            break;
        // The last block stops at the cap, which need not be a whole number of blocks.
        const size_t keep = std::min(kBlock, cap - frames);
        for (size_t i = 0; i < keep; ++i) {
            pcm->samples.push_back(left[i]);
            pcm->samples.push_back(right[i]);
        }
        frames += keep;
    }
    if (f.fluid_player_get_total_ticks(s.player) <= 0)
        return Refuse(error, "the MIDI file holds no events"), nullptr;
    return pcm;
}

} // namespace kestrin
