#pragma once
// The built-ins the action library calls. Each is found once, when the built-ins register
// (ResolveActionBuiltins), so a misspelt or missing one stops registration with its name
// instead of making an action silently do nothing, and the dependency is written here.

#include "script/builtin_ref.h"

// X(name) for every built-in an action calls.
#define KESTRIN_ACTION_BUILTINS(X) \
    X(background_exists) \
    X(background_get_height) \
    X(background_get_width) \
    X(background_replace) \
    X(background_replace_background) \
    X(cd_pause) \
    X(cd_play) \
    X(cd_playing) \
    X(cd_present) \
    X(cd_resume) \
    X(cd_stop) \
    X(draw_arrow) \
    X(draw_background_ext) \
    X(draw_ellipse) \
    X(draw_ellipse_color) \
    X(draw_healthbar) \
    X(draw_line) \
    X(draw_rectangle) \
    X(draw_rectangle_color) \
    X(draw_set_color) \
    X(draw_set_font) \
    X(draw_set_halign) \
    X(draw_sprite_ext) \
    X(draw_text) \
    X(draw_text_transformed) \
    X(effect_create_above) \
    X(effect_create_below) \
    X(event_inherited) \
    X(file_exists) \
    X(game_end) \
    X(game_load) \
    X(game_restart) \
    X(game_save) \
    X(highscore_clear) \
    X(highscore_set_background) \
    X(highscore_set_border) \
    X(highscore_set_colors) \
    X(highscore_set_font) \
    X(highscore_show) \
    X(instance_number) \
    X(instance_sprite) \
    X(motion_add) \
    X(mouse_check_button) \
    X(move_bounce_all) \
    X(move_bounce_solid) \
    X(move_contact_all) \
    X(move_contact_solid) \
    X(move_random) \
    X(move_snap) \
    X(move_towards_point) \
    X(mp_linear_step) \
    X(mp_potential_step) \
    X(part_emitter_burst) \
    X(part_emitter_create) \
    X(part_emitter_destroy) \
    X(part_emitter_exists) \
    X(part_emitter_region) \
    X(part_emitter_stream) \
    X(part_particles_clear) \
    X(part_system_clear) \
    X(part_system_create) \
    X(part_system_depth) \
    X(part_system_destroy) \
    X(part_system_exists) \
    X(part_type_alpha2) \
    X(part_type_color2) \
    X(part_type_color_mix) \
    X(part_type_create) \
    X(part_type_death) \
    X(part_type_destroy) \
    X(part_type_direction) \
    X(part_type_exists) \
    X(part_type_gravity) \
    X(part_type_life) \
    X(part_type_shape) \
    X(part_type_size) \
    X(part_type_speed) \
    X(part_type_sprite) \
    X(part_type_step) \
    X(path_end) \
    X(path_start) \
    X(place_empty) \
    X(place_free) \
    X(place_meeting) \
    X(place_snapped) \
    X(position_destroy) \
    X(room_goto) \
    X(room_goto_next) \
    X(room_goto_previous) \
    X(room_restart) \
    X(screen_redraw) \
    X(screen_save) \
    X(show_info) \
    X(show_message) \
    X(show_question) \
    X(show_video) \
    X(sleep) \
    X(sound_exists) \
    X(sound_get_kind) \
    X(sound_get_preload) \
    X(sound_isplaying) \
    X(sound_loop) \
    X(sound_play) \
    X(sound_replace) \
    X(sound_stop) \
    X(splash_set_border) \
    X(splash_set_caption) \
    X(splash_set_fullscreen) \
    X(splash_set_main) \
    X(splash_set_top) \
    X(splash_show_image) \
    X(splash_show_text) \
    X(splash_show_video) \
    X(splash_show_web) \
    X(sprite_exists) \
    X(sprite_get_height) \
    X(sprite_get_width) \
    X(sprite_get_xoffset) \
    X(sprite_get_yoffset) \
    X(sprite_replace) \
    X(sprite_replace_sprite) \
    X(window_get_fullscreen) \
    X(window_set_cursor) \
    X(window_set_fullscreen)

namespace kestrin::action::fn {

#define KESTRIN_ACTION_BUILTIN_REF(name) inline BuiltinRef name{#name};
KESTRIN_ACTION_BUILTINS(KESTRIN_ACTION_BUILTIN_REF)
#undef KESTRIN_ACTION_BUILTIN_REF

} // namespace kestrin::action::fn

namespace kestrin {

// Finds every built-in of the list; a missing one is a fault of this program, reported with
// its name (the process stops).
void ResolveActionBuiltins();

} // namespace kestrin
