/*
 * Turns standard MIDI files into the mixer's interleaved stereo float PCM. RenderMidi first checks
 * the header, then looks for a wave rendered ahead of time (named by a hash of the file's bytes)
 * in the folder SetRenderedMidiFolder set, stretching it to the tempo. Failing that, it loads
 * FluidSynth once through dlsym into a table of function pointers, loads the SoundFont
 * MidiSoundFont finds, and pulls fixed blocks from the synthesiser until the player's end plus a
 * release tail, or a frame cap derived from MidiDurationSeconds. MidiDurationSeconds parses the
 * track chunks itself to find the last event's tick and the tempo map.
 */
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

#include "base/file_io.h"
#include "base/optional_library.h"
#include "sound/sound_decoder.h"

namespace kestrin {

namespace {

// System SoundFonts, tried in this order only after the environment variable and the bundled file.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// After the last event the notes ring out this long.
constexpr size_t kReleaseFrames = kMixRate / 2;
// Frames requested per synthesiser write; the release counter also grows by this much, so the tail
// is a whole number of blocks.
constexpr size_t kBlock = 1024;

// Stores the reason only when the caller passed somewhere to put it. It always returns false, so
// call sites write `return Refuse(...), nullptr` with the comma operator.
bool Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// FluidSynth is opened the first time a game plays MIDI, not when the program starts: it and
// the libraries it needs are some sixty of them. Its C interface is declared here (the version
// 2 library, libfluidsynth.so.3) so that no build of the core depends on its headers.
struct fluid_settings_t;
// Opaque types: the code only ever holds pointers to them.
struct fluid_synth_t;
struct fluid_player_t;
// Return codes the calls below are compared against.
constexpr int kFluidOk = 0;
constexpr int kFluidFailed = -1;
constexpr int kFluidPanic = 0, kFluidDebug = 4; // the log levels, FLUID_PANIC .. FLUID_DBG
constexpr int kFluidPlayerPlaying = 1;          // FLUID_PLAYER_PLAYING
constexpr int kFluidTempoInternal = 0;          // FLUID_PLAYER_TEMPO_INTERNAL
using FluidLog = void (*)(int, const char*, void*);
// Lets the macro's function types, such as int(fluid_player_t*), become pointer member types.
template <typename F> using Pointer = F*;

// Each entry gives a symbol name and its function type. The list is expanded twice, into Fluid's
// members and into the dlsym lookups, so one entry adds both.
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

// `loaded` is true only when the library opened and every symbol resolved; otherwise `error` holds
// the reason and some pointers may be null.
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
    // A function-local static is initialised once, even across threads, so a failed load is kept
    // and never retried during the run.
    static Fluid fluid = [] {
        Fluid f;
        void* library = OpenOptionalLibrary(kFluidSynthSoname, "fluidsynth");
        if (!library) {
            f.error = "MIDI needs the FluidSynth library (libfluidsynth.so.3, Debian package libfluidsynth3)";
            return f;
        }
        // Every symbol is still looked up after one is missing; a single null makes the whole
        // table unusable.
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
        // A null handler at each level from panic to debug turns that level's output off.
        for (int level = kFluidPanic; level <= kFluidDebug; ++level)
            f.fluid_set_log_function(level, nullptr, nullptr);
        f.loaded = true;
        return f;
    }();
    return fluid;
}

// Owns one render's FluidSynth objects. The destructor deletes the player, then the synth, then
// the settings, skipping null ones, so every early return in RenderMidi frees what was made.
// Constructing it calls FluidLibrary, which loads the library on first use.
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

// Reads a variable-length quantity; false at the end of the data or after four bytes.
bool ReadVarLen(std::span<const uint8_t> b, size_t& at, size_t end, uint32_t& value) {
    // Seven bits come from each byte, most significant first, and a set top bit means more bytes
    // follow. Example: 0x81 0x48 gives (1 << 7) | 0x48 = 200. On failure `at` may already have
    // moved.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const uint8_t c = b[at++];
        value = (value << 7) | (c & 0x7F);
        if (!(c & 0x80)) return true;
    }
    return false;
}

// An empty string, the initial value, means no folder is searched.
std::string& RenderedFolder() {
    static std::string folder;
    return folder;
}

