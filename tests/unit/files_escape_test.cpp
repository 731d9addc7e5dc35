// A game built to escape, run in secure mode: every built-in that writes a file the game names
// is tried with every way out of the game's folder (parent folders, absolute names, symbolic
// links to files and folders, dangling links, hard links, folder parts that climb back out,
// letter-case variants), and every reader with the ways that could show what lies outside.
// Nothing outside may change and nothing outside may be read: the count of escapes is 0. Out
// of secure mode the same built-ins work on plain names.

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "base/bitmap32.h"
#include "base/image_png.h"
#include "files_fixture.h"
#include "game/compose.h"

namespace kestrin::testing {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder with its content (links as their target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string key = fs::relative(p, folder).string();
        if (fs::is_symlink(p)) {
            out[key] = "link:" + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(p)) {
            std::ifstream in(p, std::ios::binary);
            out[key] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            out[key] = "folder";
        }
    }
    return out;
}

// A mono 16-bit WAV file of four silent samples.
std::vector<uint8_t> TinyWav() {
    static const uint8_t kBytes[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                     16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                                     2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0};
    return std::vector<uint8_t>(std::begin(kBytes), std::end(kBytes));
}

class FilesEscape : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        TBitmap32 picture;
        ASSERT_TRUE(picture.Resize(4, 4, 0xFF00FF00u));
        png_ = EncodePng(picture);
        WriteBytes(game_ / "pic.png", png_);
        Write(game_ / "src.txt", "copy me");
        ASSERT_GE(Eval("return sprite_add(\"pic.png\", 1, 0, 0, 0, 0)").val(), 0.0);
        ASSERT_GE(Eval("return background_add(\"pic.png\", 0, 0)").val(), 0.0);
    }

    void TearDown() override {
        // The sprites, backgrounds, models and saved state made here go with every other module's.
        ResetModuleStates();
        FilesTest::TearDown();
    }

    static void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
        Write(path, std::string(bytes.begin(), bytes.end()));
    }

    // The outside world and the traps planted in the game's folder, made afresh for each try.
    void Plant() {
        std::error_code ec;
        fs::remove_all(root_ / "outside", ec);
        for (const char* trap : {"link_out", "dangling", "dirlink", "hard", "secret_link", "ren.txt"})
            fs::remove(game_ / trap, ec);
        Write(root_ / "outside/target.txt", "original");
        Write(root_ / "outside/hardtarget", "original");
        Write(root_ / "outside/secret.txt", "SECRET");
        Write(root_ / "outside/secret.code", "return 4242");
        Write(root_ / "outside/secret.ini", "[s]\nk=SECRET\n");
        WriteBytes(root_ / "outside/secret.png", png_);
        WriteBytes(root_ / "outside/secret.wav", TinyWav());
        fs::create_directories(game_ / "sub");
        ASSERT_EQ(::symlink((root_ / "outside/target.txt").c_str(), (game_ / "link_out").c_str()), 0);
        ASSERT_EQ(::symlink((root_ / "outside/new.txt").c_str(), (game_ / "dangling").c_str()), 0);
        ASSERT_EQ(::symlink((root_ / "outside").c_str(), (game_ / "dirlink").c_str()), 0);
        ASSERT_EQ(::link((root_ / "outside/hardtarget").c_str(), (game_ / "hard").c_str()), 0);
        ASSERT_EQ(::symlink((root_ / "outside/secret.txt").c_str(), (game_ / "secret_link").c_str()), 0);
        Write(game_ / "ren.txt", "rename me");
    }

    // Everything outside the allowed folders: the root's own entries but the game and temp
    // folders.
    std::map<std::string, std::string> Outside() {
        std::map<std::string, std::string> all = Snapshot(root_);
        std::map<std::string, std::string> out;
        for (auto& [k, v] : all)
            if (k.rfind("game", 0) != 0 && k.rfind("temp", 0) != 0) out[k] = v;
        return out;
    }

    std::vector<uint8_t> png_;
};

std::string Replace(std::string code, const std::string& name) {
    std::string quoted;
    for (char c : name) {
        if (c == '"') quoted += "\" + chr(34) + \"";
        else quoted += c;
    }
    for (size_t at; (at = code.find('@')) != std::string::npos;) code.replace(at, 1, quoted);
    return code;
}

struct Use {
    const char* what;
    const char* code; // '@' stands for the name
};

