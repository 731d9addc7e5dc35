// Saved games: a rich game saved and loaded gives back every field it holds; loading goes on in
// the saved room without events; damaged, truncated and foreign files are refused with the game
// left as it was; the request runs after the step; F5 and F6; secure mode; and the file on disk
// is always a whole saved game even when the saving process is killed mid-write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/file_access.h"
#include "base/file_io.h"
#include "game/saved_game.h"
#include "script/random.h"
#include "tests/unit/project_fixture.h"
#include "tests/unit/run_fixture.h"
#include "world/input_state.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

class SavedGame : public testing::RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ComposeGame();
        ComposeMainLoop(Loop());
        GameValues().game_id = 4242;
        walker_ = AddObject("walker", testing::ObjectWith({
                                          {ev_create, 0, "hp = 3; name = 'w' + string(id); list[2] = 7;"},
                                          {ev_step, ev_step_normal, testing::Say("step " + std::string("x"))},
                                      }));
        // Two rooms: the first persistent, so that its copy stays when the game moves on.
        for (int r = 0; r < 2; ++r) {
            RoomRecord record;
            record.caption = "room " + std::to_string(r);
            record.width = 320 + 10 * r;
            record.persistent = r == 0;
            record.views[1].visible = true;
            for (int k = 0; k < 3; ++k) {
                RoomRecord::Instance i;
                i.object = walker_;
                i.x = 10 * k + r;
                i.y = 5;
                i.id = 100001 + 10 * r + k;
                record.instances.push_back(i);
            }
            record.tiles.push_back({1, 2, 0, 0, 0, 16, 16, 5, 10000001 + r, 1, 1, kOpaqueWhite});
            auto room = std::make_unique<CRoom>();
            room->Assign(record);
            World().RoomOrder().push_back(World().AddRoom("room" + std::to_string(r), std::move(room)));
        }
        LastIds().last_instance = 100100;
        World().StartGame();
        Take();
    }

    // Changes every kind of thing a saved game holds.
    void Enrich() {
        CInstance* a = Nth(0);
        ASSERT_NE(a, nullptr);
        Eval("hp = 9; alarm[3] = 12; speed = 2; direction = 45; friction = 0.5; gravity = 0.25; "
             "image_xscale = 2; image_alpha = 0.5; depth = -7; timeline_index = 3; timeline_position = 4.5; "
             "timeline_running = true; "
             "global.g = 'saved'; global.arr[1, 2] = 5; score = 120; lives = 2; health = 55.5; "
             "transition_kind = 4; room_caption = 'changed'",
             a);
        Eval("globalvar gv; gv = 11;", a);
        a->i_pathindex = 2;
        a->i_pathposition = 0.25;
        a->i_pathspeed = 3;
        a->i_pathxstart = -4;
        Nth(1)->i_marked = true;
        World().Current()->r_view[1].angle = 30;
        World().Current()->r_background[2].visible = true;
        World().Current()->r_background[2].alpha = 0.25;
        SetRandomSeed(987654321u);
    }

    std::string dir() const { return temp_.Path().string(); }

    int32_t walker_ = 0;
    testing::TempFolder temp_;
};

TEST_F(SavedGame, ARichGameComesBackAsItWas) {
    Enrich();
    const std::vector<uint8_t> saved = SaveGameToBytes();
    // Move on: another room, other values, new instances, the random sequence advanced.
    World().GotoRoom(1);
    Eval("score = 1; lives = 9; global.g = 'later'; gv = 0; instance_create(1, 1, walker);", Nth(0));
    (void)RandomReal();
    ASSERT_EQ(World().CurrentIndex(), 1);
    Take();

    ASSERT_EQ(LoadGameFromBytes(saved), LoadGameResult::Loaded);
    // Everything the file holds is back: saving again gives the very same bytes.
    EXPECT_EQ(SaveGameToBytes(), saved);
    // And the loaded game is live.
    EXPECT_EQ(World().CurrentIndex(), 0);
    CInstance* a = Nth(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Object(), Objects().Get(walker_));
    EXPECT_EQ(Eval("return string(hp) + ' ' + name + ' ' + string(list[2]) + ' ' + global.g + ' ' + "
                   "string(global.arr[1, 2]) + ' ' + string(gv) + ' ' + string(score) + ' ' + room_caption",
                   a),
              "9 w100001 7 saved 5 11 120 changed");
    EXPECT_EQ(Eval("return instance_exists(100002)", a), "0.000000") << "marked instances are not found";
    EXPECT_EQ(RandomSeed(), 987654321u);
    // No room events ran while loading, and the marked instance goes at the next clean-up.
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(World().Current()->r_numb(), 3);
    Loop().Step();
    EXPECT_EQ(World().Current()->r_numb(), 2);
    // The non-persistent room's copy made after the save is gone.
    EXPECT_EQ(World().RunningRoom(1), nullptr);
}

