// The game-state actions: score, lives and health with their questions and drawing, the
// caption settings, high scores, the cursor, full screen and snapshots, and the actions that
// show messages, questions, information, splash screens and web pages.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "actions/action_messages.h"
#include "actions/action_support.h"
#include "actions/function_action.h"
#include "base/file_access.h"
#include "base/numeric.h"
#include "script/run_error.h"
#include "system/function_file.h"
#include "ui/highscore.h"
#include "world/game_variables.h"
#include "world/game_world.h"
#include "world/instance.h"
#include "world/room.h"

namespace kestrin {

namespace {

using namespace action;

// Unlike the draw file's helpers, these take an already-read value and return a plain double; the
// caller's position is added only under the relative flag.
double X(CScriptInstance* self, double x) {
    const CInstance* me = AsInstance(self);
    return Rel(x, me ? me->i_x : 0);
}
double Y(CScriptInstance* self, double y) {
    const CInstance* me = AsInstance(self);
    return Rel(y, me ? me->i_y : 0);
}

// 1 less than, 2 greater than, anything else exactly equal.
bool Compare(double value, double with, int32_t operation) {
    switch (operation) {
    case 1:
        return value < with;
    case 2:
        return value > with;
    default:
        return value == with;
    }
}

// ---- Dialogs, splash screens and web pages: the built-ins of those families ----

ROUTINE(action_message) {
    Call(fn::show_message, self, other, {a[0]});
}
ROUTINE(action_if_question) {
    // The dialog's answer becomes exactly 1 or 0, so the interpreter gets a clean truth value.
    r.SetReal(CallReal(fn::show_question, self, other, {a[0]}) >= 0.5 ? 1 : 0);
}
ROUTINE(action_show_info) {
    Call(fn::show_info, self, other, {});
}
ROUTINE(action_show_video) {
    Call(fn::show_video, self, other, {a[0], a[1], a[2]});
}
ROUTINE(action_splash_video) {
    Call(fn::splash_show_video, self, other, {a[0], a[1]});
}
ROUTINE(action_splash_text) {
    // The second argument is always 0; only the shown item comes from the action.
    Call(fn::splash_show_text, self, other, {a[0], R(0)});
}
ROUTINE(action_splash_image) {
    Call(fn::splash_show_image, self, other, {a[0], R(0)});
}
ROUTINE(action_splash_web) {
    Call(fn::splash_show_web, self, other, {a[0], a[1]});
}
// Caption, full screen, border, top-most window, shown in the game's window.
ROUTINE(action_splash_settings) {
    Call(fn::splash_set_caption, self, other, {a[0]});
    Call(fn::splash_set_fullscreen, self, other, {a[1]});
    Call(fn::splash_set_border, self, other, {a[2]});
    Call(fn::splash_set_top, self, other, {a[3]});
    Call(fn::splash_set_main, self, other, {a[4]});
}
// The desktop's opener gets the address as its one argument; no shell sees it.
ROUTINE(action_webpage) {
    // A non-string argument becomes an empty address; if the opener reports failure, the error is
    // raised without stopping the game.
    if (SecureMode()) return ReportRunError(msg::kActionSecureWebpage, false);
    if (!OpenWithDesktop(std::string(a[0].IsString() ? a[0].str() : std::string_view())))
        ReportRunError(msg::kActionWebpageFailed, false);
}

// ---- Score, lives and health ----

ROUTINE(action_set_score) {
    GameVariables& g = GameValues();
    const int32_t value = I(a, 0);
    // The sum is formed in 64 bits and clamped, so a score of INT32_MAX-5 plus 10 stays at
    // INT32_MAX instead of wrapping negative.
    g.score = Relative()
                  ? static_cast<int32_t>(std::clamp<int64_t>(int64_t(g.score) + value, INT32_MIN, INT32_MAX))
                  : value;
}
ROUTINE(action_set_life) {
    const int32_t lives = GameValues().lives;
    const int32_t value = I(a, 0);
    // The same saturated sum as the score, but written through SetLives rather than straight to
    // the field.
    SetLives(Relative()
                 ? static_cast<int32_t>(std::clamp<int64_t>(int64_t(lives) + value, INT32_MIN, INT32_MAX))
                 : value);
}
ROUTINE(action_set_health) {
    // Health is a double, so no clamping is needed; Rel adds the current health only under the
    // relative flag.
    SetHealth(Rel(D(a, 0), GameValues().health));
}
ROUTINE(action_if_score) {
    // The second argument picks the comparison: 1 less than, 2 greater than, any other value
    // equal.
    r.SetReal(Compare(GameValues().score, D(a, 0), I(a, 1)) ? 1 : 0);
}
ROUTINE(action_if_life) {
    r.SetReal(Compare(GameValues().lives, D(a, 0), I(a, 1)) ? 1 : 0);
}
ROUTINE(action_if_health) {
    r.SetReal(Compare(GameValues().health, D(a, 0), I(a, 1)) ? 1 : 0);
}

void DrawLabel(CScriptInstance* self, CScriptInstance* other, Args a, int32_t value) {
    // A non-string caption leaves only the number, while "Score: " with 120 draws "Score: 120".
    std::string text(a[2].IsString() ? a[2].str() : std::string_view());
    text += std::to_string(value);
    Call(fn::draw_text, self, other, {R(X(self, D(a, 0))), R(Y(self, D(a, 1))), RValue(text)});
}
ROUTINE(action_draw_score) {
    DrawLabel(self, other, a, GameValues().score);
}
ROUTINE(action_draw_life) {
    DrawLabel(self, other, a, GameValues().lives);
}

// One image per life side by side; only as many as can reach the room (a huge lives value
// must not keep drawing for ever).
ROUTINE(action_draw_life_images) {
    const RValue sprite = a[2];
    if (CallReal(fn::sprite_exists, self, other, {sprite}) < 0.5) return;
    const double x = X(self, D(a, 0)), y = Y(self, D(a, 1));
    const double width = CallReal(fn::sprite_get_width, self, other, {sprite});
    // Negative lives draw nothing because count starts at 0.
    int64_t count = std::max(GameValues().lives, 0);
    if (width <= 0) {
        // With no usable width every image would land on the same spot, so at most one is drawn.
        count = std::min<int64_t>(count, 1);
    } else {
        const CRoom* room = World().Current();
        // The cap covers the room's width, one image more, and any part left of 0: room 640, width
        // 32, x=-50 gives reach 722, then ceil(722/32)+1 = 24 images at most.
        const double reach = (room ? room->r_width : 0) + width - std::min(x, 0.0);
        count = std::min<int64_t>(count, static_cast<int64_t>(std::ceil(std::max(reach, 0.0) / width)) + 1);
    }
    for (int64_t i = 0; i < count; ++i)
        Call(fn::draw_sprite_ext, self, other,
             {sprite, R(0), R(x + double(i) * width), R(y), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
}

// The colours of the health bar's menus, as (red, green, blue).
int32_t Rgb(int32_t red, int32_t green, int32_t blue) {
    // Red goes in the low byte and blue in the third, so Rgb(255,0,0) is 0xFF.
    return red | (green << 8) | (blue << 16);
}
// Index 0 is 0; indexes 1 to 16 are the fixed colours that the background menu and the bar choices
// index into.
const int32_t kBarColours[17] = {
    0,
    Rgb(0, 0, 0),
    Rgb(128, 128, 128),
    Rgb(192, 192, 192),
    Rgb(255, 255, 255),
    Rgb(128, 0, 0),
    Rgb(0, 128, 0),
    Rgb(128, 128, 0),
    Rgb(0, 0, 128),
    Rgb(128, 0, 128),
    Rgb(0, 128, 128),
    Rgb(255, 0, 0),
    Rgb(0, 255, 0),
    Rgb(255, 255, 0),
    Rgb(0, 0, 255),
    Rgb(255, 0, 255),
    Rgb(0, 255, 255),
};
// Each channel is blended on its own and rounded: between 0 and 255 at t=0.5 it gives
// lround(127.5) = 128.
int32_t Merge(int32_t c1, int32_t c2, double t) {
    auto part = [&](int shift) {
        const double v1 = (c1 >> shift) & 0xFF, v2 = (c2 >> shift) & 0xFF;
        return static_cast<int32_t>(std::lround(v1 + (v2 - v1) * t)) << shift;
    };
    return part(0) | part(8) | part(16);
}
// The bar's colour at an amount 0..100 for each choice of the bar menu.
int32_t BarColour(int32_t choice, double amount) {
    // Below or at 50 the colour blends low to mid, above 50 mid to high; with choice 0, amount 25
    // gives (255,128,0) and amount 75 gives (128,255,0).
    auto through = [amount](int32_t low, int32_t mid, int32_t high) {
        return amount > 50 ? Merge(mid, high, (amount - 50) / 50) : Merge(low, mid, amount / 50);
    };
    if (choice == 0) return through(Rgb(255, 0, 0), Rgb(255, 255, 0), Rgb(0, 255, 0));
    if (choice == 1) return through(Rgb(0, 0, 0), Rgb(128, 128, 128), Rgb(255, 255, 255));
    // Choices 3 to 17 read kBarColours[2..16]; any choice not covered above returns 0.
    if (choice >= 3 && choice <= 17) return kBarColours[choice - 1];
    return 0;
}
ROUTINE(action_draw_health) {
    double amount = GameValues().health;
    // A NaN health is drawn as 0; other values are held to 0..100, the range BarColour expects.
    amount = std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 100.0);
    const int32_t back = I(a, 4);
    // Background choices 1 to 16 index the table directly; any other choice gives colour 0.
    const int32_t backColour = back >= 1 && back <= 16 ? kBarColours[back] : 0;
    const int32_t bar = BarColour(I(a, 5), amount);
    Call(fn::draw_healthbar, self, other,
         {R(X(self, D(a, 0))), R(Y(self, D(a, 1))), R(X(self, D(a, 2))), R(Y(self, D(a, 3))), R(amount),
          R(backColour), R(bar), R(bar), R(0), R(back != 0 ? 1 : 0), R(1)});
}
ROUTINE(action_set_caption) {
    GameVariables& g = GameValues();
    // Each show flag is on only when its argument is exactly 1, so 2 or 0.9 turn it off.
    g.show_score = I(a, 0) == 1;
    g.caption_score = std::string(a[1].str());
    g.show_lives = I(a, 2) == 1;
    g.caption_lives = std::string(a[3].str());
    g.show_health = I(a, 4) == 1;
    g.caption_health = std::string(a[5].str());
    // Set on every call, whatever the three flags are.
    g.score_asked = true;
}
ROUTINE(action_highscore_show) {
    Call(fn::highscore_set_background, self, other, {a[0]});
    Call(fn::highscore_set_border, self, other, {a[1]});
    // The colours of the new and the other entries; the window's own colour stays.
    Call(fn::highscore_set_colors, self, other,
         {R(CurrentHighscoreSettings().back_colour), a[2], a[3]});
    // The font as a name, optionally followed by ",size" and ",style".
    if (a[4].IsString() && !a[4].str().empty()) {
        const std::string text(a[4].str());
        // "Arial,14,1" gives name Arial, size 14 and style 1; "Arial" alone keeps the current size
        // and style; "Arial,x" gives atof 0, so size 12 is sent.
        const size_t comma = text.find(',');
        const std::string name = text.substr(0, comma);
        double size = CurrentHighscoreSettings().font_size, style = CurrentHighscoreSettings().font_style;
        if (comma != std::string::npos) {
            size = std::atof(text.c_str() + comma + 1);
            const size_t second = text.find(',', comma + 1);
            if (second != std::string::npos) style = std::atof(text.c_str() + second + 1);
        }
        Call(fn::highscore_set_font, self, other, {RValue(name), R(size > 0 ? size : 12), R(style)});
    }
    // The current score is offered to the table as the entry to place.
    Call(fn::highscore_show, self, other, {R(GameValues().score)});
}
ROUTINE(action_highscore_clear) {
    Call(fn::highscore_clear, self, other, {});
}

// ---- Settings ----

ROUTINE(action_set_cursor) {
    GameValues().cursor_sprite = I(a, 0);
    // The flag picks the window cursor: 0 when set, -1 when clear.
    Call(fn::window_set_cursor, self, other, {R(B(a, 1) ? 0 : -1)});
}
ROUTINE(action_fullscreen) {
    const int32_t choice = I(a, 0);
    // Choice 1 forces windowed mode, 2 full screen, and any other value toggles the state the
    // window reports now.
    const bool full = choice == 1   ? false
                      : choice == 2 ? true
                                    : CallReal(fn::window_get_fullscreen, self, other, {}) < 0.5;
    Call(fn::window_set_fullscreen, self, other, {R(full ? 1 : 0)});
}
ROUTINE(action_snapshot) {
    Call(fn::screen_save, self, other, {a[0]});
}

#undef ROUTINE

// Each count is one more than the highest argument index the routine reads; the question routines'
// results go back in r.
constexpr RFunctionSpec kFunctions[] = {
    {"action_if_question", action_if_question, 1},
    {"action_if_health", action_if_health, 2},
    {"action_if_life", action_if_life, 2},
    {"action_if_score", action_if_score, 2},
    {"action_message", action_message, 1},
    {"action_show_info", action_show_info, 0},
    {"action_show_video", action_show_video, 3},
    {"action_splash_image", action_splash_image, 1},
    {"action_splash_settings", action_splash_settings, 5},
    {"action_splash_text", action_splash_text, 1},
    {"action_splash_video", action_splash_video, 2},
    {"action_splash_web", action_splash_web, 2},
    {"action_webpage", action_webpage, 1},
    {"action_set_health", action_set_health, 1},
    {"action_set_life", action_set_life, 1},
    {"action_set_score", action_set_score, 1},
    {"action_draw_life", action_draw_life, 3},
    {"action_draw_score", action_draw_score, 3},
    {"action_draw_life_images", action_draw_life_images, 3},
    {"action_draw_health", action_draw_health, 6},
    {"action_set_caption", action_set_caption, 6},
    {"action_highscore_clear", action_highscore_clear, 0},
    {"action_highscore_show", action_highscore_show, 5},
    {"action_set_cursor", action_set_cursor, 2},
    {"action_fullscreen", action_fullscreen, 1},
    {"action_snapshot", action_snapshot, 1},
};

} // namespace

std::span<const RFunctionSpec> ActionGameFunctions() {
    return kFunctions;
}

} // namespace kestrin