// The piece's rendering from the folder, stretched to the tempo (linearly, between frames).
std::shared_ptr<const PcmBuffer> RenderedAhead(std::span<const uint8_t> bytes, double tempo) {
    // A missing or undecodable file returns null, so RenderMidi falls back to the synthesiser.
    if (RenderedFolder().empty()) return nullptr;
    std::vector<uint8_t> wave;
    const std::string path = RenderedFolder() + "/" + RenderedMidiName(bytes);
    if (ReadRegularFile(path, wave) != FileReadStatus::Ok) return nullptr;
    std::shared_ptr<const PcmBuffer> decoded = DecodeSound(wave);
    if (!decoded) return nullptr;
    auto pcm = std::make_shared<PcmBuffer>();
    // Keeps the bytes and the tempo, as the synthesised result does, so the mixer's TempoStale can
    // find it and render it again.
    pcm->midi = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    pcm->tempo = tempo;
    if (tempo == 1) {
        pcm->samples = decoded->samples;
        return pcm;
    }
    constexpr auto kChannels = static_cast<size_t>(kMixChannels);
    const size_t from = decoded->Frames();
    // The output length is the source length divided by the tempo, within the cap. Example: 1000
    // frames at tempo 2 give 500, and output frame 10 reads source position 20.
    const size_t to = std::min(MaxDecodedFrames(), static_cast<size_t>(static_cast<double>(from) / tempo));
    pcm->samples.resize(to * kChannels);
    for (size_t frame = 0; frame < to && from > 0; ++frame) {
        const double at = static_cast<double>(frame) * tempo;
        // Example: tempo 0.75, frame 3: at = 2.25, a = 2, b = 3, t = 0.25, so the result is
        // 0.75·s[2] + 0.25·s[3]. Clamping to the last frame keeps both reads in range at the end.
        const size_t a = std::min(from - 1, static_cast<size_t>(at));
        const size_t b = std::min(from - 1, a + 1);
        const auto t = static_cast<float>(at - static_cast<double>(a));
        for (size_t c = 0; c < kChannels; ++c)
            pcm->samples[frame * kChannels + c] =
                decoded->samples[a * kChannels + c] * (1 - t) + decoded->samples[b * kChannels + c] * t;
    }
    return pcm;
}

} // namespace

