// Starting, entering, leaving and ending rooms, observed through the order in which events
// and creation codes run; persistent rooms and carried instances; room requests.

#include <gtest/gtest.h>

#include "world/game_world.h"
#include <limits>

#include "script/interpreter.h"
#include "script/registry.h"
#include "tests/unit/world_fixture.h"

namespace kestrin {
namespace {

using testing::EventCode;
using testing::ObjectWith;

// Builds script code that logs `what`; the expected strings in these tests read the log as these
// messages joined by single spaces, in the order they ran.
std::string Say(const std::string& what) {
    return "show_debug_message(\"" + what + "\")";
}

// Each test gets a world from WorldTest that holds objects "a" and "keep". "a" is added first,
// which is why the rooms below place object 0 to get "a". Rooms are added per test, and Take reads
// the event trace between steps.
class SequenceTest : public testing::WorldTest {
protected:
    // Object "a" logs its create, game start/end, room start/end events with its name;
    // object "keep" does the same and is persistent.
    void SetUp() override {
        WorldTest::SetUp();
        for (const char* name : {"a", "keep"}) {
            const std::string n = name;
            ObjectRecord o = ObjectWith({{ev_create, 0, Say(n + ".create")},
                                         {ev_other, ev_game_start, Say(n + ".gamestart")},
                                         {ev_other, ev_game_end, Say(n + ".gameend")},
                                         {ev_other, ev_room_start, Say(n + ".roomstart")},
                                         {ev_other, ev_room_end, Say(n + ".roomend")}});
            // Only "keep" is persistent, so it alone survives a room change and shows up in the
            // next room's events.
            o.persistent = n == "keep";
            AddObject(n, o);
        }
    }