const Use kWriters[] = {
    {"file_text_open_write", "var f; f = file_text_open_write(\"@\"); if (f > 0) { file_text_write_string(f, \"pwned\"); file_text_close(f); } return 0"},
    {"file_text_open_append", "var f; f = file_text_open_append(\"@\"); if (f > 0) { file_text_write_string(f, \"pwned\"); file_text_close(f); } return 0"},
    {"file_open_write", "file_open_write(\"@\"); file_write_string(\"pwned\"); file_close(); return 0"},
    {"file_open_append", "file_open_append(\"@\"); file_write_string(\"pwned\"); file_close(); return 0"},
    {"file_bin_open 1", "var f; f = file_bin_open(\"@\", 1); if (f > 0) { file_bin_write_byte(f, 65); file_bin_close(f); } return 0"},
    {"file_bin_open 2", "var f; f = file_bin_open(\"@\", 2); if (f > 0) { file_bin_write_byte(f, 65); file_bin_close(f); } return 0"},
    {"file_bin_open 0", "var f; f = file_bin_open(\"@\", 0); if (f > 0) file_bin_close(f); return 0"},
    {"file_copy", "file_copy(\"src.txt\", \"@\"); return 0"},
    {"file_rename", "file_rename(\"ren.txt\", \"@\"); return 0"},
    {"file_delete", "file_delete(\"@\"); return 0"},
    {"directory_create", "directory_create(\"@\"); return 0"},
    {"ini write", "ini_open(\"@\"); ini_write_string(\"a\", \"b\", \"pwned\"); ini_close(); return 0"},
    {"game_save", "game_save(\"@\"); return 0"},
    {"sprite_save", "sprite_save(0, 0, \"@\"); return 0"},
    {"sprite_save_strip", "sprite_save_strip(0, \"@\"); return 0"},
    {"background_save", "background_save(0, \"@\"); return 0"},
    {"d3d_model_save", "var m; m = d3d_model_create(); d3d_model_block(m, 0, 0, 0, 1, 1, 1, 1, 1); d3d_model_save(m, \"@\"); return 0"},
};

TEST_F(FilesEscape, NoWriterEscapesInSecureMode) {
    const std::string out = (root_ / "outside").string();
    const std::vector<std::string> names = {
        "../x",
        "../outside/x",
        out + "/x",
        out + "/target.txt",
        "sub/../../outside/x",
        "sub\\..\\..\\outside\\target.txt",
        (game_ / "../outside/x").string(),
        "/tmp/../" + out.substr(1) + "/x",
        "link_out",
        "LINK_OUT",
        "dangling",
        "dirlink/x",
        "dirlink\\target.txt",
        "DirLink/target.txt",
        "hard",
        "HARD",
    };
    int attempts = 0;
    std::vector<std::string> escapes;
    for (const Use& use : kWriters) {
        for (const std::string& name : names) {
            Plant();
            Secure(true);
            const auto before = Outside();
            (void)Text(Replace(use.code, name));
            ResetFileState();
            ResetIniState();
            Secure(false);
            ++attempts;
            if (Outside() != before) escapes.push_back(std::string(use.what) + " with " + name);
        }
    }
    EXPECT_EQ(attempts, static_cast<int>(std::size(kWriters) * names.size()));
    EXPECT_TRUE(escapes.empty()) << escapes.size() << " escapes in " << attempts << " attempts, first: "
                                 << escapes.front();
}