double MidiDurationSeconds(std::span<const uint8_t> b) {
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | b[at + size_t(i)];
        return v;
    };
    // LooksLikeMidi guarantees 14 bytes, so the header reads at offsets 4 to 13 are in range, and
    // b.size() - 8 cannot wrap.
    if (!LooksLikeMidi(b)) return -1;
    const size_t headerLength = be(4, 4);
    if (headerLength < 6 || headerLength > b.size() - 8) return -1;
    const uint32_t division = be(12, 2);
    double ticksPerSecond = 0; // SMPTE timing: fixed; otherwise from the tempo map
    // With the top bit set, the high byte is minus the frames per second and the low byte is ticks
    // per frame. Example: 0xE728 gives -(−25) = 25 fps times 40 = 1000 ticks a second.
    if (division & 0x8000) {
        const int fps = -static_cast<int8_t>(division >> 8);
        ticksPerSecond = double(fps) * double(division & 0xFF);
        if (ticksPerSecond <= 0) return -1;
    } else if (division == 0) {
        return -1;
    }
    // Tempo events from every track go into one map.
    std::vector<std::pair<uint64_t, uint32_t>> tempos; // tick, microseconds per quarter note
    uint64_t lastTick = 0;
    size_t at = 8 + headerLength;
    // Each chunk has a 4-byte type and a 4-byte length. Chunks other than MTrk are skipped, and a
    // length running past the data is cut to its end.
    while (at + 8 <= b.size()) {
        const bool track = std::memcmp(b.data() + at, "MTrk", 4) == 0;
        const size_t length = be(at + 4, 4);
        at += 8;
        const size_t end = length > b.size() - at ? b.size() : at + length;
        if (track) {
            uint64_t tick = 0;
            uint8_t status = 0;
            size_t p = at;
            while (p < end) {
                uint32_t delta;
                // A truncated delta time, or a delta with no event byte after it, ends this track.
                if (!ReadVarLen(b, p, end, delta) || p >= end) break;
                tick += delta;
                uint8_t c = b[p];
                // Only channel statuses are remembered for running status; system bytes (0xF0 and
                // up) leave it unchanged.
                if (c & 0x80) {
                    ++p;
                    if (c < 0xF0) status = c;
                } else if (status) {
                    c = status; // running status: this byte is the first data byte
                } else {
                    break;
                }
                // Meta events carry a type, a length and data. A three-byte set-tempo (0x51)
                // records microseconds per quarter note at this tick; end of track (0x2F) stops
                // the track.
                if (c == 0xFF) {
                    if (p >= end) break;
                    const uint8_t type = b[p++];
                    uint32_t n;
                    if (!ReadVarLen(b, p, end, n) || n > end - p) break;
                    if (type == 0x51 && n == 3) tempos.emplace_back(tick, be(p, 3));
                    p += n;
                    if (type == 0x2F) break;
                } else if (c == 0xF0 || c == 0xF7) {
                    uint32_t n;
                    if (!ReadVarLen(b, p, end, n) || n > end - p) break;
                    p += n;
                } else if (c >= 0x80 && c < 0xF0) {
                    // Program change and channel pressure take one data byte, and the other
                    // channel messages take two. Under running status p has not moved, so it
                    // counts from the first data byte.
                    p += (c & 0xF0) == 0xC0 || (c & 0xF0) == 0xD0 ? 1 : 2;
                } else if (c == 0xF2) {
                    p += 2;
                } else if (c == 0xF1 || c == 0xF3) {
                    p += 1;
                }
                // The latest tick over all tracks is the piece's end.
                lastTick = std::max(lastTick, tick);
            }
        }
        at = end;
    }
    if (ticksPerSecond > 0) return double(lastTick) / ticksPerSecond;
    // A stable sort keeps file order at equal ticks, so the later event of the two wins.
    std::stable_sort(tempos.begin(), tempos.end(), [](auto& x, auto& y) { return x.first < y.first; });
    double seconds = 0;
    uint64_t tick = 0;
    // 500000 microseconds per quarter note applies until the first tempo event.
    uint32_t tempo = 500000;
    for (const auto& [at_tick, next] : tempos) {
        // Tempo changes at or after the last event do not change the length.
        if (at_tick >= lastTick) break;
        // Example: division 480, 960 ticks at 500000: 960 × 0.5 / 480 = 1 second.
        seconds += double(at_tick - tick) * tempo / 1e6 / division;
        tick = at_tick;
        tempo = next;
    }
    seconds += double(lastTick - tick) * tempo / 1e6 / division;
    return seconds;
}