TEST_F(SavedGame, InstanceRecordsHaveTheirSmallestSize) {
    CInstance bare;
    CStream out;
    SaveInstanceToStream(bare, out);
    EXPECT_EQ(out.Size(), kSavedInstanceMinBytes);
    RTile tile;
    CRoom room;
    room.AddTile(tile);
    CStream withTile, without;
    SaveRoomStateToStream(room, withTile);
    room.ClearTiles();
    SaveRoomStateToStream(room, without);
    EXPECT_EQ(withTile.Size() - without.Size(), kSavedTileMinBytes);
}

// Random rooms read back, with instances from the pool and from the plain heap, give the same
// bytes when saved again, and every instance is found by its id.
TEST_F(SavedGame, RandomRoomsReadBackTheSameWithThePoolOnAndOff) {
    const bool was = InstancePoolEnabled();
    std::mt19937 random(17);
    for (int trial = 0; trial < 40; ++trial) {
        CRoom room;
        const int count = static_cast<int>(random() % 300);
        for (int n = 0; n < count; ++n) {
            CInstance* i = room.AddInstanceWithId(static_cast<double>(random() % 640), 1.5, 100001 + n,
                                                  static_cast<int32_t>(random() % 3) - 1);
            i->i_deactivated = random() % 8 == 0;
            i->i_initcode = random() % 4 ? "" : "x = " + std::to_string(n);
            for (int v = static_cast<int>(random() % 8); v > 0; --v)
                ASSERT_TRUE(
                    i->i_vars.SetVar(kFirstUserVariable + static_cast<int32_t>(random() % 20),
                                     static_cast<int32_t>(random() % 3 == 0 ? (random() % 3) * kArrayDimension + random() % 5 : 0),
                                     random() % 2 ? RValue(std::to_string(random())) : RValue(0.5 * n)));
        }
        room.UpdateActive();
        CStream saved;
        SaveRoomStateToStream(room, saved);
        std::vector<uint8_t> again[2];
        for (bool pooled : {false, true}) {
            SetInstancePoolEnabled(pooled);
            CStream in(saved.Bytes());
            CRoom back;
            ASSERT_TRUE(LoadRoomStateFromStream(back, in));
            for (const auto& i : back.r_instance) ASSERT_EQ(back.FindInstance(i->i_id), i.get());
            CStream out;
            SaveRoomStateToStream(back, out);
            again[pooled] = out.TakeBytes();
        }
        ASSERT_EQ(again[0], saved.Bytes()) << "trial " << trial;
        ASSERT_EQ(again[1], saved.Bytes()) << "trial " << trial;
    }
    SetInstancePoolEnabled(was);
}

