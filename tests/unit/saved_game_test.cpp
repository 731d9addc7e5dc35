// Saved games: a rich game saved and loaded gives back every field it holds; loading goes on in
// the saved room without events; damaged, truncated and foreign files are refused with the game
// left as it was; the request runs after the step; F5 and F6; secure mode; and the file on disk
// is always a whole saved game even when the saving process is killed mid-write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "base/file_access.h"
#include "base/file_io.h"
#include "base/stream.h"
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

// ---- Reading in place against the plain reads ----

// A value of every kind a variable can hold, the awkward ones often.
RValue RandomValue(std::mt19937& random) {
    switch (random() % 12) {
    case 0:
        return RValue(std::numeric_limits<double>::quiet_NaN());
    case 1:
        return RValue(std::numeric_limits<double>::infinity());
    case 2:
        return RValue(-std::numeric_limits<double>::infinity());
    case 3:
        return RValue(-0.0);
    case 4:
        return RValue(std::numeric_limits<double>::denorm_min());
    case 5:
        return RValue("");
    case 6:
        return RValue("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    case 7:
        return RValue(std::string(1 + random() % 300, static_cast<char>('a' + random() % 26)));
    case 8:
        return RValue("unit " + std::to_string(random()));
    default:
        return RValue(static_cast<double>(static_cast<int32_t>(random())) / 7.0);
    }
}

// An element number: the variable itself, a row of one dimension, or a sparse spot of two.
int32_t RandomElement(std::mt19937& random) {
    switch (random() % 4) {
    case 0:
        return 0;
    case 1:
        return static_cast<int32_t>(random() % 6);
    case 2:
        return ArrayElement(static_cast<int32_t>(random() % 4), static_cast<int32_t>(random() % 9));
    default:
        return ArrayElement(static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 40));
    }
}

void FillVariables(CVariableList& list, std::mt19937& random, int most) {
    // Few names, so that writes repeat; sometimes more than a scanned list holds.
    const int names = random() % 4 == 0 ? 24 : 6;
    for (int n = static_cast<int>(random() % static_cast<unsigned>(most + 1)); n > 0; --n)
        ASSERT_TRUE(
            list.SetVar(kFirstUserVariable + static_cast<int32_t>(random() % static_cast<unsigned>(names)),
                        RandomElement(random), RandomValue(random)));
}

// What a load left: the saved bytes of the whole game, and every variable found again by its
// index in its list (the index over a list must agree with the list).
std::string LoadedState() {
    const std::vector<uint8_t> bytes = SaveGameToBytes();
    std::string state(bytes.begin(), bytes.end());
    auto lookups = [&](const CVariableList& list) {
        for (const RVariable& v : list.Variables()) {
            const RVariable* found = list.FindVariable(v.ind);
            state += found == &v ? "." : "!" + std::to_string(v.ind);
        }
        state += "|";
    };
    lookups(Globals().List());
    for (int32_t r = 0; r < World().RunningCount(); ++r)
        if (const CRoom* room = World().RunningRoom(r))
            for (const auto* list : {&room->r_instance, &room->r_instance_deact})
                for (const auto& instance : *list) {
                    state +=
                        std::to_string(instance->i_id) + (room->FindInstance(instance->i_id) ? "f" : "m");
                    lookups(instance->i_vars);
                }
    return state;
}

struct Outcome {
    LoadGameResult result;
    std::string state;
    bool operator==(const Outcome&) const = default;
};

// Random games, saved, read back both ways from the same starting game, whole, cut short and
// with bytes changed: the same result and the same game every time.
TEST_F(SavedGame, ReadingInPlaceMatchesThePlainReadOnRandomGames) {
    std::mt19937 random(2026);
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        CRoom& room = *World().Current();
        for (int n = static_cast<int>(random() % 60); n > 0; --n) {
            CInstance* i = World().CreateInstance(static_cast<double>(random() % 640), 2.5, walker_);
            ASSERT_NE(i, nullptr);
            FillVariables(i->i_vars, random, 12);
            i->i_initcode = random() % 5 ? "" : "x = " + std::to_string(random() % 100) + " // \xC3\xA9";
        }
        // Some destroyed (gone at once, or marked until the clean-up), some deactivated.
        for (const auto& i : room.r_instance) {
            if (random() % 9 == 0) i->i_marked = true;
            if (random() % 11 == 0) i->i_deactivated = true;
        }
        if (trial % 2) room.RemoveMarked();
        room.UpdateActive();
        FillVariables(Globals().List(), random, 30);
        const std::vector<uint8_t> saved = SaveGameToBytes();
        // Another game to load over.
        Eval("score = " + std::to_string(trial) + "; global.other = 1; instance_create(3, 3, walker);",
             Nth(0));
        const std::vector<uint8_t> base = SaveGameToBytes();

        auto both = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
            Outcome out[2];
            for (RecordReading reading : {RecordReading::Plain, RecordReading::InPlace}) {
                ASSERT_EQ(LoadGameFromBytes(base, RecordReading::Plain), LoadGameResult::Loaded);
                Outcome& o = out[reading == RecordReading::InPlace];
                o.result = LoadGameFromBytes(bytes, reading);
                o.state = LoadedState();
            }
            ASSERT_TRUE(out[0] == out[1]) << what << ": plain " << static_cast<int>(out[0].result)
                                          << ", in place " << static_cast<int>(out[1].result);
        };
        both(saved, "whole");
        // The whole file loads and saves back the same.
        ASSERT_EQ(LoadGameFromBytes(saved), LoadGameResult::Loaded);
        ASSERT_EQ(SaveGameToBytes(), saved);
        for (int k = 0; k < 12; ++k) {
            const size_t cut = random() % saved.size();
            both(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut)),
                 "cut at " + std::to_string(cut));
        }
        for (int k = 0; k < 40; ++k) {
            std::vector<uint8_t> bytes = saved;
            for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
                const size_t at = 8 + random() % (bytes.size() - 8);
                // Now and then a length or count field made huge or negative.
                if (random() % 4 == 0 && at + 4 <= bytes.size()) {
                    const int32_t huge = random() % 2 ? 0x7FFFFFF0 : -static_cast<int32_t>(1 + random() % 9);
                    std::memcpy(bytes.data() + (at & ~size_t{3}), &huge, 4);
                } else {
                    bytes[at] = static_cast<uint8_t>(random());
                }
            }
            both(bytes, "changed bytes " + std::to_string(k));
        }
        ASSERT_EQ(LoadGameFromBytes(saved), LoadGameResult::Loaded);
    }
}

