/*
 * Builds a static web site that plays a game in the browser. FindWebRunner locates the prebuilt
 * browser runner, MidiPiecesOf gathers the distinct MIDI byte strings from the sound records and
 * the included files, and WriteWebSite assembles the folder. Assembly copies the runner files,
 * writes the game data, copies the fonts, renders each MIDI piece to WAV, and fills the
 * placeholders in index.html with the title and a JSON list of the files to fetch. Failures are
 * printed with a "kestrin build --web" prefix and reported as false, or as an empty path.
 */
#include "tools/web_site.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/stream.h"
#include "sound/midi_renderer.h"
#include "sound/sound_record.h"
#include "sound/wav_writer.h"
#include "world/datafile.h"
#include "world/game_data.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// The metric-compatible substitutes the runner maps the usual families to.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/liberation2";
constexpr const char* kRunnerFiles[] = {"kestrin.js", "kestrin.wasm"};

// Always returns false, so a caller can report and fail in one statement.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "kestrin build --web: %s\n", message.c_str());
    return false;
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '<') { out += "\\u003c"; continue; } // never ends the page's script
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// Escapes only '<' and '&', enough to keep the title text from opening a tag or an entity.
std::string HtmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

void Replace(std::string& text, const std::string& key, const std::string& value) {
    // The search resumes after the inserted value, so a value that contains the key is not
    // replaced again.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

} // namespace

std::string FindWebRunner(const std::string& executablePath) {
    const char* given = std::getenv("KESTRIN_WEB_RUNNER");
    std::error_code ec;
    // A non-empty KESTRIN_WEB_RUNNER wins; otherwise the folder is "web" two levels above the
    // executable, so /x/build/bin/kestrin gives /x/build/web.
    const fs::path runner = given && *given ? fs::path(given)
                                            : fs::path(executablePath).parent_path().parent_path() / "web";
    // The folder counts only if both kestrin.wasm and index.html are regular files in it.
    if (fs::is_regular_file(runner / "kestrin.wasm", ec) && fs::is_regular_file(runner / "index.html", ec))
        return runner.string();
    Fail("no web runner in " + runner.string() +
         ": run `make web` in the checkout (it writes build/web), or point KESTRIN_WEB_RUNNER at the folder it wrote");
    return {};
}

std::vector<std::vector<uint8_t>> MidiPiecesOf(const GameData& game) {
    std::vector<std::vector<uint8_t>> pieces;
    auto add = [&](const std::vector<uint8_t>& bytes) {
        // Pieces are compared by their full bytes, so a piece used by several sounds or files is
        // rendered once, in the order first seen.
        if (LooksLikeMidi(bytes) && std::find(pieces.begin(), pieces.end(), bytes) == pieces.end())
            pieces.push_back(bytes);
    };
    for (const RawResource& item : game.Resources(ResourceKind::Sound)) {
        if (!item.present) continue;
        SoundRecord record;
        try {
            CStream in(item.record);
            // A sound record that does not load, or whose stream throws, is skipped rather than
            // failing the build.
            if (!record.LoadFromStream(in)) continue;
        } catch (const StreamError&) {
            continue;
        }
        if (record.has_data) add(record.data);
    }
    for (const CDataFile& file : game.included_files.files) add(file.s_data);
    return pieces;
}

bool WriteWebSite(const std::string& runner, std::span<const uint8_t> data, const std::string& title,
                  const std::string& dir, std::span<const std::vector<uint8_t>> midi) {
    std::error_code ec;
    // The fonts folder is created even when no fonts are found.
    fs::create_directories(fs::path(dir) / "fonts", ec);
    if (ec) return Fail("cannot make " + dir + ": " + ec.message());
    for (const char* name : kRunnerFiles) {
        fs::copy_file(fs::path(runner) / name, fs::path(dir) / name, fs::copy_options::overwrite_existing, ec);
        if (ec) return Fail("cannot copy " + std::string(name) + ": " + ec.message());
    }
    {
        std::ofstream out(fs::path(dir) / "game.kdat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) return Fail("cannot write the game data");
    }
    // Every file the page fetches before the runner starts, with its size for the loading bar.
    std::ostringstream files;
    // game.kdat is always the first entry, so each later entry starts with ",\n".
    files << "[\n  {\"url\": \"game.kdat\", \"path\": \"/game/game.kdat\", \"size\": " << data.size() << "}";
    std::vector<fs::path> fonts;
    // With ec, a missing font folder yields no entries instead of throwing; this only warns, while
    // a font that fails to copy fails the build.
    for (const auto& entry : fs::directory_iterator(kFontFolder, ec))
        if (entry.path().extension() == ".ttf") fonts.push_back(entry.path());
    // Sorting keeps the order of the file list the same from build to build.
    std::sort(fonts.begin(), fonts.end());
    if (fonts.empty()) std::fprintf(stderr, "kestrin build --web: no fonts in %s (Debian package fonts-liberation2): texts drawn with run-time fonts stay empty\n", kFontFolder);
    for (const fs::path& font : fonts) {
        const std::string name = font.filename().string();
        fs::copy_file(font, fs::path(dir) / "fonts" / name, fs::copy_options::overwrite_existing, ec);
        if (ec) return Fail("cannot copy " + font.string() + ": " + ec.message());
        files << ",\n  {\"url\": " << JsonText("fonts/" + name) << ", \"path\": " << JsonText("/fonts/" + name)
              << ", \"size\": " << fs::file_size(font, ec) << "}";
    }
    // The MIDI pieces as the desktop runner plays them, found by the web runner by their hash.
    if (!midi.empty()) fs::create_directories(fs::path(dir) / "midi", ec);
    for (const std::vector<uint8_t>& piece : midi) {
        std::string why;
        // A piece the renderer rejects is skipped with the reason printed; the build goes on.
        std::shared_ptr<const PcmBuffer> pcm = RenderMidi(piece, &why);
        if (!pcm) {
            std::fprintf(stderr, "kestrin build --web: a MIDI piece is not rendered (%s): it stays silent in the browser\n",
                         why.c_str());
            continue;
        }
        const std::string name = RenderedMidiName(piece);
        WavWriter wave;
        if (!wave.Open((fs::path(dir) / "midi" / name).string())) return Fail("cannot write midi/" + name);
        // Frames() is the count of sample frames written from the rendered buffer.
        wave.Write(pcm->samples.data(), pcm->Frames());
        if (!wave.Close()) return Fail("cannot write midi/" + name);
        files << ",\n  {\"url\": " << JsonText("midi/" + name) << ", \"path\": " << JsonText("/midi/" + name)
              << ", \"size\": " << fs::file_size(fs::path(dir) / "midi" / name, ec) << "}";
    }
    files << "\n]";

    std::ifstream in(fs::path(runner) / "index.html", std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing index.html reads as empty, so it fails here too.
    if (page.empty()) return Fail("cannot read " + runner + "/index.html");
    // The title is escaped for HTML, while the files list is inserted as it is, since every string
    // in it went through JsonText.
    Replace(page, "@KESTRIN_TITLE@", HtmlText(title));
    Replace(page, "@KESTRIN_FILES@", files.str());
    std::ofstream out(fs::path(dir) / "index.html", std::ios::binary);
    out << page;
    if (!out) return Fail("cannot write index.html");
    return true;
}

} // namespace kestrin