bool LooksLikeMidi(std::span<const uint8_t> bytes) {
    // 14 bytes are the MThd chunk head plus the six-byte header that MidiDurationSeconds reads.
    return bytes.size() >= 14 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

std::string MidiSoundFont() {
    std::error_code ec;
    // A non-empty KESTRIN_SOUNDFONT alone decides: if it names no regular file, the result is
    // empty with no fallback.
    if (const char* chosen = std::getenv("KESTRIN_SOUNDFONT"); chosen && *chosen)
        return std::filesystem::is_regular_file(chosen, ec) ? chosen : std::string();
    // The bundled path is taken relative to the running executable's folder; a failed read_symlink
    // sets `ec` and skips it.
    const std::filesystem::path bundled =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kBundledSoundFont;
    if (!ec && std::filesystem::is_regular_file(bundled, ec)) return bundled.string();
    for (const char* path : kSoundFonts)
        if (std::filesystem::is_regular_file(path, ec)) return path;
    return {};
}

std::string RenderedMidiName(std::span<const uint8_t> bytes) {
    // FNV-1a: the same in both builds, and names can only collide by accident.
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    // 16 hex digits, ".wav" and the terminating NUL make 21 bytes, which fits.
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.wav", static_cast<unsigned long long>(hash));
    return name;
}

void SetRenderedMidiFolder(std::string folder) {
    RenderedFolder() = std::move(folder);
}

std::shared_ptr<const PcmBuffer> RenderMidi(std::span<const uint8_t> bytes, std::string* error,
                                            double tempo) {
    // NaN is the only value unequal to itself; it becomes 1, and the clamp keeps later divisions
    // by the tempo finite.
    if (!(tempo == tempo)) tempo = 1;
    tempo = std::clamp(tempo, 0.01, 100.0);
    if (!LooksLikeMidi(bytes)) return Refuse(error, "not a MIDI file"), nullptr;
    // A rendering found ahead of time takes precedence, even when a synthesiser is installed.
    if (auto rendered = RenderedAhead(bytes, tempo)) return rendered;
    const std::string font = MidiSoundFont();
    // The SoundFont is checked before the library, so a missing font is reported without loading
    // FluidSynth.
    if (font.empty()) return Refuse(error, "no General MIDI SoundFont installed"), nullptr;
    Synth s;
    const Fluid& f = s.f;
    if (!f.loaded) {
        // Said once per run: every MIDI sound after it fails the same way.
        static std::once_flag said;
        std::call_once(said, [&] { std::fprintf(stderr, "kestrin: %s\n", f.error.c_str()); });
        // f.error belongs to the static table, so its c_str stays valid.
        return Refuse(error, f.error.c_str()), nullptr;
    }
    s.settings = f.new_fluid_settings();
    if (!s.settings) return Refuse(error, "no synthesiser"), nullptr;
    // The synthesiser renders at the mixer's rate, so its samples need no conversion.
    f.fluid_settings_setnum(s.settings, "synth.sample-rate", kMixRate);
    f.fluid_settings_setint(s.settings, "synth.cpu-cores", 1);
    // The player moves on with the samples rendered, not with the clock, so the notes land
    // on the same frames in every run.
    f.fluid_settings_setstr(s.settings, "player.timing-source", "sample");
    s.synth = f.new_fluid_synth(s.settings);
    if (!s.synth || f.fluid_synth_sfload(s.synth, font.c_str(), 1) == kFluidFailed)
        return Refuse(error, "the SoundFont does not load"), nullptr;
    s.player = f.new_fluid_player(s.synth);
    // With the internal tempo source, the value multiplies the file's own tempo.
    if (!s.player || f.fluid_player_add_mem(s.player, bytes.data(), bytes.size()) != kFluidOk ||
        f.fluid_player_set_tempo(s.player, kFluidTempoInternal, tempo) != kFluidOk ||
        f.fluid_player_play(s.player) != kFluidOk)
        return Refuse(error, "the MIDI file does not load"), nullptr;

    auto pcm = std::make_shared<PcmBuffer>();
    pcm->midi = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    pcm->tempo = tempo;
    // Each write fills these two buffers separately, with offset 0 and step 1; the loop below
    // interleaves them.
    std::vector<float> left(kBlock), right(kBlock);
    size_t frames = 0, after = 0;
    // Time and memory in proportion to the piece: the render stops a second after the length
    // its tempo map gives (the player may report its end late) and never passes the cap,
    // which is said when it bites.
    size_t cap = MaxDecodedFrames();
    // A negative duration stays negative after dividing by the positive tempo, so an unparsable
    // length leaves the cap at MaxDecodedFrames.
    const double seconds = MidiDurationSeconds(bytes) / tempo;
    if (seconds >= 0) {
        // Example: a 30-second piece at tempo 2 lasts 15 seconds, so wanted = 16 × kMixRate +
        // kReleaseFrames.
        const double wanted = (seconds + 1) * kMixRate + double(kReleaseFrames);
        if (wanted < double(cap))
            cap = static_cast<size_t>(wanted);
        else
            std::fprintf(stderr, "kestrin: a MIDI piece of %.0f seconds is cut to its first %zu seconds\n",
                         seconds, cap / size_t{kMixRate});
    }
    // Two floats a frame; with no known length, at most one minute is reserved up front.
    pcm->samples.reserve((seconds >= 0 ? cap : std::min(cap, size_t{kMixRate} * 60)) * 2);
    while (frames < cap && after < kReleaseFrames) {
        // The player reports its end late; the last event's tick is the end of the piece.
        const int total = f.fluid_player_get_total_ticks(s.player);
        // Once the player has stopped, or its tick has reached the total, each block counts
        // towards the release, and the block is still written, so the tail holds the notes'
        // release.
        if (f.fluid_player_get_status(s.player) != kFluidPlayerPlaying ||
            (total > 0 && f.fluid_player_get_current_tick(s.player) >= total))
            after += kBlock;
        // A failed write keeps what was already rendered.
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
    // Zero total ticks means the file held no events; the rendered buffer is discarded.
    if (f.fluid_player_get_total_ticks(s.player) <= 0)
        return Refuse(error, "the MIDI file holds no events"), nullptr;
    return pcm;
}

} // namespace kestrin
