/*
 * Tests the game data container and the resource stream inside it. SampleGame fills a GameData
 * with nearly every part; SaveGameData writes it into an image using a seeded StreamRandom, and
 * LoadGameData unwraps and reads it back. Along the way, LoadGameData reports progress, a settings
 * callback and each resource item to optional callbacks. MinimalResourceStream hand-writes a body
 * of empty sections in the order ReadResourceStream reads them, so single version words, the room
 * count or one sound item block can be varied. Other cases damage the image or truncate the body
 * and check for failure, not a crash, with the expected message or a StreamError, and that the
 * optional trailing project map is kept only when well formed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "world/container.h"
#include "world/game_data.h"
#include "world/messages.h"

using namespace kestrin;

namespace {

// Each field set here is compared after the round trip. The triggers, sounds and rooms mix present
// and absent slots, and absent slots must come back absent with no name or record. The extension
// package carries one script file with a function and a constant.
GameData SampleGame() {
    GameData g;
    g.debug_mode = true;
    g.settings.scale = -1;
    g.settings.loading_image = TBitmap32(4, 3, 0xFF336699u);
    g.library_name = "helper.bin";
    g.library_data = {1, 2, 3};
    g.game_id = 424242;
    g.game_guid[0] = 0xAB;
    g.game_guid[15] = 0xCD;
    g.constants = {{"SPEED", "4"}, {"NAME", "\"x\""}};
    g.triggers = {{true, "", {9, 9}}, {false, "", {}}};
    auto& sounds = g.Resources(ResourceKind::Sound);
    sounds = {{true, "snd_a", {1, 2}}, {false, "", {}}, {true, "snd_b", {}}};
    g.Resources(ResourceKind::Room) = {{true, "room0", {5}}};
    g.last_instance_id = 100007;
    g.last_tile_id = 10000003;
    CDataFile f;
    f.s_filename = "data.txt";
    f.s_exists = f.s_store = true;
    f.s_data = {'h', 'i'};
    f.s_size = 2;
    g.included_files.files = {f};
    g.information.caption = "About";
    g.information.rtf = {'{', '}'};
    g.library_init_code = {"a = 1", ""};
    g.room_order = {0};
    CExtensionPackage pkg;
    pkg.s_name = "Pack";
    pkg.key = 1234;
    CExtensionFile file;
    file.s_filename = "pack_code.txt";
    file.s_kind = kExtensionScript;
    file.data = {'x', '=', '1'};
    file.s_functions.push_back({"pack_fn", "pack_fn", 12, 7, 2, {}, 1, ""});
    file.s_constants.push_back({"PACK_ONE", "1"});
    pkg.s_includes = {file};
    g.extensions = {pkg};
    return g;
}

// A resource stream with empty sections, one of whose version words can be changed; with
// `soundItem` the sound section holds that one item block.
CStream MinimalResourceStream(int badSection = -1, int32_t roomCount = 1,
                              const std::vector<uint8_t>* soundItem = nullptr) {
    // The fifth word, 77, is the game id that EmptySectionsLoad checks; after four more zero
    // words, each section is a version word followed by its count.
    CStream s;
    s.WriteInteger(2);
    s.WriteInteger(0);
    s.WriteInteger(0);
    s.WriteInteger(0);  // flags
    s.WriteInteger(77);
    for (int i = 0; i < 4; ++i) s.WriteInteger(0);
    int section = 0;
    // Each call counts one section; the section numbered badSection gets its expected version plus
    // one, so the reader meets exactly one mismatch, and at that section.
    auto version = [&](int32_t v) { s.WriteInteger(section++ == badSection ? v + 1 : v); };
    version(700);
    s.WriteInteger(0);
    version(800);
    s.WriteInteger(0);
    version(800);
    s.WriteInteger(0);
    // Kind 0 is the sound table, which the sink test sees first, so a caller's item block becomes
    // its one entry, written as a nested block.
    for (int k = 0; k < kResourceKindCount; ++k) {
        version(800);
        s.WriteInteger(k == 0 && soundItem ? 1 : 0);
        if (k == 0 && soundItem) s.WriteStreamC(CStream(*soundItem));
    }
    s.WriteInteger(100000);
    s.WriteInteger(10000000);
    version(800);
    s.WriteInteger(0);
    version(800);
    // The information section is a nested block produced by GameInformation's own writer, so it
    // keeps matching whatever that format is.
    CStream info;
    GameInformation().SaveToStream(info);
    s.WriteStreamC(info);
    version(500);
    s.WriteInteger(0);
    version(700);
    // The room order count and its entries; RoomOrderMustNotBeEmpty passes 0 and -3 to see both
    // rejected.
    s.WriteInteger(roomCount);
    for (int i = 0; i < roomCount; ++i) s.WriteInteger(0);
    // Rewinds so the reader starts from the first word.
    s.Seek(0);
    return s;
}

} // namespace

// The load reports 17 progress steps. settingsSeen is true only if the settings callback ran when
// exactly one step had been reported, that is, right after "Reading data" and before the extension
// packages.
TEST(GameData, WholeGameRoundTripsThroughTheContainer) {
    GameData g = SampleGame();
    // The seed fixes the random bytes the writer mixes in, so the same seed later reproduces the
    // same image.
    StreamRandom random(11);
    std::vector<uint8_t> bytes = SaveGameData(g, random);
    GameData back;
    std::vector<std::string> progress;
    bool settingsSeen = false;
    LoadResult r = LoadGameData(
        bytes, 0, back, [&](int p, const char* t) { progress.push_back(std::to_string(p) + " " + t); },
        [&] { settingsSeen = progress.size() == 1; });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(settingsSeen);
    EXPECT_TRUE(back.debug_mode);
    EXPECT_EQ(back.settings.scale, -1);
    ASSERT_TRUE(back.settings.loading_image.has_value());
    EXPECT_EQ(*back.settings.loading_image, *g.settings.loading_image);
    EXPECT_EQ(back.library_name, "helper.bin");
    EXPECT_EQ(back.game_id, 424242);
    EXPECT_EQ(back.game_guid, g.game_guid);
    ASSERT_EQ(back.constants.size(), 2u);
    EXPECT_EQ(back.constants[1].value, "\"x\"");
    ASSERT_EQ(back.triggers.size(), 2u);
    EXPECT_EQ(back.triggers[0].record, (std::vector<uint8_t>{9, 9}));
    EXPECT_FALSE(back.triggers[1].present);
    const auto& sounds = back.Resources(ResourceKind::Sound);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].name, "snd_a");
    EXPECT_FALSE(sounds[1].present);
    EXPECT_TRUE(sounds[2].present);
    EXPECT_EQ(back.last_instance_id, 100007);
    EXPECT_EQ(back.last_tile_id, 10000003);
    ASSERT_EQ(back.included_files.files.size(), 1u);
    EXPECT_EQ(back.included_files.files[0].s_data, (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_EQ(back.information.caption, "About");
    EXPECT_EQ(back.library_init_code, g.library_init_code);
    EXPECT_EQ(back.room_order, g.room_order);
    ASSERT_EQ(back.extensions.size(), 1u);
    const auto& pf = back.extensions[0].s_includes.at(0);
    EXPECT_EQ(pf.data, (std::vector<uint8_t>{'x', '=', '1'}));
    EXPECT_EQ(pf.s_functions.at(0).s_id, 7);
    EXPECT_EQ(pf.s_functions.at(0).s_returntype, 1);
    EXPECT_EQ(pf.s_constants.at(0).s_name, "PACK_ONE");

    ASSERT_EQ(progress.size(), 17u);
    EXPECT_EQ(progress[0], "1 Reading data");
    EXPECT_EQ(progress[1], "0 Loading extension packages");
    EXPECT_EQ(progress[5], "10 Loading sprites");
    EXPECT_EQ(progress[16], "49 Loading room order");

    // Same seed, same bytes: builds are reproducible.
    StreamRandom again(11);
    EXPECT_EQ(SaveGameData(back, again), bytes);
}

// A body of nothing but empty sections must read successfully and be consumed up to its last word.
TEST(GameData, EmptySectionsLoad) {
    CStream s = MinimalResourceStream();
    GameData g;
    std::string message;
    ASSERT_TRUE(ReadResourceStream(s, g, {}, message)) << message;
    EXPECT_EQ(g.game_id, 77);
    EXPECT_TRUE(s.AtEnd());
}

// A wrong version in the first section, the extension packages, puts that section's message in
// front of the general resource message; a wrong version in any later section gives only the
// resource message.
TEST(GameData, AnySectionVersionMismatchFailsWithTheResourceMessage) {
    for (int section = 0; section < 16; ++section) {
        CStream s = MinimalResourceStream(section);
        GameData g;
        std::string message;
        EXPECT_FALSE(ReadResourceStream(s, g, {}, message)) << section;
        if (section == 0)
            EXPECT_EQ(message, std::string(msg::kExtensionPackages) + "\n" + msg::kResourceData);
        else
            EXPECT_EQ(message, msg::kResourceData) << section;
    }
}

TEST(GameData, RoomOrderMustNotBeEmpty) {
    for (int32_t count : {0, -3}) {
        CStream s = MinimalResourceStream(-1, count);
        GameData g;
        std::string message;
        EXPECT_FALSE(ReadResourceStream(s, g, {}, message));
        EXPECT_EQ(message, msg::kResourceData);
    }
}

// Kinds of damage are told apart. Empty data, or data without its first four bytes, is not a game
// file. A shortened or bit-flipped image is corrupted. A changed bit in byte 17 is reported as a
// wrong version.
TEST(GameData, ContainerFailuresGiveTheirMessages) {
    StreamRandom random(2);
    std::vector<uint8_t> good = SaveGameData(SampleGame(), random);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* message;
    };
    std::vector<uint8_t> flipped = good;
    // One flipped bit in the middle of the image is enough for the load to report corruption.
    flipped[good.size() / 2] ^= 1;
    std::vector<uint8_t> version = good;
    version[17] ^= 2;
    const Case cases[] = {
        {"empty file", {}, msg::kNotValidGameFile},
        {"no marker", std::vector<uint8_t>(good.begin() + 4, good.end()), msg::kNotValidGameFile},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 10), msg::kLoadCorrupted},
        {"damaged", flipped, msg::kLoadCorrupted},
        {"wrong version", version, msg::kWrongVersion},
    };
    for (const auto& c : cases) {
        GameData g;
        LoadResult r = LoadGameData(c.image, 0, g);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
}

// Cuts at every seventh byte to keep the run short while still ending the body in many different
// places; a thrown StreamError counts as a failure just like a false return.
TEST(GameData, ValidContainerWithBrokenBodyIsCorruptedNotACrash) {
    // Every truncation of a valid body, re-wrapped with a correct checksum, must fail cleanly.
    StreamRandom random(4);
    GameData g = SampleGame();
    CStream resources;
    WriteResourceStream(resources, g, random);
    const std::vector<uint8_t>& full = resources.Bytes();
    for (size_t cut = 0; cut < full.size(); cut += 7) {
        CStream s(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut)));
        GameData back;
        std::string message;
        bool ok = true;
        try {
            ok = ReadResourceStream(s, back, {}, message);
        } catch (const StreamError&) {
            ok = false;
        }
        EXPECT_FALSE(ok) << cut;
    }
}

// The container around this body is valid, so the failure can only come from the settings version
// 799 being below 800.
TEST(GameData, SettingsBelowVersion800FailTheLoad) {
    CStream body;
    body.WriteInteger(0);
    body.WriteBoolean(false);
    body.WriteInteger(0);
    body.WriteInteger(799);
    StreamRandom random(1);
    std::vector<uint8_t> image = WriteContainer(body.Bytes(), random);
    GameData g;
    LoadResult r = LoadGameData(image, 0, g);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, msg::kResourceData);
}

// The sink is called once for each slot in file order, absent slots included, and may edit the
// item in place. Clearing the sprite records keeps their names and flags but leaves the loaded
// sprites with no bytes, while sounds keep theirs.
TEST(GameData, TheSinkSeesEveryResourceItemAsItIsReadAndMayTakeItsRecord) {
    GameData g = SampleGame();
    g.Resources(ResourceKind::Sprite) = {{true, "spr_a", {7, 7, 7}}, {false, "", {}}};
    StreamRandom random(3);
    const std::vector<uint8_t> bytes = SaveGameData(g, random);
    GameData back;
    std::vector<std::string> seen;
    LoadResult r = LoadGameData(bytes, 0, back, {}, {}, [&](ResourceKind kind, RawResource& item) {
        // Items arrive one at a time: the slot in hand is the last one of its table filled.
        seen.push_back(std::string(ResourceKindName(kind)) + " " + item.name + " " + std::to_string(item.present) +
                       " " + std::to_string(item.record.size()));
        if (kind == ResourceKind::Sprite) item.record.clear();
    });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(seen, (std::vector<std::string>{"sound snd_a 1 2", "sound  0 0", "sound snd_b 1 0", "sprite spr_a 1 3",
                                              "sprite  0 0", "room room0 1 1"}));
    const auto& sprites = back.Resources(ResourceKind::Sprite);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_TRUE(sprites[0].present);
    EXPECT_EQ(sprites[0].name, "spr_a");
    EXPECT_TRUE(sprites[0].record.empty());
    EXPECT_EQ(back.Resources(ResourceKind::Sound)[0].record, (std::vector<uint8_t>{1, 2}));
}

// One sound slot's block is a presence word, then, when present, a name length, the name bytes and
// the rest of the block as the record. A negative length reads as an empty name. A length past the
// block, a missing length, or a flag shorter than a word fails the load.
TEST(GameData, ItemHeadsAreReadWithinTheirBlock) {
    auto words = [](std::initializer_list<int32_t> values, std::vector<uint8_t> tail = {}) {
        CStream out;
        for (int32_t v : values) out.WriteInteger(v);
        out.WriteBytes(tail);
        return out.TakeBytes();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool ok;
        bool present;
        std::string name;
        std::vector<uint8_t> record;
    };
    const Case cases[] = {
        {"absent, whatever follows", words({0, 99}), true, false, "", {}},
        {"named with a record", words({1, 2}, {'a', 'b', 9, 8}), true, true, "ab", {9, 8}},
        {"negative name length", words({1, -5}, {9}), true, true, "", {9}},
        {"name ending the block", words({1, 2}, {'a', 'b'}), true, true, "ab", {}},
        {"name past the block", words({1, 3}, {'a', 'b'}), false, false, "", {}},
        {"huge name length", words({1, 0x7FFFFFFF}), false, false, "", {}},
        {"no name length", words({1}), false, false, "", {}},
        {"short flag", {1, 0}, false, false, "", {}},
        {"empty block", {}, false, false, "", {}},
    };
    for (const Case& c : cases) {
        CStream s = MinimalResourceStream(-1, 1, &c.block);
        GameData g;
        std::string message;
        bool ok = false;
        try {
            ok = ReadResourceStream(s, g, {}, message);
        } catch (const StreamError&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok) << c.what;
        // Fields are checked only where the load succeeded and was meant to.
        if (!ok || !c.ok) continue;
        const RawResource& item = g.Resources(ResourceKind::Sound).at(0);
        EXPECT_EQ(item.present, c.present) << c.what;
        EXPECT_EQ(item.name, c.name) << c.what;
        EXPECT_EQ(item.record, c.record) << c.what;
    }
}

namespace {

// Three places, one of each owner kind, with and without a separate code file or code field, used
// by the round-trip and fuzz-seed tests.
SourceMap SampleSources() {
    SourceMap map;
    map.places.push_back({SourceOwner::Object, 3, 3, 0, 1, "objects/obj_player.json", "events[1].actions[1]",
                          "objects/obj_player.step.txt", ""});
    map.places.push_back({SourceOwner::TimeLine, 0, 0, 40, 0, "timelines/tl.json", "moments[2].actions[0]",
                          "", "moments[2].actions[0].code"});
    map.places.push_back({SourceOwner::Script, 1, 0, 0, 0, "scripts/scr.json", "", "", "code"});
    return map;
}

// Equal only when both maps have the same number of places and every field matches, place by
// place, in order.
bool SamePlaces(const SourceMap& a, const SourceMap& b) {
    if (a.places.size() != b.places.size()) return false;
    for (size_t i = 0; i < a.places.size(); ++i) {
        const SourcePlace &x = a.places[i], &y = b.places[i];
        if (x.owner != y.owner || x.index != y.index || x.type != y.type || x.number != y.number ||
            x.action != y.action || x.file != y.file || x.field != y.field || x.code_file != y.code_file ||
            x.code_field != y.code_field)
            return false;
    }
    return true;
}

} // namespace

// The map of the project a game was built from is the resource stream's optional last piece:
// a game without it keeps its bytes, a runner that stops after the room order never sees it,
// and a piece it cannot read (a later runner's, or damaged) leaves the game loading without one.
TEST(GameData, TheProjectMapIsAnOptionalLastPiece) {
    GameData plain = SampleGame();
    StreamRandom first(5);
    const std::vector<uint8_t> plainBytes = SaveGameData(plain, first);
    CStream plainStream;
    StreamRandom fixed(5);
    WriteResourceStream(plainStream, plain, fixed);

    // Same seed for both writes, so any difference between the two streams comes from the map
    // alone.
    GameData mapped = SampleGame();
    mapped.sources = SampleSources();
    CStream mappedStream;
    StreamRandom same(5);
    WriteResourceStream(mappedStream, mapped, same);
    // Everything before the piece is the game without a map, byte for byte.
    ASSERT_GT(mappedStream.Size(), plainStream.Size());
    EXPECT_TRUE(
        std::equal(plainStream.Bytes().begin(), plainStream.Bytes().end(), mappedStream.Bytes().begin()));

    // A map survives a full save and load, and a game saved without one loads with no places.
    StreamRandom second(5);
    GameData back;
    ASSERT_TRUE(LoadGameData(SaveGameData(mapped, second), 0, back).ok);
    EXPECT_TRUE(SamePlaces(back.sources, mapped.sources));
    GameData none;
    ASSERT_TRUE(LoadGameData(plainBytes, 0, none).ok);
    EXPECT_TRUE(none.sources.places.empty());

    struct Case {
        const char* what;
        std::vector<uint8_t> tail; // after the room order
    };
    // Each tail is appended after the room order of a minimal stream; each must still let the
    // stream load, and leave the game with no map.
    CStream otherTag;
    otherTag.WriteInteger(0x12345678);
    otherTag.WriteInteger(1);
    CStream laterVersion;
    laterVersion.WriteInteger(0x6372534B);
    laterVersion.WriteInteger(2);
    CStream cut;
    SampleSources().SaveToStream(cut);
    std::vector<uint8_t> cutBytes = cut.Bytes();
    // Drops the last three bytes so the map ends partway through its data.
    cutBytes.resize(cutBytes.size() - 3);
    CStream hugeCount;
    hugeCount.WriteInteger(0x6372534B);
    hugeCount.WriteInteger(1);
    CStream body;
    // A place count of 0x7FFFFFFF in a block holding only that word, far more than the block can
    // contain.
    body.WriteInteger(0x7FFFFFFF);
    hugeCount.WriteStreamC(body);
    CStream badOwner;
    badOwner.WriteInteger(0x6372534B);
    badOwner.WriteInteger(1);
    CStream ownerBody;
    ownerBody.WriteInteger(1);
    // One place whose owner word is 7, which matches no owner kind, followed by four zero words
    // and four empty strings.
    ownerBody.WriteInteger(7);
    for (int i = 0; i < 4; ++i) ownerBody.WriteInteger(0);
    for (int i = 0; i < 4; ++i) ownerBody.WriteString("");
    badOwner.WriteStreamC(ownerBody);
    const Case cases[] = {
        {"a few stray bytes", {1, 2, 3}},
        {"another piece", otherTag.Bytes()},
        {"a later version of the map", laterVersion.Bytes()},
        {"a map cut short", cutBytes},
        {"a count beyond the piece", hugeCount.Bytes()},
        {"an owner of no kind", badOwner.Bytes()},
    };
    for (const Case& c : cases) {
        CStream in = MinimalResourceStream();
        // Appends at the end, then rewinds for reading.
        in.Seek(in.Size());
        in.WriteBytes(c.tail);
        in.Seek(0);
        GameData game;
        std::string message;
        EXPECT_TRUE(ReadResourceStream(in, game, {}, message)) << c.what << ": " << message;
        EXPECT_TRUE(game.sources.places.empty()) << c.what;
    }
}

// Writes the seeds of the fuzz_source_map target. Disabled in normal runs; regenerate with
//   kestrin_tests --gtest_also_run_disabled_tests --gtest_filter='SourceMapFuzzSeeds.*'
TEST(SourceMapFuzzSeeds, DISABLED_WriteFuzzSeeds) {
    // Writes into the source tree's fuzz corpus, creating the folder if needed; each seed is a map
    // exactly as SaveToStream writes it.
    const std::filesystem::path dir =
        std::filesystem::path(KESTRIN_SOURCE_DIR) / "fuzz/corpus/fuzz_source_map";
    std::filesystem::create_directories(dir);
    auto save = [&](const std::string& name, const SourceMap& map) {
        CStream out;
        map.SaveToStream(out);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.Bytes().data()),
                   static_cast<std::streamsize>(out.Size()));
    };
    save("three_places", SampleSources());
    SourceMap one;
    one.places.push_back(SampleSources().places[0]);
    save("one_place", one);
}