// A variable list read both ways from hand-made records, the runner's and hostile ones:
// repeated and negative indices, other kinds, bad UTF-8, counts and lengths beyond the bytes,
// records cut short. The same list (and lookups) and the same stream position, or both refuse
// with the same message.
TEST_F(SavedGame, VariableListsReadInPlaceAsThePlainReadReadsThem) {
    std::mt19937 random(9);
    auto integer = [&](CStream& out, int32_t usual) {
        switch (random() % 40) {
        case 0:
            out.WriteInteger(-1 - static_cast<int32_t>(random() % 3)); // -2 too: not a read past the end
            break;
        case 1:
            out.WriteInteger(0x7FFFFFFF);
            break;
        case 2:
            out.WriteInteger(kArrayDimension + 1);
            break;
        default:
            out.WriteInteger(usual);
            break;
        }
    };
    auto text = [&](CStream& out) {
        std::string t;
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            t += random() % 6 ? static_cast<char>('a' + random() % 26)
                              : static_cast<char>(0x80 + random() % 128);
        if (random() % 30 == 0) {
            out.WriteInteger(-static_cast<int32_t>(random() % 5));
            return;
        }
        integer(out, static_cast<int32_t>(t.size()));
        out.WriteRaw(reinterpret_cast<const uint8_t*>(t.data()), t.size());
    };
    auto value = [&](CStream& out) {
        integer(out, static_cast<int32_t>(random() % 25 == 0 ? 2 : random() % 2));
        const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::bit_cast<double>(uint64_t{0x7FF0000000000123}),
                                -0.0,
                                1.25,
                                std::numeric_limits<double>::infinity()};
        out.WriteReal(reals[random() % 6]);
        text(out);
    };
    int loaded = 0, refused = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        CStream out;
        out.WriteInteger(random() % 50 == 0 ? 439 : kVariableListVersion);
        const int32_t count = static_cast<int32_t>(random() % 14);
        integer(out, count);
        for (int32_t n = 0; n < count; ++n) {
            integer(out, kFirstUserVariable + static_cast<int32_t>(random() % 10));
            value(out);
            const int32_t rows = static_cast<int32_t>(random() % 3 ? 0 : random() % 3);
            integer(out, rows);
            for (int32_t r = 0; r < rows; ++r) {
                const int32_t elements = static_cast<int32_t>(random() % 4);
                integer(out, elements);
                for (int32_t e = 0; e < elements; ++e) value(out);
            }
        }
        out.WriteInteger(12345); // what follows the list
        std::vector<uint8_t> bytes = out.TakeBytes();
        if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
        if (random() % 4 == 0 && !bytes.empty())
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());

        std::string got[2];
        for (int way = 0; way < 2; ++way) {
            CStream in(bytes);
            CVariableList list;
            FillVariables(list, random, 3); // replaced by the read
            try {
                if (way == 0) {
                    list.LoadFromStream(in);
                } else {
                    StreamCursor cursor(in);
                    list.LoadInPlace(cursor);
                    cursor.Finish(in);
                }
                CStream back;
                list.SaveToStream(back);
                got[way] = std::to_string(in.Position()) + ":" + back.ConvertToString();
                for (const RVariable& v : list.Variables())
                    got[way] += list.FindVariable(v.ind) == &v ? "." : "!";
            } catch (const StreamError& e) {
                got[way] = std::string("refused: ") + e.what();
            }
        }
        ASSERT_EQ(got[0], got[1]) << "trial " << trial;
        (got[0].starts_with("refused") ? refused : loaded) += 1;
    }
    // Both kinds of outcome were met, many times.
    EXPECT_GT(loaded, 500);
    EXPECT_GT(refused, 500);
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
    // More variables than a list scans, arrays of two dimensions and awkward reals.
    Eval("a = 1; b = 'b'; c[3] = 2; d[2, 5] = ''; e = 5; f = 6; g = 7; h = 8; k = 9; m[1] = -0.0; "
         "n = 1 / 0.0000000001; o = 'long text with \xC3\xA9';",
         Nth(0));
    save("many_variables");
}

} // namespace
} // namespace kestrin