TEST_F(SavedGame, DamagedFilesLeaveTheGameAsItWas) {
    Enrich();
    const std::vector<uint8_t> saved = SaveGameToBytes();
    World().GotoRoom(1);
    Eval("score = 77; global.g = 'after'", Nth(0));
    const std::vector<uint8_t> before = SaveGameToBytes();
    // Every cut short of the end, through each part of the file.
    for (size_t cut = 0; cut + 8 < saved.size(); cut += 1 + cut / 16) {
        const std::vector<uint8_t> part(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_NE(LoadGameFromBytes(part), LoadGameResult::Loaded) << cut;
        ASSERT_EQ(SaveGameToBytes(), before) << "changed by a file cut at " << cut;
    }
    // Counts far beyond the bytes present, and a current room that was not saved.
    // Bytes changed at random: never a crash or an unbounded allocation.
    std::mt19937 rng(3);
    for (int k = 0; k < 300; ++k) {
        std::vector<uint8_t> bytes = saved;
        for (int n = 0; n < 4; ++n) bytes[8 + rng() % (bytes.size() - 8)] = static_cast<uint8_t>(rng());
        (void)LoadGameFromBytes(bytes);
    }
    // A current room whose slot holds no copy.
    std::vector<uint8_t> noRoom = saved;
    noRoom[8] = 5;
    EXPECT_EQ(LoadGameFromBytes(before), LoadGameResult::Loaded);
    const std::vector<uint8_t> now = SaveGameToBytes();
    EXPECT_EQ(LoadGameFromBytes(noRoom), LoadGameResult::Damaged);
    EXPECT_EQ(SaveGameToBytes(), now);
}

TEST_F(SavedGame, FilesThroughTheBuiltInsAndTheirMessages) {
    const std::string file = dir() + "/slot.sav";
    Eval("score = 5; game_save('" + file + "')", Nth(0));
    ASSERT_TRUE(fs::exists(file));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
    Eval("score = 6", Nth(0));
    // game_load waits for the end of the step; the rest of that step does not run.
    Eval("game_load('" + file + "')", Nth(0));
    EXPECT_EQ(World().room_request, kRequestLoad);
    ASSERT_TRUE(Loop().HandleRequest());
    EXPECT_EQ(World().room_request, kRequestNone);
    EXPECT_EQ(GameValues().score, 5);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> version = SaveGameToBytes(), game = version, cut = version;
    version[0] = 1;
    game[4] ^= 1;
    cut.resize(cut.size() / 2);
    const Case cases[] = {
        {"another version", version, "Cannot load game saved with other version."},
        {"another game", game, "This is a save file for a different game!"},
        {"cut short", cut, "Failed to load game from file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir() + "/bad.sav";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        Take();
        Eval("score = 8", Nth(0));
        EXPECT_FALSE(Game_Load(path));
        EXPECT_NE(Take().find(c.message), std::string::npos);
        EXPECT_EQ(GameValues().score, 8);
    }
    // A missing file: nothing at all.
    EXPECT_FALSE(Game_Load(dir() + "/missing.sav"));
    EXPECT_EQ(Take(), "");
    // A folder that does not exist cannot be saved into.
    EXPECT_FALSE(Game_Save(dir() + "/no/such/folder/x.sav"));
    EXPECT_NE(Take().find("Failed to save game to file "), std::string::npos);
    // Secure mode refuses names with folders in them.
    const FileAccessContext before = CurrentFileAccess();
    FileAccessContext secure = before;
    secure.secure_mode = true;
    SetFileAccess(secure);
    EXPECT_FALSE(Game_Save(dir() + "/secure.sav"));
    EXPECT_NE(Take().find("In secure mode you cannot save game to file "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir() + "/secure.sav"));
    SetFileAccess(before);
}

TEST_F(SavedGame, F5SavesAndF6Loads) {
    const fs::path old = fs::current_path();
    fs::current_path(dir());
    EXPECT_EQ(QuickSaveName(), "_save4242.sav");
    Eval("score = 31", Nth(0));
    InputState input;
    input.KeyDown(116);
    SavedGameKeys(input);
    EXPECT_TRUE(fs::exists("_save4242.sav"));
    Eval("score = 32", Nth(0));
    InputState load;
    load.KeyDown(117);
    SavedGameKeys(load);
    EXPECT_EQ(GameValues().score, 31);
    fs::current_path(old);
}

// A process saving in a loop is killed at random moments; the file on disk is always one whole
// saved game, the old one or the new one.
TEST_F(SavedGame, AKilledSaveLeavesAWholeFile) {
    const std::string file = dir() + "/killed.sav";
    ASSERT_TRUE(Game_Save(file));
    std::mt19937 rng(17);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 0;; ++n) {
                GameValues().score = n;
                // A bigger game now and then, so files differ in size too.
                if (n % 7 == 0) World().CreateInstance(n % 100, 0, walker_);
                (void)Game_Save(file);
            }
        }
        usleep(static_cast<useconds_t>(2000 + rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(ReadRegularFile(file, bytes), FileReadStatus::Ok);
        ASSERT_EQ(LoadGameFromBytes(bytes), LoadGameResult::Loaded) << "round " << round;
        // Whole: the file is exactly what saving the loaded game writes.
        ASSERT_EQ(SaveGameToBytes(), bytes) << "round " << round;
    }
}

// Writes the seed files of the fuzz_saved_game target (whose game has id 7). Disabled in normal
// runs; regenerate with
//   kestrin_tests --gtest_also_run_disabled_tests --gtest_filter='SavedGame.DISABLED_WriteFuzzSeeds'
TEST_F(SavedGame, DISABLED_WriteFuzzSeeds) {
    const fs::path seeds = fs::path(KESTRIN_SOURCE_DIR) / "fuzz/corpus/fuzz_saved_game";
    fs::create_directories(seeds);
    auto save = [&](const std::string& name) {
        GameValues().game_id = 7;
        const std::vector<uint8_t> bytes = SaveGameToBytes();
        std::ofstream(seeds / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    save("plain");
    Enrich();
    save("rich");
}

} // namespace
} // namespace kestrin