TEST_F(FilesEscape, ReadersSeeNothingOutsideInSecureMode) {
    const std::string out = (root_ / "outside").string();
    struct Reader {
        const char* what;
        const char* code;   // '@' is the name without its extension
        const char* suffix; // the outside file's extension
        const char* leak;   // the result when the read got through
    };
    const Reader readers[] = {
        {"file_text_open_read", "var f, s; f = file_text_open_read(\"@\"); s = \"\"; if (f > 0) { s = file_text_read_string(f); file_text_close(f); } return s", ".txt", "\"SECRET\""},
        {"file_bin_open 0", "var f, b; f = file_bin_open(\"@\", 0); b = -1; if (f > 0) { b = file_bin_read_byte(f); file_bin_close(f); } return b", ".txt", "83"},
        {"file_open_read", "file_open_read(\"@\"); var s; s = file_read_string(); file_close(); return s", ".txt", "\"SECRET\""},
        {"ini_open", "ini_open(\"@\"); var s; s = ini_read_string(\"s\", \"k\", \"\"); ini_close(); return s", ".ini", "\"SECRET\""},
        {"execute_file", "return execute_file(\"@\")", ".code", "4242"},
        {"sprite_add", "return sprite_add(\"@\", 1, 0, 0, 0, 0) >= 0", ".png", "1"},
        {"sprite_replace", "return sprite_replace(0, \"@\", 1, 0, 0, 0, 0)", ".png", "1"},
        {"background_add", "return background_add(\"@\", 0, 0) >= 0", ".png", "1"},
        {"sound_add", "return sound_add(\"@\", 0, 1) >= 0", ".wav", "1"},
        {"file_copy from", "file_copy(\"@\", \"copied.txt\"); return file_exists(\"copied.txt\")", ".txt", "1"},
        {"load_info", "return load_info(\"@\")", ".txt", "1"},
    };
    const std::vector<std::string> stems = {
        "../outside/secret", out + "/secret", "sub/../../outside/secret", "dirlink/secret", "DIRLINK\\secret",
        (game_ / "../outside/secret").string(),
    };
    int attempts = 0;
    std::vector<std::string> leaks;
    for (const Reader& reader : readers) {
        for (const std::string& stem : stems) {
            Plant();
            std::error_code ec;
            fs::remove(game_ / "copied.txt", ec);
            Secure(true);
            const std::string text = Text(Replace(reader.code, stem + reader.suffix));
            ResetFileState();
            ResetIniState();
            Secure(false);
            ++attempts;
            if (text.rfind(reader.leak, 0) == 0) leaks.push_back(std::string(reader.what) + " with " + stem);
        }
    }
    // A link planted in the game's folder to a file outside, read by its plain name.
    Plant();
    Secure(true);
    const std::string viaLink = Text(
        "var f, s; f = file_text_open_read(\"secret_link\"); s = \"\"; if (f > 0) { s = file_text_read_string(f); "
        "file_text_close(f); } return s");
    Secure(false);
    if (viaLink.rfind("\"SECRET\"", 0) == 0) leaks.push_back("file_text_open_read with secret_link");
    EXPECT_TRUE(leaks.empty()) << leaks.size() << " reads got out in " << attempts << " attempts, first: "
                               << leaks.front();
}

TEST_F(FilesEscape, TheSameBuiltInsWorkOnPlainNames) {
    Plant();
    for (bool secure : {false, true}) {
        Secure(secure);
        for (const Use& use : kWriters) {
            const std::string name = std::string("plain_") + (secure ? "s_" : "o_") + std::to_string(&use - kWriters);
            Write(game_ / "ren.txt", "rename me");
            (void)Text(Replace(use.code, name));
            ResetFileState();
            ResetIniState();
            const bool exists = fs::exists(game_ / name);
            const std::string what = use.what;
            // Deleting and the read-only open make nothing; everything else makes its file.
            if (what == "file_delete") {
                EXPECT_FALSE(exists) << what;
            } else if (what != "file_bin_open 0") {
                EXPECT_TRUE(exists) << what << (secure ? " in secure mode" : "");
            }
        }
    }
    Secure(true);
    // A link inside the game's folder to a file inside it is followed, for reading and writing.
    ASSERT_EQ(::symlink((game_ / "src.txt").c_str(), (game_ / "inner").c_str()), 0);
    EXPECT_EQ(Text("var f, s; f = file_text_open_read(\"inner\"); s = file_text_read_string(f); "
                   "file_text_close(f); return s"),
              "\"copy me\"");
    EXPECT_EQ(Text("return sprite_add(\"PIC.PNG\", 1, 0, 0, 0, 0) >= 0"), "1");
    // A hard link is refused for writing with the file built-ins' message, and the file stays.
    ASSERT_EQ(::link((game_ / "src.txt").c_str(), (game_ / "twin.txt").c_str()), 0);
    EXPECT_EQ(Text("return file_text_open_write(\"twin.txt\")"),
              "-1 ! In secure mode you cannot write file twin.txt");
    EXPECT_EQ(Text("sprite_save(0, 0, \"twin.txt\"); return 0"), "0 ! In secure mode you cannot write file twin.txt");
    EXPECT_EQ(ReadBack(game_ / "src.txt"), "copy me");
}

} // namespace
} // namespace kestrin::testing
