// The movement actions: directions, speeds, gravity, friction, jumps, snapping, wrapping,
// bouncing, paths and motion-planning steps.

#include <algorithm>
#include <cmath>

#include "actions/action_messages.h"
#include "actions/action_support.h"
#include "actions/function_action.h"
#include "script/random.h"
#include "script/run_error.h"
#include "world/game_variables.h"
#include "world/game_world.h"
#include "world/instance.h"
#include "world/room.h"

namespace kestrin {

namespace {

using namespace action;

// The direction of each cell of the 3 x 3 choice, row by row from the bottom left; the
// centre cell stops instead.
constexpr double kMoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

ROUTINE(action_move) {
    ME;
    const std::string_view cells = a[0].IsString() ? a[0].str() : std::string_view();
    if (cells.size() != 9) return ReportRunError(msg::kActionMoveArgument, false);
    if (cells.find('1') == std::string_view::npos) return;
    // The speed is set before a cell is drawn, and the centre cell then overrides it with 0.
    me->SetSpeed(Rel(D(a, 1), me->i_speed));
    // Rejection sampling: cells are drawn until one holds '1'. The loop ends because the earlier
    // find proved at least one such cell exists. For "000000001" only k = 8 qualifies, which gives
    // direction 45.
    uint32_t k = RandomBelow(9);
    while (cells[k] != '1') k = RandomBelow(9);
    // Cell 4 is the centre of the 3 x 3 grid, so it stops the instance instead of giving a
    // direction.
    if (k == 4) {
        me->SetDirection(0);
        me->SetSpeed(0);
        return;
    }
    me->SetDirection(kMoveDirections[k]);
}
ROUTINE(action_set_motion) {
    ME;
    // A relative motion adds the vector through motion_add rather than replacing the current
    // direction and speed.
    if (Relative()) {
        Call(fn::motion_add, self, other, {R(D(a, 0)), R(D(a, 1))});
        return;
    }
    me->SetDirection(D(a, 0));
    me->SetSpeed(D(a, 1));
}
ROUTINE(action_set_hspeed) {
    ME;
    me->SetHspeed(Rel(D(a, 0), me->i_hspeed));
}
ROUTINE(action_set_vspeed) {
    ME;
    me->SetVspeed(Rel(D(a, 0), me->i_vspeed));
}
ROUTINE(action_set_gravity) {
    ME;
    // Gravity and friction are written straight to the fields, with no setter, and each takes its
    // current value as the Rel base.
    me->i_gravitydir = Rel(D(a, 0), me->i_gravitydir);
    me->i_gravity = Rel(D(a, 1), me->i_gravity);
}
ROUTINE(action_set_friction) {
    ME;
    me->i_friction = Rel(D(a, 0), me->i_friction);
}
ROUTINE(action_move_point) {
    ME;
    // Only the target point is taken relative to the instance's position; the speed in a[2] is
    // always absolute.
    Call(fn::move_towards_point, self, other, {R(Rel(D(a, 0), me->i_x)), R(Rel(D(a, 1), me->i_y)), R(D(a, 2))});
}
ROUTINE(action_move_to) {
    ME;
    me->SetPosition(Rel(D(a, 0), me->i_x), Rel(D(a, 1), me->i_y));
}
ROUTINE(action_move_start) {
    ME;
    me->SetPosition(me->i_xstart, me->i_ystart);
}
ROUTINE(action_move_random) {
    Call(fn::move_random, self, other, {a[0], a[1]});
}
ROUTINE(action_snap) {
    Call(fn::move_snap, self, other, {a[0], a[1]});
}

// Through one side and in at the other, taking the sprite's scaled size along so that the
// instance comes in just outside the room.
ROUTINE(action_wrap) {
    ME;
    // With no current room there are no bounds to wrap against, so nothing happens.
    CRoom* room = World().Current();
    if (!room) return;
    // The sprite size stays 0 when the instance has no existing sprite, so the wrap then moves by
    // exactly the room size.
    double w = 0, h = 0;
    if (CallReal(fn::sprite_exists, self, other, {R(me->i_spriteindex)}) >= 0.5) {
        w = CallReal(fn::sprite_get_width, self, other, {R(me->i_spriteindex)}) * me->i_imagescalex;
        h = CallReal(fn::sprite_get_height, self, other, {R(me->i_spriteindex)}) * me->i_imagescaley;
    }
    // Mode 0 wraps horizontally, 1 vertically and 2 both; any other value does nothing.
    const int32_t mode = I(a, 0);
    const double width = room->r_width, height = room->r_height;
    if (mode == 0 || mode == 2) {
        // Wrapping needs motion outward through that edge. With a room width of 640 and a sprite
        // width of 32, x = -5 with a negative hspeed becomes 667, and that position is not wrapped
        // again while hspeed stays negative.
        if (me->i_hspeed < 0 && me->i_x < 0) me->SetPosition(me->i_x + width + w, me->i_y);
        if (me->i_hspeed > 0 && me->i_x >= width) me->SetPosition(me->i_x - width - w, me->i_y);
    }
    if (mode == 1 || mode == 2) {
        if (me->i_vspeed < 0 && me->i_y < 0) me->SetPosition(me->i_x, me->i_y + height + h);
        if (me->i_vspeed > 0 && me->i_y >= height) me->SetPosition(me->i_x, me->i_y - height - h);
    }
}
ROUTINE(action_reverse_xdir) {
    ME;
    me->SetHspeed(-me->i_hspeed);
}
ROUTINE(action_reverse_ydir) {
    ME;
    me->SetVspeed(-me->i_vspeed);
}
ROUTINE(action_move_contact) {
    // A third argument below 0.5 stops only at solid instances; any other value stops at all of
    // them.
    Call(D(a, 2) < 0.5 ? fn::move_contact_solid : fn::move_contact_all, self, other, {a[0], a[1]});
}
ROUTINE(action_bounce) {
    // Only exactly 1 means all instances: the choice is a menu, not a flag.
    Call(D(a, 1) == 1 ? fn::move_bounce_all : fn::move_bounce_solid, self, other, {R(B(a, 0) ? 1 : 0)});
}
ROUTINE(action_path) {
    Call(fn::path_start, self, other, {a[0], a[1], a[2], a[3]});
}
ROUTINE(action_path_end) {
    Call(fn::path_end, self, other, {});
}
ROUTINE(action_path_position) {
    ME;
    const double position = Rel(D(a, 0), me->i_pathposition);
    // NaN becomes 0 and everything else is clamped to the path's range. A relative 0.5 added to
    // 0.8 gives 1.3, which is stored as 1.
    me->SetPathPosition(std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0));
}
ROUTINE(action_path_speed) {
    ME;
    // The path speed is not clamped, unlike the path position.
    me->i_pathspeed = Rel(D(a, 0), me->i_pathspeed);
}
ROUTINE(action_linear_step) {
    ME;
    // Only the goal point is made relative; a[2] and a[3] pass through unchanged.
    Call(fn::mp_linear_step, self, other, {R(Rel(D(a, 0), me->i_x)), R(Rel(D(a, 1), me->i_y)), a[2], a[3]});
}
ROUTINE(action_potential_step) {
    ME;
    Call(fn::mp_potential_step, self, other, {R(Rel(D(a, 0), me->i_x)), R(Rel(D(a, 1), me->i_y)), a[2], a[3]});
}

#undef ME
#undef ROUTINE

// Each entry gives the script name, the routine and the number of arguments the routine reads from
// a.
constexpr RFunctionSpec kFunctions[] = {
    {"action_move", action_move, 2},
    {"action_set_motion", action_set_motion, 2},
    {"action_set_hspeed", action_set_hspeed, 1},
    {"action_set_vspeed", action_set_vspeed, 1},
    {"action_set_gravity", action_set_gravity, 2},
    {"action_set_friction", action_set_friction, 1},
    {"action_move_point", action_move_point, 3},
    {"action_move_to", action_move_to, 2},
    {"action_move_start", action_move_start, 0},
    {"action_move_random", action_move_random, 2},
    {"action_snap", action_snap, 2},
    {"action_wrap", action_wrap, 1},
    {"action_reverse_xdir", action_reverse_xdir, 0},
    {"action_reverse_ydir", action_reverse_ydir, 0},
    {"action_move_contact", action_move_contact, 3},
    {"action_bounce", action_bounce, 2},
    {"action_path", action_path, 4},
    {"action_path_end", action_path_end, 0},
    {"action_path_position", action_path_position, 1},
    {"action_path_speed", action_path_speed, 1},
    {"action_linear_step", action_linear_step, 4},
    {"action_potential_step", action_potential_step, 4},
};

} // namespace

// Exposes the movement table for registration alongside the other action families.
std::span<const RFunctionSpec> ActionMoveFunctions() {
    return kFunctions;
}

} // namespace kestrin
