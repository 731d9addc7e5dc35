/*
 * Checks how script resources travel between a project folder and GameData. Loading fills each
 * script's record from a text file named in its JSON, from an inline "code" string, or with empty
 * text when there is no code. Saving writes the records back out, and both the save and the reload
 * are compared with the records built here. A game that still holds its SourceMap is saved in the
 * layout it was loaded from. Records that no text file could reproduce must come back unchanged. A
 * "code" field of the wrong type must produce an error naming the file and the field.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "project_fixture.h"
#include "base/stream.h"
#include "tools/project.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using testing::Raw;
using testing::TempFolder;
using testing::WriteTextFile;

// Builds the bytes expected in a script record: the version as an integer, then the code as a
// string, both in CStream's encoding. Every expectation compares whole records, so a change to
// that encoding shows up in all three tests.
std::vector<uint8_t> Record(int32_t version, std::string_view text) {
    CStream out;
    out.WriteInteger(version);
    out.WriteString(text);
    return out.TakeBytes();
}

// Opens in binary mode so that "\r\n" is read back as two bytes; the byte-for-byte checks on saved
// text files depend on this.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProjectScripts, CodeIsReadFromATextFileInlineOrAbsent) {
    TempFolder temp;
    const fs::path dir = temp / "project";
    WriteTextFile(dir / "game.json",
                  R"({"resources": {"scripts": ["scr_file", "scr_inline", "scr_empty"]}})");
    WriteTextFile(dir / "scripts/scr_file.json", R"({"code": {"file": "scripts/scr_file.txt"}})");
    // No newline is added or removed, and carriage returns stay.
    WriteTextFile(dir / "scripts/scr_file.txt", "return argument0 +\r\n 1");
    // This script carries its own "name", so it is saved as "inline" rather than under the id
    // listed in game.json.
    WriteTextFile(dir / "scripts/scr_inline.json", R"({"name": "inline", "code": "x = 1;\n"})");
    WriteTextFile(dir / "scripts/scr_empty.json", "{}");

    GameData game;
    std::string error;
    ASSERT_TRUE(LoadProject(dir, game, error)) << error;
    const auto& scripts = game.Resources(ResourceKind::Script);
    ASSERT_EQ(scripts.size(), 3u);
    // Every expected record is version 800 followed by the text exactly as read from the file,
    // including the carriage return.
    EXPECT_EQ(scripts[0].record, Record(800, "return argument0 +\r\n 1"));
    EXPECT_EQ(scripts[1].name, "inline");
    EXPECT_EQ(scripts[1].record, Record(800, "x = 1;\n"));
    // A JSON file with no "code" at all still loads, and its record holds an empty string.
    EXPECT_EQ(scripts[2].record, Record(800, ""));

    // A game that knows its project is saved as that project was: inline code stays inline.
    const fs::path kept = temp / "kept";
    ASSERT_TRUE(SaveProject(game, kept, error)) << error;
    EXPECT_EQ(ReadFile(kept / "scripts/scr_file.txt"), "return argument0 +\r\n 1");
    // The saved file takes the script's name, and because the SourceMap is still present the code
    // stays an escaped JSON string instead of moving to a .txt file.
    EXPECT_EQ(ReadFile(kept / "scripts/inline.json"),
              "{\n  \"name\": \"inline\",\n  \"code\": \"x = 1;\\n\"\n}\n");
    EXPECT_FALSE(fs::exists(kept / "scripts/inline.txt"));

    // Without that knowledge, saving writes each text to its own file, byte for byte, and loads
    // back the same records.
    game.sources = SourceMap();
    const fs::path again = temp / "again";
    ASSERT_TRUE(SaveProject(game, again, error)) << error;
    EXPECT_EQ(ReadFile(again / "scripts/scr_file.txt"), "return argument0 +\r\n 1");
    EXPECT_EQ(ReadFile(again / "scripts/inline.txt"), "x = 1;\n");
    GameData reloaded;
    ASSERT_TRUE(LoadProject(again, reloaded, error)) << error;
    // The comparison is by index, so scripts must keep their order through both the save and the
    // reload.
    for (size_t i = 0; i < scripts.size(); ++i)
        EXPECT_EQ(reloaded.Resources(ResourceKind::Script)[i].record, scripts[i].record) << i;
}

TEST(ProjectScripts, RecordsTheTextCannotReproduceStayHex) {
    std::vector<uint8_t> trailing = Record(800, "a");
    trailing.push_back(0);
    std::vector<uint8_t> cut = Record(800, "abcdef");
    cut.resize(cut.size() - 2);
    // None of these is a version-800 record whose bytes end exactly after its text. They are: the
    // older version 700, a valid record plus one extra zero byte, a record with the last two bytes
    // of its string removed, an empty record, and three loose bytes.
    const std::vector<std::vector<uint8_t>> records = {Record(700, "old"), trailing, cut, {}, {8, 0, 0}};

    TempFolder temp;
    GameData game;
    for (size_t i = 0; i < records.size(); ++i)
        game.Resources(ResourceKind::Script).push_back(Raw("scr_" + std::to_string(i), records[i]));
    std::string error;
    ASSERT_TRUE(SaveProject(game, temp / "project", error)) << error;
    GameData loaded;
    ASSERT_TRUE(LoadProject(temp / "project", loaded, error)) << error;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(loaded.Resources(ResourceKind::Script)[i].record, records[i]) << i;
        // No script here gets a text file; the record still returns unchanged, so it is stored in
        // some other form.
        EXPECT_FALSE(fs::exists(temp / "project" / ("scripts/scr_" + std::to_string(i) + ".txt"))) << i;
    }
}

TEST(ProjectScripts, ACodeFieldOfTheWrongTypeIsNamed) {
    TempFolder temp;
    const fs::path dir = temp / "project";
    WriteTextFile(dir / "game.json", R"({"resources": {"scripts": ["scr"]}})");
    // Each case pairs the content of scr.json with a fragment that must appear in the error. The
    // third case checks only the prefix up to "code", because an object with no "file" key may be
    // reported in any wording.
    for (const auto& [json, want] : std::initializer_list<std::pair<const char*, const char*>>{
             {R"({"code": 5})", "scripts/scr.json: code: expected a string"},
             {R"({"code": {"file": "scripts/none.txt"}})", "scripts/scr.json: code.file: file not found"},
             {R"({"code": {"path": "x"}})", "scripts/scr.json: code"},
         }) {
        WriteTextFile(dir / "scripts/scr.json", json);
        GameData game;
        std::string error;
        EXPECT_FALSE(LoadProject(dir, game, error)) << json;
        // Uses find rather than equality, so the message may carry more detail around the expected
        // fragment.
        EXPECT_NE(error.find(want), std::string::npos) << json << " gave: " << error;
    }
}

} // namespace
} // namespace kestrin
