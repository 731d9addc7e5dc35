/*
 * Provides a fixture for room-drawing tests, built on top of WorldTest. SetUp resets the global
 * window, view mappings, game variables, draw state, particle source, backgrounds and 3D mode,
 * then points rendering at a recording device. It then adds one room, enters it and empties the
 * recorded draws and clears, so a test sees only what it draws itself. Run errors are collected
 * into a static list, and TearDown restores the previous sink. Back registers each background's
 * device texture in names_, which lets Drawn turn the recorded draws into readable names.
 */
#pragma once
// Room drawing tests: a running room entered through the world, a recording device, named
// backgrounds whose textures identify what was drawn, and the error messages captured.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/background.h"
#include "graphics/graphics_draw.h"
#include "graphics/graphics_texture.h"
#include "graphics/graphics_window.h"
#include "graphics/recording_device.h"
#include "graphics/render_state.h"
#include "graphics/room_draw.h"
#include "script/registry.h"
#include "script/run_error.h"
#include "tests/unit/world_fixture.h"
#include "world/game_variables.h"

namespace kestrin::testing {

class RoomDrawTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        (void)FindFunction("draw_set_color");
        errors().clear();
        // The sink lambda captures nothing, so the messages go into the function-static vector
        // returned by errors(). The sink that was in place before is kept in previous_ so that
        // TearDown can put it back.
        previous_ = SetRunErrorSink([](std::string_view m, bool) { errors().emplace_back(m); });
        GameWindow() = WindowState{};
        ViewMappings() = {};
        GameValues() = GameVariables{};
        Draw_Reset();
        SetRoomParticleSource({});
        InstallRoomDrawing();
        Background_ClearAll();
        RenderState_Set3DMode(false);
        // The render state is set up at 640 × 480 on the recording device before the room is
        // entered. If this fails, ASSERT stops SetUp early.
        ASSERT_TRUE(RenderState_Init(&device, 640, 480, false));
        auto room = std::make_unique<CRoom>();
        room->r_showcolor = false;
        World().AddRoom("room", std::move(room));
        // The new room is also placed first in the room order before it is entered at index 0. The
        // assertion that follows confirms a current room exists, which every later Room() call
        // dereferences.
        World().RoomOrder().push_back(0);
        World().EnterRoom(0, false);
        ASSERT_NE(World().Current(), nullptr);
        // Entering the room may already have recorded draws or clears; they are dropped here so
        // each test's expectations start from empty lists.
        device.draws.clear();
        device.clears.clear();
    }
    void TearDown() override {
        SetRoomParticleSource({});
        Background_ClearAll();
        // Pairs with RenderState_Init in SetUp, and runs before the error sink and the world are
        // torn down.
        RenderState_Finish();
        SetRunErrorSink(previous_);
        WorldTest::TearDown();
    }

    static std::vector<std::string>& errors() {
        static std::vector<std::string> e;
        return e;
    }

    CRoom& Room() { return *World().Current(); }

    // A 16 × 16 background whose draws read back as `name`.
    int32_t Back(const std::string& name, int32_t w = 16, int32_t h = 16) {
        auto b = std::make_unique<CBackground>();
        // Fills the background with solid white and builds its texture, because the texture must
        // exist before GR_Texture_Get can return the device handle used as the key.
        b->CreateColor(w, h, 0xFFFFFF);
        b->InitTexture();
        const DeviceTexture tex = GR_Texture_Get(b->GetTexture())->tex;
        names_[tex] = name;
        return Background_AddNew(std::move(b));
    }
    // The names of the backgrounds drawn, in order.
    std::string Drawn() const {
        std::string out;
        for (const RecordedDraw& d : device.draws) {
            auto it = names_.find(d.texture);
            // Draws whose texture was never registered appear as "?". Names are separated by
            // single spaces, and nothing drawn gives an empty string.
            out += (out.empty() ? "" : " ") + (it == names_.end() ? std::string("?") : it->second);
        }
        return out;
    }

    // The first corners of draw k.
    std::vector<std::pair<float, float>> Points(size_t k) const {
        std::vector<std::pair<float, float>> out;
        // An index past the last draw gives an empty list rather than reading out of range.
        if (k < device.draws.size())
            for (const Vertex& v : device.draws[k].vertices) out.emplace_back(v.x, v.y);
        return out;
    }

    RTile& AddTile(int32_t back, double x, double y, double depth) {
        RTile t;
        t.index = back;
        t.w = t.h = 16;
        t.x = x;
        t.y = y;
        t.depth = depth;
        // The tile is copied into the room, and the reference returned points at the room's copy
        // through the index AddTile gives back.
        const int32_t ind = Room().AddTile(t);
        return Room().r_tile[size_t(ind)];
    }
    // An instance whose draw event draws background `back` at its position.
    CInstance* AddDrawing(int32_t back, double depth, double x = 0, double y = 0) {
        // The object name includes the current object count, so repeated calls never reuse a name.
        // The draw event passes the instance's own x and y to draw_background.
        const int32_t object =
            AddObject("o" + std::to_string(Objects().Count()),
                      ObjectWith({{ev_draw, 0, "draw_background(" + std::to_string(back) + ", x, y)"}}));
        CInstance* instance = Room().AddInstance(x, y, object);
        instance->i_depth = depth;
        return instance;
    }

    // The device is 1024 × 768 while the render state is set up at 640 × 480; the expectations
    // rely on the 640 × 480 values.
    RecordingDevice device{1024, 768};
    RunErrorSink previous_ = nullptr;
    std::map<DeviceTexture, std::string> names_;
};

} // namespace kestrin::testing
