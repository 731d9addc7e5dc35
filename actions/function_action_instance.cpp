// The instance, sprite and object actions, replacing resources, and the timing, room, sound
// and game actions.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "actions/action_messages.h"
#include "actions/action_support.h"
#include "actions/function_action.h"
#include "base/numeric.h"
#include "script/random.h"
#include "script/run_error.h"
#include "world/event_dispatch.h"
#include "world/game_variables.h"
#include "world/game_world.h"
#include "world/instance.h"
#include "world/messages.h"
#include "world/object.h"
#include "world/room.h"

namespace kestrin {

namespace {

using namespace action;

// The argument as a position, plus the instance's x or y when relative; with no instance the base
// is 0.
double X(CInstance* me, Args a, int i) {
    return Rel(D(a, i), me ? me->i_x : 0);
}
double Y(CInstance* me, Args a, int i) {
    return Rel(D(a, i), me ? me->i_y : 0);
}

ROUTINE(action_create_object) {
    CInstance* me = AsInstance(self);
    // Unlike the motion variant, any check on the object and the room is left to CreateInstance.
    World().CreateInstance(X(me, a, 1), Y(me, a, 2), I(a, 0));
}

// Speed and direction are the new instance's before its create event runs, so that event
// can read and change them.
ROUTINE(action_create_object_motion) {
    CInstance* me = AsInstance(self);
    const int32_t object = I(a, 0);
    // An unknown object is reported with its number appended, before the room is looked at.
    if (!Objects().Exists(object))
        return ReportRunError(msg::kCreateMissingObject + std::to_string(object), false);
    CRoom* room = World().Current();
    // With no current room the action does nothing and reports nothing.
    if (!room) return;
    CInstance* made = room->AddInstance(X(me, a, 1), Y(me, a, 2), object);
    // A null result is reported as running out of instance ids.
    if (!made) return ReportRunError(msg::kOutOfInstanceIds, false);
    made->SetSpeed(D(a, 3));
    made->SetDirection(D(a, 4));
    // The new instance is both self and other of its own create event.
    PerformEvent(made, made, ev_create, 0);
}
ROUTINE(action_create_object_random) {
    CInstance* me = AsInstance(self);
    bool any = false;
    // If none of the four objects exists, nothing is created and no error is raised.
    for (int i = 0; i < 4; ++i) any = any || Objects().Exists(I(a, i));
    if (!any) return;
    int32_t object = I(a, static_cast<int>(RandomBelow(4)));
    while (!Objects().Exists(object)) object = I(a, static_cast<int>(RandomBelow(4)));
    World().CreateInstance(X(me, a, 4), Y(me, a, 5), object);
}
ROUTINE(action_change_object) {
    ME;
    // Any second argument of 1 or more is passed as true.
    World().ChangeInstance(me, I(a, 0), I(a, 1) >= 1);
}
// An instance already destroyed (or whose destroy event is running) is not destroyed again.
ROUTINE(action_kill_object) {
    World().DestroyInstance(AsInstance(self));
}
ROUTINE(action_kill_position) {
    CInstance* me = AsInstance(self);
    Call(fn::position_destroy, self, other, {R(X(me, a, 0)), R(Y(me, a, 1))});
}

// The sprite as instance_sprite sets it: a missing one is reported and changes nothing.
bool SetSprite(CScriptInstance* self, CScriptInstance* other, int32_t sprite) {
    CInstance* me = AsInstance(self);
    if (!me) return false;
    // Sprite -1 counts as existing; instance_sprite is still called for a missing sprite, and the
    // false result stops the callers' other changes.
    const bool exists = sprite == -1 || CallReal(fn::sprite_exists, self, other, {R(sprite)}) >= 0.5;
    Call(fn::instance_sprite, self, other, {R(sprite)});
    return exists;
}
ROUTINE(action_set_sprite) {
    ME;
    if (!SetSprite(self, other, I(a, 0))) return;
    // The scale is applied to both axes, and only when it is positive; 0 or a negative value keeps
    // the current scale.
    if (D(a, 1) > 0) {
        me->SetImageScaleX(D(a, 1));
        me->SetImageScaleY(D(a, 1));
    }
}
ROUTINE(action_sprite_set) {
    ME;
    if (!SetSprite(self, other, I(a, 0))) return;
    // A negative index keeps the current image; the image speed is always set.
    if (D(a, 1) >= 0) me->i_imageindex = D(a, 1);
    me->i_imagespeed = D(a, 2);
}
ROUTINE(action_sprite_transform) {
    ME;
    double xscale = D(a, 0), yscale = D(a, 1);
    const int32_t mirror = I(a, 3);
    // Mirror 1 flips x, 2 flips y, 3 flips both; any other value flips neither.
    if (mirror == 1 || mirror == 3) xscale = -xscale;
    if (mirror == 2 || mirror == 3) yscale = -yscale;
    me->SetImageScaleX(xscale);
    me->SetImageScaleY(yscale);
    me->SetImageAngle(D(a, 2));
}
ROUTINE(action_sprite_color) {
    ME;
    // Only the low 24 bits are kept, so the blend is always a plain RGB value.
    me->i_imageblend = static_cast<uint32_t>(I(a, 0)) & 0xFFFFFFu;
    me->i_imagealpha = D(a, 1);
}

bool EndsWith(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    // Only the name is lowercased, so the extension must be written in lowercase: "HERO.KSSPR"
    // matches ".ksspr".
    return std::equal(tail.begin(), tail.end(), extension.begin(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

// The resource exists and the file does; otherwise the error and false.
bool CanReplace(CScriptInstance* self, CScriptInstance* other, BuiltinRef& exists, Args a) {
    // The resource is checked first; a missing resource hides a missing file, and only one error
    // is reported.
    if (CallReal(exists, self, other, {a[0]}) < 0.5) {
        ReportRunError(msg::kActionReplaceMissing, false);
        return false;
    }
    if (CallReal(fn::file_exists, self, other, {a[1]}) < 0.5) {
        ReportRunError(msg::kActionFileMissing, false);
        return false;
    }
    return true;
}
ROUTINE(action_replace_sprite) {
    if (!CanReplace(self, other, fn::sprite_exists, a)) return;
    // The engine's own sprite file replaces the sprite whole; any other file is loaded as an image
    // that keeps the old origin.
    if (EndsWith(a[1].str(), ".ksspr")) {
        Call(fn::sprite_replace_sprite, self, other, {a[0], a[1]});
        return;
    }
    const double xorig = CallReal(fn::sprite_get_xoffset, self, other, {a[0]});
    const double yorig = CallReal(fn::sprite_get_yoffset, self, other, {a[0]});
    Call(fn::sprite_replace, self, other, {a[0], a[1], a[2], R(1), R(0), R(xorig), R(yorig)});
}
ROUTINE(action_replace_sound) {
    if (!CanReplace(self, other, fn::sound_exists, a)) return;
    // The replaced sound keeps its old kind and preload setting.
    const double kind = CallReal(fn::sound_get_kind, self, other, {a[0]});
    const double preload = CallReal(fn::sound_get_preload, self, other, {a[0]});
    Call(fn::sound_replace, self, other, {a[0], a[1], R(kind), R(preload)});
}
ROUTINE(action_replace_background) {
    if (!CanReplace(self, other, fn::background_exists, a)) return;
    if (EndsWith(a[1].str(), ".ksbck")) {
        Call(fn::background_replace_background, self, other, {a[0], a[1]});
        return;
    }
    Call(fn::background_replace, self, other, {a[0], a[1], R(0), R(0)});
}

ROUTINE(action_set_alarm) {
    ME;
    const int32_t alarm = I(a, 1);
    const int32_t steps = I(a, 0);
    const int32_t now = me->GetAlarm(alarm);
    // Relative steps are added only to a running alarm (now >= 0): an alarm at -1 with 30 steps
    // gets 30, one at 10 gets 40.
    me->SetAlarm(alarm,
                 Relative() && now >= 0
                     ? static_cast<int32_t>(std::clamp<int64_t>(int64_t(now) + steps, INT32_MIN, INT32_MAX))
                     : steps);
}
ROUTINE(action_set_timeline) {
    ME;
    me->i_timelineindex = I(a, 0);
    me->i_timelineposition = I(a, 1);
    // Setting a time line also starts it at once.
    me->i_timelinerunning = true;
}
// The start choice is a menu whose first entry (0) is "start immediately".
ROUTINE(action_timeline_set) {
    ME;
    me->i_timelineindex = I(a, 0);
    me->i_timelineposition = I(a, 1);
    // Entry 0 starts the line, and any other start choice leaves it stopped.
    me->i_timelinerunning = I(a, 2) == 0;
    // Looping is on only for choice 1.
    me->i_timelineloop = I(a, 3) == 1;
}
ROUTINE(action_timeline_start) {
    ME;
    me->i_timelinerunning = true;
}
ROUTINE(action_timeline_pause) {
    ME;
    me->i_timelinerunning = false;
}
ROUTINE(action_timeline_stop) {
    ME;
    // Stopping both halts the line and rewinds it to the start.
    me->i_timelineposition = 0;
    me->i_timelinerunning = false;
}
ROUTINE(action_set_timeline_position) {
    ME;
    // The steps are read as an integer, so 2.6 moves by the rounded amount and never by a
    // fraction.
    const double steps = I(a, 0);
    me->i_timelineposition = Relative() ? me->i_timelineposition + steps : steps;
}
ROUTINE(action_set_timeline_speed) {
    ME;
    me->i_timelinespeed = Rel(D(a, 0), me->i_timelinespeed);
}
ROUTINE(action_sleep) {
    // The redraw runs before the sleep, so the screen shows the current state while the game
    // waits.
    if (B(a, 1)) Call(fn::screen_redraw, self, other, {});
    Call(fn::sleep, self, other, {a[0]});
}

// The transition becomes the room change's kind before the change is asked for.
void GoRoom(BuiltinRef& routine, CScriptInstance* self, CScriptInstance* other,
            std::initializer_list<RValue> args, const RValue& transition) {
    World().transition_kind = RoundToInt32Saturated(transition.val());
    Call(routine, self, other, args);
}
ROUTINE(action_another_room) {
    GoRoom(fn::room_goto, self, other, {a[0]}, a[1]);
}
ROUTINE(action_current_room) {
    GoRoom(fn::room_restart, self, other, {}, a[0]);
}
ROUTINE(action_previous_room) {
    GoRoom(fn::room_goto_previous, self, other, {}, a[0]);
}
ROUTINE(action_next_room) {
    GoRoom(fn::room_goto_next, self, other, {}, a[0]);
}
ROUTINE(action_if_previous_room) {
    // True in every room except the first; the next-room question compares the same way with the
    // last.
    r.SetReal(World().CurrentIndex() != World().RoomFirst() ? 1 : 0);
}
ROUTINE(action_if_next_room) {
    r.SetReal(World().CurrentIndex() != World().RoomLast() ? 1 : 0);
}

bool SoundExists(CScriptInstance* self, CScriptInstance* other, const RValue& sound) {
    return CallReal(fn::sound_exists, self, other, {sound}) >= 0.5;
}
ROUTINE(action_sound) {
    if (!SoundExists(self, other, a[0])) return ReportRunError(msg::kActionPlayMissing, false);
    // A set second argument loops the sound, otherwise it plays once.
    Call(B(a, 1) ? fn::sound_loop : fn::sound_play, self, other, {a[0]});
}
ROUTINE(action_end_sound) {
    if (!SoundExists(self, other, a[0])) return ReportRunError(msg::kActionStopMissing, false);
    Call(fn::sound_stop, self, other, {a[0]});
}
ROUTINE(action_if_sound) {
    // A missing sound answers false without an error, and the && skips sound_isplaying for it.
    r.SetReal(SoundExists(self, other, a[0]) && CallReal(fn::sound_isplaying, self, other, {a[0]}) >= 0.5 ? 1
                                                                                                        : 0);
}
ROUTINE(action_end_game) {
    Call(fn::game_end, self, other, {});
}
ROUTINE(action_restart_game) {
    Call(fn::game_restart, self, other, {});
}
ROUTINE(action_save_game) {
    Call(fn::game_save, self, other, {a[0]});
}
ROUTINE(action_load_game) {
    Call(fn::game_load, self, other, {a[0]});
}
ROUTINE(action_cd_play) {
    Call(fn::cd_play, self, other, {a[0], a[1]});
}
ROUTINE(action_cd_stop) {
    Call(fn::cd_stop, self, other, {});
}
ROUTINE(action_cd_pause) {
    Call(fn::cd_pause, self, other, {});
}
ROUTINE(action_cd_resume) {
    Call(fn::cd_resume, self, other, {});
}
ROUTINE(action_cd_present) {
    r.SetReal(CallReal(fn::cd_present, self, other, {}) >= 0.5 ? 1 : 0);
}
ROUTINE(action_cd_playing) {
    r.SetReal(CallReal(fn::cd_playing, self, other, {}) >= 0.5 ? 1 : 0);
}

#undef ME
#undef ROUTINE

// Same layout as the other families' tables; the zero-count entries read no argument.
constexpr RFunctionSpec kFunctions[] = {
    {"action_create_object", action_create_object, 3},
    {"action_create_object_motion", action_create_object_motion, 5},
    {"action_create_object_random", action_create_object_random, 6},
    {"action_change_object", action_change_object, 2},
    {"action_kill_object", action_kill_object, 0},
    {"action_kill_position", action_kill_position, 2},
    {"action_set_sprite", action_set_sprite, 2},
    {"action_sprite_set", action_sprite_set, 3},
    {"action_sprite_transform", action_sprite_transform, 4},
    {"action_sprite_color", action_sprite_color, 2},
    {"action_replace_sprite", action_replace_sprite, 3},
    {"action_replace_sound", action_replace_sound, 2},
    {"action_replace_background", action_replace_background, 2},
    {"action_set_alarm", action_set_alarm, 2},
    {"action_set_timeline", action_set_timeline, 2},
    {"action_timeline_set", action_timeline_set, 4},
    {"action_timeline_pause", action_timeline_pause, 0},
    {"action_timeline_start", action_timeline_start, 0},
    {"action_timeline_stop", action_timeline_stop, 0},
    {"action_set_timeline_position", action_set_timeline_position, 1},
    {"action_set_timeline_speed", action_set_timeline_speed, 1},
    {"action_sleep", action_sleep, 2},
    {"action_another_room", action_another_room, 2},
    {"action_current_room", action_current_room, 1},
    {"action_next_room", action_next_room, 1},
    {"action_previous_room", action_previous_room, 1},
    {"action_if_next_room", action_if_next_room, 0},
    {"action_if_previous_room", action_if_previous_room, 0},
    {"action_sound", action_sound, 2},
    {"action_end_sound", action_end_sound, 1},
    {"action_if_sound", action_if_sound, 1},
    {"action_end_game", action_end_game, 0},
    {"action_restart_game", action_restart_game, 0},
    {"action_load_game", action_load_game, 1},
    {"action_save_game", action_save_game, 1},
    {"action_cd_pause", action_cd_pause, 0},
    {"action_cd_play", action_cd_play, 2},
    {"action_cd_playing", action_cd_playing, 0},
    {"action_cd_present", action_cd_present, 0},
    {"action_cd_resume", action_cd_resume, 0},
    {"action_cd_stop", action_cd_stop, 0},
};

} // namespace

std::span<const RFunctionSpec> ActionInstanceFunctions() {
    return kFunctions;
}

} // namespace kestrin
