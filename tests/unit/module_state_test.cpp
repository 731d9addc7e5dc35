// The module-state list puts every module back at once: what one game left behind in the
// globals, constants, scripts, objects, rooms, instance ids, game values, particles and data
// structures is gone for the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "game/compose.h"
#include "graphics/function_window.h"
#include "graphics/render_state.h"
#include "script/constants.h"
#include "script/scripts.h"
#include "tests/unit/run_fixture.h"
#include "world/game_world.h"
#include "world/object.h"
#include "world/room.h"
#include "world/source_map.h"

namespace kestrin {
namespace {

class ModuleStateTest : public testing::RunTest {};

TEST_F(ModuleStateTest, ResetLeavesNothingOfTheLastGame) {
    AddObject("o", testing::ObjectWith({}));
    StartRoom({{0, 10, 20}});
    std::string message;
    ASSERT_TRUE(DefineConstant("c_left_behind", "3", message)) << message;
    ASSERT_GE(AddScript("scr_left_behind", "return 1"), 0);
    ASSERT_TRUE(CompileScripts());
    EXPECT_EQ(Eval("global.g = 5; score = 40; ds_list_create(); instance_create(0, 0, 0); return 1", Nth(0)),
              "1.000000");
    EXPECT_EQ(Eval("part_type_create(); part_system_create(); return part_system_create()", Nth(0)), "1.000000");
    ASSERT_EQ(Eval("return c_left_behind + global.g + scr_left_behind()", Nth(0)), "9.000000");

    ResetModuleStates();

    EXPECT_EQ(Objects().Count(), 0);
    EXPECT_EQ(World().Current(), nullptr);
    EXPECT_EQ(LastIds().last_instance, WorldIds().last_instance);
    EXPECT_EQ(ScriptCount(), 0);
    // The next game in the same process.
    AddObject("o", testing::ObjectWith({}));
    StartRoom({{0, 10, 20}});
    EXPECT_EQ(Eval("return score", Nth(0)), "0.000000");
    EXPECT_EQ(Eval("return ds_list_create()", Nth(0)), "0.000000"); // the first id again
    EXPECT_EQ(Eval("return part_type_create() + part_system_create()", Nth(0)), "0.000000");
    EXPECT_EQ(Eval("return instance_count", Nth(0)), "1.000000");
    EXPECT_NE(Eval("return global.g", Nth(0)).find("error"), std::string::npos);
    EXPECT_NE(Eval("return c_left_behind", Nth(0)).find("error"), std::string::npos);
    for (const ModuleState& state : ModuleStates()) EXPECT_NE(state.reset, nullptr) << state.name;
}

// Each module's state, touched by a game and looked at from script code: after the reset the
// look must give what a fresh process gives. A look may create (the lowest free id is part of
// the state). Every module in the list has a row, so a new module comes with its own.
struct ModuleProbe {
    const char* module;
    const char* touch; // changes the module's state; "" when the look alone is the touch
    const char* look;  // an expression
};

const ModuleProbe kProbes[] = {
    {"built-in variables", "", "string(room_speed)"},
    {"errors", "show_error(\"left behind\", false)", "string(error_occurred) + error_last"},
    {"event context", "", "string(event_type) + \" \" + string(event_number)"},
    {"constants", "", "string(c_red)"},
    {"scripts", "", "string(script_exists(0))"},
    {"globals", "global.left_behind = 1", "string(variable_global_exists(\"left_behind\"))"},
    {"random numbers", "random_set_seed(5)", "string(random_get_seed())"},
    {"objects", "object_add()", "string(object_exists(1))"},
    // Seen only in error headings; ProjectPlacesAreForgotten checks its reset.
    {"project places", "", "\"\""},
    {"world", "room_add()", "string(room_exists(1))"},
    {"game values", "score = 40; lives = 2; health = 7; show_health = true; caption_score = \"S\"",
     "string(score) + string(lives) + string(health) + string(show_health) + caption_score"},
    {"input", "keyboard_string = \"typed\"; keyboard_lastkey = 65",
     "keyboard_string + string(keyboard_lastkey)"},
    {"files", "file_text_open_read(\"/proc/self/status\")",
     "string(file_text_open_read(\"/proc/self/status\"))"},
    // No script look sees these three; their suites check their resets.
    {"registry root", "", "string(registry_exists(\"left_behind_missing\"))"},
    {"ini file", "", "ini_read_string(\"s\", \"k\", \"none\")"},
    {"extensions", "", "string(external_define(\"/nonexistent.so\", \"f\", dll_cdecl, ty_real, 0))"},
    {"dialogs", "", "string(show_message_ext(\"\", \"\", \"\", \"\"))"},
    {"window and drawing", "draw_set_color(c_red); draw_set_alpha(0.5); view_xview[1] = 33",
     "string(draw_get_color()) + \" \" + string(draw_get_alpha()) + \" \" + string(view_xview[1])"},
    {"fonts", "", "string(font_exists(0))"},
    {"sprites", "", "string(sprite_exists(0))"},
    {"backgrounds", "", "string(background_exists(0))"},
    {"particles", "part_type_create(); part_system_create()",
     "string(part_type_create()) + string(part_system_create())"},
    {"3d", "d3d_start(); d3d_model_create()", "string(d3d_model_create())"},
    {"transitions", "transition_kind = 3; transition_steps = 12",
     "string(transition_kind) + string(transition_steps)"},
    {"sounds", "", "string(sound_exists(0))"},
    {"multiplayer", "", "string(mplay_player_find())"},
    {"paths", "path_add()", "string(path_add())"},
    {"time lines", "timeline_add()", "string(timeline_add())"},
    {"triggers", "", "string(event_number)"},
    {"data structures", "ds_list_create(); ds_map_create(); ds_grid_create(2, 2)",
     "string(ds_list_create()) + string(ds_map_create()) + string(ds_grid_create(2, 2))"},
    {"motion planning", "mp_grid_create(0, 0, 4, 4, 8, 8); mp_potential_settings(90, 5, 7, false)",
     "string(mp_grid_create(0, 0, 4, 4, 8, 8))"},
    {"action library", "", "string(action_if_variable)"},
    {"splash screens", "", "\"\""},
};

TEST_F(ModuleStateTest, EveryModuleComesBackFromATouchingGame) {
    AddObject("o", testing::ObjectWith({}));
    auto look = [&](const ModuleProbe& probe) {
        return Eval(std::string("return ") + probe.look, Nth(0));
    };
    std::vector<std::string> fresh;
    for (const ModuleProbe& probe : kProbes) {
        ResetModuleStates();
        AddObject("o", testing::ObjectWith({}));
        StartRoom({{0, 10, 20}});
        fresh.push_back(look(probe));
    }
    for (size_t i = 0; i < std::size(kProbes); ++i) {
        const ModuleProbe& probe = kProbes[i];
        SCOPED_TRACE(probe.module);
        ResetModuleStates();
        AddObject("o", testing::ObjectWith({}));
        StartRoom({{0, 10, 20}});
        if (*probe.touch) {
            (void)Eval(std::string(probe.touch) + "; return 0", Nth(0));
            EXPECT_NE(look(probe), fresh[i]) << "the touch changes nothing the look sees";
        }
        (void)look(probe);
        ResetModuleStates();
        AddObject("o", testing::ObjectWith({}));
        StartRoom({{0, 10, 20}});
        EXPECT_EQ(look(probe), fresh[i]);
    }
    for (const ModuleState& state : ModuleStates()) {
        const bool listed = std::any_of(std::begin(kProbes), std::end(kProbes), [&](const ModuleProbe& probe) {
            return std::string_view(probe.module) == state.name;
        });
        EXPECT_TRUE(listed) << state.name << " has no row in kProbes";
    }
}

// What a game start puts back, and so game_restart and the debug window's restart: each module
// with a restart entry has a row, touched and looked at after the restart. What a restart
// keeps (the room copies' own state aside) is left to each module's suite.
const ModuleProbe kRestartProbes[] = {
    {"globals", "global.left_behind = 1", "string(variable_global_exists(\"left_behind\"))"},
    {"game values", "score = 40; lives = 2; room_caption = \"x\"", "string(score) + string(lives)"},
};

TEST_F(ModuleStateTest, RestartPutsBackWhatAStartSets) {
    for (const ModuleProbe& probe : kRestartProbes) {
        SCOPED_TRACE(probe.module);
        ResetModuleStates();
        AddObject("o", testing::ObjectWith({}));
        StartRoom({{0, 10, 20}});
        const std::string look = std::string("return ") + probe.look;
        const std::string fresh = Eval(look, Nth(0));
        (void)Eval(std::string(probe.touch) + "; return 0", Nth(0));
        ASSERT_NE(Eval(look, Nth(0)), fresh) << "the touch changes nothing the look sees";
        RestartModuleStates();
        EXPECT_EQ(Eval(look, Nth(0)), fresh);
    }
    for (const ModuleState& state : ModuleStates()) {
        const bool listed = std::any_of(std::begin(kRestartProbes), std::end(kRestartProbes),
                                        [&](const ModuleProbe& probe) { return std::string_view(probe.module) == state.name; });
        EXPECT_EQ(listed, state.restart != nullptr) << state.name;
    }
}

// A saved game is the walk of the list: a module that writes a share reads it back.
TEST_F(ModuleStateTest, SavedSharesComeInPairs) {
    for (const ModuleState& state : ModuleStates())
        EXPECT_EQ(state.save == nullptr, state.load == nullptr) << state.name;
}

// Drawing states no script can read back: a blend mode, interpolation or automatic drawing one
// game set must not reach the next.
TEST_F(ModuleStateTest, DrawingStatesAreForgotten) {
    AddObject("o", testing::ObjectWith({}));
    StartRoom({{0, 10, 20}});
    const RenderStateCache fresh = RenderState_Cache();
    (void)Eval("draw_set_blend_mode(bm_add); texture_set_interpolation(false); texture_set_repeat(true); "
               "set_automatic_draw(false); return 0",
               Nth(0));
    ASSERT_NE(RenderState_Cache().dest_blend, fresh.dest_blend);
    ASSERT_FALSE(AutomaticDraw());
    ResetModuleStates();
    EXPECT_TRUE(AutomaticDraw());
    const RenderStateCache& now = RenderState_Cache();
    EXPECT_EQ(now.src_blend, fresh.src_blend);
    EXPECT_EQ(now.dest_blend, fresh.dest_blend);
    EXPECT_EQ(now.interpolation, fresh.interpolation);
    EXPECT_EQ(now.texture_repeat, fresh.texture_repeat);
}

TEST_F(ModuleStateTest, ProjectPlacesAreForgotten) {
    GameSources().places.push_back({SourceOwner::Script, 0, 0, 0, 0, "scripts/scr.json", "", "scripts/scr.txt", ""});
    ResetModuleStates();
    EXPECT_TRUE(GameSources().places.empty());
}

} // namespace
} // namespace kestrin
