// The web site's MIDI: a browser has no synthesiser, so `kestrin build --web` renders each piece
// with the desktop's and the web runner plays that rendering, found by the piece's hash.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "sound/midi_renderer.h"
#include "sound/sound_decoder.h"
#include "sound/wav_writer.h"
#include "tests/unit/project_fixture.h"
#include "tools/web_site.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// A format-0 file with one drum note at tick `at` (960 ticks a second at the default tempo).
std::vector<uint8_t> OneNote(uint8_t at_high, uint8_t at_low) {
    std::vector<uint8_t> track = {at_high, at_low, 0x99, 38, 100, 0x83, 0x60, 0x89, 38, 0, 0, 0xFF, 0x2F, 0};
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                 static_cast<uint8_t>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

size_t Onset(const std::vector<float>& stereo) {
    for (size_t i = 0; i < stereo.size(); ++i)
        if (std::fabs(stereo[i]) > 1e-3f) return i / 2;
    return SIZE_MAX;
}

struct FolderGuard {
    ~FolderGuard() { SetRenderedMidiFolder(""); }
};

TEST(WebMidi, ARenderingAheadPlaysForThePieceAndFollowsTheTempo) {
    testing::TempFolder temp;
    FolderGuard guard;
    const std::vector<uint8_t> piece = OneNote(0x87, 0x40); // tick 960: 1 s
    ASSERT_TRUE(LooksLikeMidi(piece));
    EXPECT_NE(RenderedMidiName(piece), RenderedMidiName(OneNote(0x83, 0x60)));
    // A rendering of our own, unlike any synthesiser's: silence, then a level from 0.5 s.
    std::vector<float> samples(size_t(kMixRate) * 2, 0.0f);
    for (size_t i = size_t(kMixRate); i < samples.size(); ++i) samples[i] = 0.5f;
    {
        WavWriter wave;
        ASSERT_TRUE(wave.Open((temp.Path() / RenderedMidiName(piece)).string()));
        wave.Write(samples.data(), samples.size() / 2);
        ASSERT_TRUE(wave.Close());
    }
    SetRenderedMidiFolder(temp.Path().string());
    struct Case {
        double tempo;
        size_t onset, frames;
    };
    for (const Case c : {Case{1, size_t(kMixRate) / 2, size_t(kMixRate)}, Case{2, size_t(kMixRate) / 4, size_t(kMixRate) / 2},
                         Case{0.5, size_t(kMixRate), size_t(kMixRate) * 2}}) {
        SCOPED_TRACE(c.tempo);
        std::shared_ptr<const PcmBuffer> pcm = RenderMidi(piece, nullptr, c.tempo);
        ASSERT_NE(pcm, nullptr);
        EXPECT_NEAR(double(Onset(pcm->samples)), double(c.onset), 2);
        EXPECT_EQ(pcm->Frames(), c.frames);
        ASSERT_NE(pcm->midi, nullptr);
        EXPECT_EQ(*pcm->midi, piece) << "the piece keeps its file for the next tempo change";
    }
}

TEST(WebMidi, TheSiteCarriesEachPieceAsTheDesktopPlaysIt) {
    const std::vector<uint8_t> piece = OneNote(0x87, 0x40);
    std::shared_ptr<const PcmBuffer> desktop = RenderMidi(piece);
    if (!desktop) GTEST_SKIP() << "no synthesiser or SoundFont on this machine";
    testing::TempFolder temp;
    FolderGuard guard;
    const fs::path runner = temp.Path() / "runner", site = temp.Path() / "site";
    fs::create_directories(runner);
    for (const char* name : {"kestrin.js", "kestrin.wasm"}) std::ofstream(runner / name) << "x";
    std::ofstream(runner / "index.html") << "files: @KESTRIN_FILES@";
    const std::vector<uint8_t> data = {1, 2, 3};
    const std::vector<std::vector<uint8_t>> pieces = {piece};
    ASSERT_TRUE(WriteWebSite(runner.string(), data, "t", site.string(), pieces));
    std::ifstream page(site / "index.html");
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"path\": \"/midi/" + RenderedMidiName(piece) + "\""), std::string::npos) << text;
    // The web runner's view: the site's folder, and the piece's samples within 16-bit steps.
    SetRenderedMidiFolder((site / "midi").string());
    std::shared_ptr<const PcmBuffer> web = RenderMidi(piece);
    ASSERT_NE(web, nullptr);
    ASSERT_EQ(web->Frames(), desktop->Frames());
    float worst = 0;
    for (size_t i = 0; i < web->samples.size(); ++i)
        worst = std::max(worst, std::fabs(web->samples[i] - std::clamp(desktop->samples[i], -1.0f, 1.0f)));
    EXPECT_LE(worst, 1.0f / 32767);
}

} // namespace
} // namespace kestrin