    // A room with instances (object, id, creation code) and creation code.
    int32_t Room(const std::string& name, std::vector<RoomRecord::Instance> instances, std::string code = "",
                 bool persistent = false) {
        RoomRecord r;
        r.instances = std::move(instances);
        r.code = std::move(code);
        r.persistent = persistent;
        // Assign copies the record's instances, creation code and persistence into the room before
        // the world takes ownership of it.
        auto room = std::make_unique<CRoom>();
        room->Assign(r);
        const int32_t index = World().AddRoom(name, std::move(room));
        // Appending to the room order makes rooms follow one another in the order the test adds
        // them; StartGame begins with the first room in that order.
        World().RoomOrder().push_back(index);
        return index;
    }
    // The id is fixed by the test so that a later room can name the same instance again, as the
    // persistent-instance test does with 100001.
    static RoomRecord::Instance At(int32_t object, int32_t id, std::string code = "") {
        RoomRecord::Instance i;
        i.object = object;
        i.id = id;
        i.code = std::move(code);
        return i;
    }
    // Reading the log also clears it, so each expectation sees only what ran since the previous
    // Take.
    std::string Take() {
        std::string out = Joined();
        Log().clear();
        return out;
    }
};

TEST_F(SequenceTest, StartOrderFollowsTheCreateEventFirstSetting) {
    // Two instances of "a", each with its own creation code, plus creation code for the room.
    Room("r0", {At(0, 100001, Say("code1")), At(0, 100002, Say("code2"))}, Say("roomcode"));
    World().library_init_code = {Say("init")};
    // By default each instance runs its creation code and then its create event, one instance
    // after another. Game start then runs for all of them, then the room's code, then room start
    // for all.
    World().StartGame();
    EXPECT_EQ(Take(),
              "init code1 a.create code2 a.create a.gamestart a.gamestart roomcode a.roomstart a.roomstart");
    EXPECT_EQ(World().CurrentIndex(), 0);
    EXPECT_EQ(World().room_request, kRequestNone);

    // create_event_first swaps the two steps for each instance. The restart first runs room end
    // and game end on the running instances, then the library init code again.
    World().create_event_first = true;
    World().RestartGame();
    EXPECT_EQ(Take(),
              "a.roomend a.roomend a.gameend a.gameend init a.create code1 a.create code2 a.gamestart "
              "a.gamestart roomcode a.roomstart a.roomstart");
}

TEST_F(SequenceTest, CreationCodeSeesTheInstanceBeforeItsCreateEvent) {
    // The create event sets a local, so the creation code can tell whether that event has already
    // run.
    const int32_t o = AddObject("probe", ObjectWith({{ev_create, 0, "seen = 1"}}));
    Room("r0", {At(o, 100001,
                   "if (variable_local_exists(\"seen\")) show_debug_message(\"after\") else "
                   "show_debug_message(\"before\")")});
    World().StartGame();
    // The variable does not exist yet, so the creation code ran before the create event.
    EXPECT_EQ(Take(), "before");
}

TEST_F(SequenceTest, NonPersistentRoomsStartOverAndPersistentOnesResume) {
    const int32_t r0 = Room("plain", {At(0, 100001, Say("code"))}, Say("roomcode"));
    const int32_t r1 = Room("kept", {At(0, 100002, Say("code2"))}, Say("roomcode2"), true);
    World().StartGame();
    Take();
    // Leaving the plain room runs its instance's room end. The persistent room is built fresh on
    // first entry, so its creation code, create event, room code and room start all run.
    World().GotoRoom(r1);
    EXPECT_EQ(Take(), "a.roomend code2 a.create roomcode2 a.roomstart");
    // Changes the live instance of the persistent room so that its return can be recognised.
    World().Current()->r_instance[0]->i_x = 77;
    World().GotoRoom(r0);
    EXPECT_EQ(Take(), "a.roomend code a.create roomcode a.roomstart");
    // The persistent room is still held after being left, and it keeps the changed x.
    EXPECT_EQ(World().RunningRoom(r1)->r_instance[0]->i_x, 77);
    // The persistent room comes back as it was: no creation codes or create events.
    World().GotoRoom(r1);
    EXPECT_EQ(Take(), "a.roomend a.roomstart");
    EXPECT_EQ(World().Current()->r_instance[0]->i_x, 77);
    // A plain room is dropped as soon as it is left.
    EXPECT_EQ(World().RunningRoom(r0), nullptr);
    // Restarting a plain room runs everything again.
    World().GotoRoom(r0);
    Take();
    // Going to the room that is already running counts as a restart.
    World().GotoRoom(r0);
    EXPECT_EQ(Take(), "a.roomend code a.create roomcode a.roomstart");
    // The rebuilt instance takes its id from the room record again.
    EXPECT_EQ(World().Current()->r_instance[0]->i_id, 100001);
}

TEST_F(SequenceTest, PersistentInstancesAreCarriedAndReplaceTheirStoredTwin) {
    const int32_t keep = Objects().Find("keep");
    // "keep" sits in the first room with id 100001, and the second room places a twin with that
    // same id.
    const int32_t r0 = Room("first", {At(keep, 100001, Say("keepcode")), At(0, 100002)});
    const int32_t r1 = Room("second", {At(0, 100003, Say("code3")), At(keep, 100001, Say("twin"))});
    // The counter starts at the highest fixed id used by the rooms, so ids made during the run
    // come after 100003.
    LastIds().last_instance = 100003;
    World().StartGame();
    Take();
    // Changes the carried instance so the test can tell it apart from the stored twin.
    World().Current()->r_instance[0]->i_x = 5;
    World().GotoRoom(r1);
    // The stored twin gets no creation code or create event; the carried one no create.
    EXPECT_EQ(Take(), "keep.roomend a.roomend code3 a.create a.roomstart keep.roomstart");
    CRoom* room = World().Current();
    // Three instances: the "a" at 100003, the marked twin in its listed place, and the carried
    // instance appended last.
    ASSERT_EQ(room->r_numb(), 3);
    EXPECT_TRUE(room->r_instance[1]->i_marked);
    const CInstance& carried = *room->r_instance[2];
    EXPECT_EQ(carried.i_id, 100001);
    EXPECT_EQ(carried.i_x, 5);
    EXPECT_FALSE(carried.i_marked);
    // Lookup by id passes over the marked twin and finds the carried instance.
    EXPECT_EQ(room->FindInstance(100001), &carried);
    // Carrying used up an id: the next one made is 100005.
    EXPECT_EQ(room->AddInstance(0, 0, 0)->i_id, 100005);
    // Entering the room takes the carried instances out of the world's list.
    EXPECT_TRUE(World().Carried().empty());
    (void)r0;
}

TEST_F(SequenceTest, EndingTheGameRunsRoomEndThenGameEnd) {
    // One instance of "a" and one of "keep".
    Room("r0", {At(0, 100001), At(Objects().Find("keep"), 100002)});
    World().StartGame();
    Take();
    // Every instance's room end runs before any game end, each in instance order, and afterwards
    // no room is current.
    World().EndGame();
    EXPECT_EQ(Take(), "a.roomend keep.roomend a.gameend keep.gameend");
    EXPECT_EQ(World().Current(), nullptr);
}

// Installed as the event performer: whenever the room end event is performed, it sets the end-game
// request, as game code in that event could.
void EndGameInRoomEnd(CInstance*, CInstance*, int32_t type, int32_t number) {
    if (type == ev_other && number == ev_room_end) World().room_request = kRequestEndGame;
}

TEST_F(SequenceTest, AFatalErrorOrGameEndInTheLeavingEventsIsNotLost) {
    // Its room end asks for room 99, which does not exist.
    const int32_t bad = AddObject("bad", ObjectWith({{ev_other, ev_room_end, "room_goto(99)"}}));
    Room("r0", {At(bad, 100001)});
    const int32_t r1 = Room("r1", {});
    World().StartGame();
    // A change to r1 is pending when the room is left. The failing room_goto in the leaving events
    // turns the request into an abort rather than letting r1 win.
    World().room_request = r1;
    World().LeaveRoom(false);
    EXPECT_EQ(World().room_request, kRequestAbort);

    // A fresh world and error state for the second case.
    World().Clear();
    ResetErrorState();
    Room("s0", {At(0, 100001)});
    const int32_t s1 = Room("s1", {});
    World().StartGame();
    SetEventPerformer(EndGameInRoomEnd);
    // The end-game request set during the leaving events replaces the pending s1.
    World().room_request = s1;
    World().LeaveRoom(false);
    EXPECT_EQ(World().room_request, kRequestEndGame);
    // Without anything raised, the request being handled comes back.
    SetEventPerformer(nullptr);
    // s1 has no instances, so leaving it raises nothing.
    World().EnterRoom(s1, false);
    World().room_request = kRequestRestart;
    World().LeaveRoom(false);
    EXPECT_EQ(World().room_request, kRequestRestart);
}

TEST_F(SequenceTest, ErrorsInCreationCodesAreReportedAndTheStartGoesOn) {
    // One creation code fails to compile and one fails when run, and the room's own code does not
    // compile either.
    Room("lobby", {At(0, 100009, "x = "), At(0, 100010, "y = undefined_thing + 1")}, "z = ");
    World().StartGame();
    const std::string log = Take();
    // Each report names the instance id or the room, and each line ends in a carriage return.
    EXPECT_NE(log.find("error: COMPILATION ERROR in creation code for instance 100009 in room lobby\r"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("error: EXECUTION ERROR in creation code for instance 100010 in room lobby\r"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("error: COMPILATION ERROR in creation code of room lobby\r"), std::string::npos)
        << log;
    // Both instances still got their room start, and no request was left pending.
    EXPECT_NE(log.find("a.roomstart a.roomstart"), std::string::npos) << log;
    EXPECT_EQ(World().room_request, kRequestNone);
}

TEST_F(SequenceTest, AFatalErrorBeforeTheFirstRoomEndsTheStart) {
    Room("r0", {At(0, 100001)});
    // Init code that does not compile.
    World().library_init_code = {"x = "};
    World().StartGame();
    // The start stops before any room is entered: there is no current room and the log holds a
    // single message.
    EXPECT_EQ(World().room_request, kRequestAbort);
    EXPECT_EQ(World().Current(), nullptr);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("COMPILATION ERROR in library initialization code\r"), std::string::npos);
}

// Runs code with an instance of the current room; answers the result and the request.
std::string Call(const std::string& code) {
    // A compile failure fails the test and shows the last code error.
    CCode c(code, false);
    EXPECT_TRUE(c.Compile()) << LastCodeError();
    // A bare instance serves as both self and other.
    CInstance self;
    RValue result;
    (void)RunCode(&self, &self, c, result);
    // Answers "result request"; for example, room_goto(1) returns nothing and asks for room 1,
    // giving "0 1".
    const std::string out = RealText(result.val()) + " " + std::to_string(World().room_request);
    // Clears the request and the error state so that one case cannot leak into the next.
    World().room_request = kRequestNone;
    ResetErrorState();
    return out;
}

TEST_F(SequenceTest, RoomBuiltins) {
    // Room order: 2, 0, 3 (room 1 exists but is not in the order; room 4 is an empty slot).
    for (const char* name : {"r0", "r1", "r2", "r3"}) World().AddRoom(name, std::make_unique<CRoom>());
    // An empty slot: a room index with no room behind it.
    World().AddRoom("", nullptr);
    World().RoomOrder() = {2, 0, 3};
    struct Case {
        const char* code;
        const char* want;
    } cases[] = {
        {"return room_previous(0)", "2 -1"},  {"return room_previous(2)", "-1 -1"},
        {"return room_previous(1)", "-1 -1"}, {"return room_previous(4)", "-1 -1"},
        {"return room_next(0)", "3 -1"},      {"return room_next(3)", "-1 -1"},
        {"return room_next(-7)", "-1 -1"},    {"room_goto(1)", "0 1"},
        {"room_goto(4)", "0 -400"},           {"room_goto(99)", "0 -400"},
    };
    // room_previous and room_next answer a neighbour by the order: the previous of 0 is 2 and the
    // next of 0 is 3. They answer -1 at either end and for rooms outside the order. room_goto
    // returns 0 and only sets the request: to 1 for room 1, and to -400 for room 4 (an empty slot)
    // and room 99 (past the end).
    for (const Case& c : cases) EXPECT_EQ(Call(c.code), c.want) << c.code;

    World().StartGame();
    // StartGame enters the first room of the order, 2, not room 0.
    EXPECT_EQ(World().CurrentIndex(), 2);
    // The first room of the order has no previous room, so the request becomes -400 and a message
    // is logged.
    EXPECT_EQ(Call("room_goto_previous()"), "0 -400");
    EXPECT_NE(Joined().find("Moving to previous room before the first room."), std::string::npos);
    // From room 2 the next room is 0, and a restart asks for 2 itself.
    EXPECT_EQ(Call("room_goto_next()"), "0 0");
    EXPECT_EQ(Call("room_restart()"), "0 2");
    World().GotoRoom(3);
    // Room 3 is at the end of the order, so it has no next room; its previous room is 0.
    EXPECT_EQ(Call("room_goto_next()"), "0 -400");
    EXPECT_EQ(Call("room_goto_previous()"), "0 0");
    World().GotoRoom(1);
    // A room outside the order has no neighbours.
    EXPECT_EQ(Call("room_goto_next()"), "0 -400");
}

TEST_F(SequenceTest, CreatingDestroyingAndChangingInstances) {
    // An object with create and destroy events, used to watch ChangeInstance and DestroyInstance.
    const int32_t other = AddObject(
        "other", ObjectWith({{ev_create, 0, Say("other.create")}, {ev_destroy, 0, Say("other.destroy")}}));
    Room("r0", {});
    LastIds().last_instance = 100050;
    World().StartGame();
    Take();
    // The last argument is the object index. The new id is one past the counter, so 100050 gives
    // 100051.
    CInstance* made = World().CreateInstance(3, 4, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_id, 100051);
    EXPECT_EQ(Take(), "a.create");
    // Object 42 does not exist, so no instance is made and a message is logged.
    EXPECT_EQ(World().CreateInstance(0, 0, 42), nullptr);
    EXPECT_NE(Take().find("Creating instance for non-existing object: 42"), std::string::npos);

    made->i_x = 9;
    // Changing into "other" runs only that object's create event. The old instance is marked, and
    // the new one keeps the id and the position.
    CInstance* changed = World().ChangeInstance(made, other, true);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(Take(), "other.create"); // "a" has no destroy event
    EXPECT_TRUE(made->i_marked);
    EXPECT_EQ(changed->i_id, 100051);
    EXPECT_EQ(changed->i_x, 9);
    EXPECT_EQ(changed->i_objectindex, other);
    EXPECT_EQ(World().Current()->FindInstance(100051), changed);
    EXPECT_EQ(World().ChangeInstance(changed, 42, true), nullptr);
    EXPECT_NE(Take().find("Asking to change into non-existing object: 42"), std::string::npos);

    World().DestroyInstance(changed);
    World().DestroyInstance(changed); // once only
    EXPECT_EQ(Take(), "other.destroy");
    // The destroyed instance can no longer be found by its id.
    EXPECT_EQ(World().Current()->FindInstance(100051), nullptr);
    // The change used an id of its own: the next instance is 100053.
    EXPECT_EQ(World().CreateInstance(0, 0, 0)->i_id, 100053);
}

TEST_F(SequenceTest, RunningOutOfInstanceIdsIsReportedInsteadOfWrapping) {
    const int32_t other = AddObject("other", ObjectWith({{ev_create, 0, Say("other.create")}}));
    Room("r0", {});
    // The counter stands one below the largest int32, so exactly one id is left.
    LastIds().last_instance = std::numeric_limits<int32_t>::max() - 1;
    World().StartGame();
    Take();
    CInstance* last = World().CreateInstance(0, 0, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->i_id, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Take(), "a.create");
    // No negative id that nothing could find: the creation fails with a clear message.
    EXPECT_EQ(World().CreateInstance(0, 0, 0), nullptr);
    EXPECT_NE(Take().find("Cannot create an instance: all instance ids are in use."), std::string::npos);
    // The failed creation added no instance and left the counter at the maximum.
    EXPECT_EQ(World().Current()->r_numb(), 1);
    EXPECT_EQ(LastIds().last_instance, std::numeric_limits<int32_t>::max());
    // Changing an instance needs no new id, so it still works.
    CInstance* changed = World().ChangeInstance(last, other, true);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->i_id, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Take(), "other.create");
    // The changed instance keeps the last id and is found by it.
    EXPECT_EQ(World().Current()->FindInstance(std::numeric_limits<int32_t>::max()), changed);
}

TEST_F(SequenceTest, WindowSizeForARoom) {
    RoomRecord r;
    // A 300 x 200 room without views.
    r.width = 300;
    r.height = 200;
    auto plain = std::make_unique<CRoom>();
    plain->Assign(r);
    // Views are enabled but none is visible.
    r.enable_views = true;
    auto hidden = std::make_unique<CRoom>();
    hidden->Assign(r);
    // One visible view whose port starts at x 10 with width 100, so the window is 10 + 100 = 110
    // wide.
    r.views[2].visible = true;
    r.views[2].xport = 10;
    r.views[2].wport = 100;
    r.views[2].yport = 2147483600; // saturates instead of overflowing
    auto shown = std::make_unique<CRoom>();
    shown->Assign(r);
    World().AddRoom("plain", std::move(plain));
    World().AddRoom("hidden", std::move(hidden));
    World().AddRoom("shown", std::move(shown));
    World().RoomOrder() = {0, 1, 2};
    std::string sizes;
    World().hooks.resize_window = [&](int32_t w, int32_t h) {
        sizes += std::to_string(w) + "x" + std::to_string(h) + " ";
    };
    // The hook fires for each room entered: room 0 through StartGame, then rooms 1 and 2 through
    // the two gotos.
    World().StartGame();
    World().GotoRoom(1);
    World().GotoRoom(2);
    // The plain room gives the room size. Views on with none visible give 8 x 8. The visible view
    // gives its port's right edge, 110, and its bottom edge clamped to 2147483647.
    EXPECT_EQ(sizes, "300x200 8x8 110x2147483647 ");
}

} // namespace
} // namespace kestrin
