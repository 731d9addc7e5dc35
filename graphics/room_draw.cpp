/*
 * Draws the current room each frame. It moves views that follow an instance and sorts instances
 * and tiles. Then, for each visible view (or the whole room when views are off), it sets viewport
 * and projection and draws the background layers, a depth merge of instances, tiles and particles,
 * the foreground layers and the cursor. Without a render device only the draw events run. A static
 * flag refuses nested frames started from a draw event, and the window caption is rebuilt only
 * when one of its inputs changes.
 */
#include "graphics/room_draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/memory_reserve.h"
#include "base/numeric.h"
#include "graphics/background.h"
#include "graphics/function_draw.h"
#include "graphics/function_texture.h"
#include "graphics/function_window.h"
#include "graphics/graphics_draw.h"
#include "graphics/graphics_window.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "world/event_table.h"
#include "world/game_variables.h"
#include "world/game_world.h"
#include "world/input_state.h"
#include "world/main_loop.h"
#include "world/object.h"
#include "world/room.h"

namespace kestrin {

namespace {

// Room contents are clamped to be no deeper than kNearestRoomDepth, so they always sit in front of
// the background layers at this depth.
constexpr double kBackgroundDepth = 12000;
constexpr double kForegroundDepth = -12000;
constexpr double kCursorDepth = -13000;
constexpr double kNearestRoomDepth = 11000;
// Particle depth sentinels: a depth at or below kParticlesLeft means no particles remain, and
// kNoParticles lies below it.
constexpr double kNoParticles = -1e9;
constexpr double kParticlesLeft = -1e8;
constexpr uint32_t kWhite = 0xFFFFFF;

// Callbacks set by SetRoomParticleSource; either may be empty, and each use checks first.
RoomParticleSource g_particles;
// True while DrawRoomFrame runs, which then refuses any nested frame.
bool g_drawing = false;

// Keeps the game-visible view_current and the draw layer's current view in step.
void SetCurrentView(int32_t view) {
    GameValues().view_current = view;
    Draw_SetCurrentView(view);
}

double NextParticleDepth(double below) {
    if (!g_particles.depth_below) return kNoParticles;
    // Asks the source for the next particle depth below `below`; callers start with +infinity to
    // get the deepest.
    const double next = g_particles.depth_below(below);
    // Each answer must lie strictly below the last, or the merge could loop.
    return next < below && next > kParticlesLeft ? next : kNoParticles;
}

// Saturates rather than wraps, so 3e9 becomes the int32 maximum.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The instance a view follows: an instance id, else the first of an object or its children.
const CInstance* FollowedInstance(const CRoom& room, int32_t index) {
    // Values above 99999 are taken as instance ids and searched directly. Marked instances are
    // skipped in both branches.
    if (index > 99999) {
        for (const auto& instance : room.r_instance)
            if (instance->i_id == index && !instance->i_marked) return instance.get();
        return nullptr;
    }
    if (!Objects().Exists(index)) return nullptr;
    // Walks the object's instances, child objects included, in the room's order, and takes the
    // first unmarked one.
    const int32_t count = room.Obj_Number_Recursive(index);
    for (int32_t k = 0; k < count; ++k) {
        const CInstance* instance = room.Obj_Instance_Recursive(index, k);
        if (instance && !instance->i_marked) return instance;
    }
    return nullptr;
}

// One axis of following: where the view starts so the target stays inside its borders.
int32_t FollowAxis(double target, int32_t view, int32_t size, int32_t border, int32_t speed, int32_t room) {
    const int64_t t = RoundToInt32Saturated(target);
    // Widened to 64 bits so the sums below cannot overflow before Clamp32.
    const int64_t v = view, s = size, b = border;
    int64_t n = v;
    // When the border is at least half the view, the target is centred. Otherwise the view moves
    // just enough to keep the target a border away from each edge. Target 500, view 0, size 320
    // and border 64 give n = 500 + 64 - 320 = 244.
    if (2 * b >= s)
        n = t - s / 2;
    else if (t - b < v)
        n = t - b;
    else if (v + s < t + b)
        n = t + b - s;
    // The view is kept inside the room, the left edge first and then the right.
    if (n < 0) n = 0;
    if (n + s > room) n = room - s;
    // Movement is limited to speed pixels per call, and a negative speed means no limit. In the
    // example above, speed 10 yields 10 instead of 244.
    if (speed >= 0 && std::llabs(n - v) > speed) n = n > v ? v + speed : v - speed;
    return Clamp32(n);
}

void DrawLayers(const CRoom& room, const RoomRect& rect, bool foregrounds) {
    // All layers of one kind share one depth and draw in list order, each tiled across the visible
    // rectangle.
    Draw_SetDepth(foregrounds ? kForegroundDepth : kBackgroundDepth);
    for (const CBack& layer : room.r_background) {
        if (!layer.visible || layer.foreground != foregrounds) continue;
        const CBackground* back = Background_Get(layer.index);
        if (!back) continue;
        back->DrawTiled(layer.x, layer.y, layer.xscale, layer.yscale, layer.htiled, layer.vtiled, rect.left,
                        rect.top, rect.right - rect.left, rect.bottom - rect.top, layer.blend, layer.alpha);
    }
}

void DrawTile(const RTile& tile, const RoomRect& rect) {
    Draw_SetDepth(std::min(tile.depth, kNearestRoomDepth));
    // A negative scale puts the far edge left of or above the origin, so min and max give the real
    // box. A tile touching the rectangle's edge still draws.
    const double x2 = tile.x + tile.w * tile.xscale, y2 = tile.y + tile.h * tile.yscale;
    const double left = std::min(tile.x, x2), right = std::max(tile.x, x2);
    const double top = std::min(tile.y, y2), bottom = std::max(tile.y, y2);
    if (!(rect.right >= left && rect.bottom >= top && rect.left <= right && rect.top <= bottom)) return;
    if (const CBackground* back = Background_Get(tile.index))
        back->DrawPart(tile.xo, tile.yo, tile.w, tile.h, tile.x, tile.y, tile.xscale, tile.yscale, tile.blend,
                       tile.alpha);
}

bool HasDrawEvent(const CInstance& instance) {
    CObject* object = Objects().Get(instance.i_objectindex);
    // A missing object counts as having no draw event.
    return object && object->HasEventRecursive(ev_draw);
}

void DrawInstanceSprite(const CInstance& i) {
    const CSprite* sprite = Sprite_Get(i.i_spriteindex);
    if (!sprite) return;
    // The image index is floored, so 2.9 shows frame 2, and the sprite wraps it into range.
    const int32_t frame = RoundToInt32Saturated(std::floor(i.i_imageindex));
    // With no scaling, rotation, tint or transparency, the cheaper untransformed draw is used.
    if (i.i_imagescalex == 1 && i.i_imagescaley == 1 && i.i_imageangle == 0 && i.i_imageblend == kWhite &&
        i.i_imagealpha == 1)
        sprite->DrawSimple(frame, i.i_x, i.i_y);
    else
        sprite->Draw(frame, i.i_x, i.i_y, i.i_imagescalex, i.i_imagescaley, i.i_imageangle,
                     static_cast<int32_t>(i.i_imageblend & kWhite), i.i_imagealpha);
}

void DrawCursor() {
    const CSprite* sprite = Sprite_Get(GameValues().cursor_sprite);
    if (!sprite) return;
    const MainLoop* loop = CurrentLoop();
    const InputState& input = CurrentInput();
    // Uses the main loop's cursor_frame, or 0 when no loop runs, drawn untransformed at the mouse
    // position.
    sprite->Draw(loop ? loop->state.cursor_frame : 0, input.mouse_x, input.mouse_y, 1, 1, 0,
                 static_cast<int32_t>(kWhite), 1);
}

void DrawInstance(CInstance& instance) {
    Draw_SetDepth(std::min(instance.i_depth, kNearestRoomDepth));
    // A draw event replaces the default sprite drawing. The event runs without a device, but the
    // plain sprite needs one.
    if (HasDrawEvent(instance))
        PerformEvent(&instance, &instance, ev_draw, 0);
    else if (RenderState_Device())
        DrawInstanceSprite(instance);
}

// The three depth-sorted sources, deepest first; at equal depths particles, then the
// instance, then the tile. Events may add or remove instances and tiles, so every index is
// checked against the lists as they are now, and nothing added during the frame is drawn.
void MergeByDepth(CRoom& room, const RoomRect& rect) {
    // Sizes taken at the start bound the walk, so anything an event appends this frame is not
    // reached.
    const size_t instances = room.r_instance.size(), tiles = room.r_tile.size();
    size_t n = 0, t = 0;
    double pd = NextParticleDepth(std::numeric_limits<double>::infinity());
    for (;;) {
        // Re-read on every pass, because an event may have shrunk the lists.
        const size_t nCount = std::min(instances, room.r_instance.size());
        const size_t tCount = std::min(tiles, room.r_tile.size());
        const bool nLeft = n < nCount, tLeft = t < tCount;
        if (!nLeft && !tLeft && !(pd > kParticlesLeft)) break;
        CInstance* instance = nLeft ? room.r_instance[n].get() : nullptr;
        // Hidden or marked entries are passed over one per pass without drawing.
        if (instance && (instance->i_marked || !instance->i_visible)) {
            ++n;
            continue;
        }
        if (tLeft && !room.r_tile[t].visible) {
            ++t;
            continue;
        }
        // Particles go first when they are at least as deep as both pending items. Particles,
        // instance and tile all at 50 draw in that order, while a tile at 60 would precede all
        // three.
        if (pd > kParticlesLeft && (!nLeft || pd >= instance->i_depth) &&
            (!tLeft || pd >= room.r_tile[t].depth)) {
            Draw_SetDepth(std::min(pd, kNearestRoomDepth));
            if (g_particles.draw_at) g_particles.draw_at(pd);
            pd = NextParticleDepth(pd);
        } else if (!nLeft || (tLeft && room.r_tile[t].depth > instance->i_depth)) {
            const RTile tile = room.r_tile[t++];
            DrawTile(tile, rect);
        } else {
            // The index advances before the event runs, so the loop moves on whatever the event
            // does.
            ++n;
            DrawInstance(*instance);
        }
    }
}

// Without a device nothing reaches the screen, but draw events still run, in the order and
// as often as they would with one.
void RunDrawEvents(CRoom& room) {
    // The starting count caps the loop, and the live size guards against removals.
    const size_t count = room.r_instance.size();
    for (size_t n = 0; n < count && n < room.r_instance.size(); ++n) {
        CInstance* instance = room.r_instance[n].get();
        // Instances without a draw event are skipped, since only their sprite would be drawn and
        // nothing can be.
        if (instance->i_marked || !instance->i_visible || !HasDrawEvent(*instance)) continue;
        Draw_SetDepth(std::min(instance->i_depth, kNearestRoomDepth));
        PerformEvent(instance, instance, ev_draw, 0);
    }
}

void DrawArea(CRoom& room, const RoomRect& rect) {
    if (RenderState_Device())
        Room_DrawView(room, rect);
    else
        RunDrawEvents(room);
}

void SetCaption(const std::string& caption) {
    WindowState& window = GameWindow();
    // The window is updated only when the text differs, so an unchanged caption costs nothing per
    // frame.
    if (window.caption == caption) return;
    window.caption = caption;
    ApplyWindowState();
}

// Installed as the background size hook. For a missing background it returns false and leaves
// width and height untouched.
bool BackgroundSize(int32_t background, int32_t& width, int32_t& height) {
    const CBackground* back = Background_Get(background);
    if (!back) return false;
    width = back->GetWidth();
    height = back->GetHeight();
    return true;
}

} // namespace

void InstallRoomDrawing() {
    SetBackgroundSizeHook(BackgroundSize);
    // Starts from the current hooks, so any hook not set here stays as it was.
    GraphicsHooks hooks = CurrentGraphicsHooks();
    hooks.redraw = [] { Room_Draw(); };
    hooks.room_size = [](int32_t& width, int32_t& height) {
        // Without a current room the sizes stay as the caller passed them.
        if (const CRoom* room = World().Current()) {
            width = room->r_width;
            height = room->r_height;
        }
    };
    SetGraphicsHooks(std::move(hooks));
}

void SetRoomParticleSource(RoomParticleSource source) {
    g_particles = source;
}

RoomRect Room_ViewRectangle(const CView& v) {
    const double x = v.xview, y = v.yview, w = v.wview, h = v.hview;
    // An angle below 0.01 counts as unrotated.
    if (std::fabs(v.angle) < 0.01) return {x, y, x + w, y + h};
    const double hw = v.wview / 2, hh = v.hview / 2;
    // When rotated, both sides grow to w + h, which is at least the diagonal, so the rectangle
    // covers the view's contents at any angle. A 640 by 480 view becomes 1120 by 1120 around the
    // same centre.
    return {x - hh, y - hw, x + w + hh, y + h + hw};
}

std::string Room_Caption(const CRoom& room) {
    const GameVariables& g = GameValues();
    std::string caption = room.r_caption;
    // The score shows once asked for or positive. Health is rounded, so 99.6 shows as 100.
    if (g.show_score && (g.score_asked || g.score > 0))
        caption += " " + g.caption_score + std::to_string(g.score);
    if (g.show_lives) caption += " " + g.caption_lives + std::to_string(g.lives);
    if (g.show_health) caption += " " + g.caption_health + std::to_string(RoundToInt64Saturated(g.health));
    return caption;
}

namespace {

// The caption kept from the last call, and everything Room_Caption made it of.
struct CaptionCache {
    bool valid = false;
    std::string room_caption;
    bool show_score = false, score_asked = false, show_lives = false, show_health = false;
    int32_t score = 0, lives = 0;
    int64_t health = 0;
    std::string caption_score, caption_lives, caption_health;
    std::string caption;

    // Compares every input that Room_Caption reads, with health already rounded, so a change too
    // small to alter the rounded value keeps the cached text.
    bool Matches(const CRoom& room, const GameVariables& g, int64_t rounded) const {
        return valid && show_score == g.show_score && score_asked == g.score_asked &&
               show_lives == g.show_lives && show_health == g.show_health && score == g.score &&
               lives == g.lives && health == rounded && room_caption == room.r_caption &&
               caption_score == g.caption_score && caption_lives == g.caption_lives &&
               caption_health == g.caption_health;
    }

    // Takes the inputs and builds the caption as Room_Caption does, into the strings already
    // held, so that a score changing every frame costs no allocation either.
    void Rebuild(const CRoom& room, const GameVariables& g, int64_t rounded) {
        valid = true;
        room_caption = room.r_caption;
        show_score = g.show_score;
        score_asked = g.score_asked;
        show_lives = g.show_lives;
        show_health = g.show_health;
        score = g.score;
        lives = g.lives;
        health = rounded;
        caption_score = g.caption_score;
        caption_lives = g.caption_lives;
        caption_health = g.caption_health;
        caption = room_caption;
        auto append = [this](const std::string& label, int64_t value) {
            // 24 bytes hold any int64 in decimal, since that takes at most 20 characters including
            // the sign.
            char digits[24];
            char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            caption += ' ';
            caption += label;
            caption.append(digits, static_cast<size_t>(end - digits));
        };
        if (show_score && (score_asked || score > 0)) append(caption_score, score);
        if (show_lives) append(caption_lives, lives);
        if (show_health) append(caption_health, health);
    }
};

// A function-local static, created at first use.
CaptionCache& TheCaptionCache() {
    static CaptionCache cache;
    return cache;
}

} // namespace

// The returned reference stays valid until a later call rebuilds the cache.
const std::string& Room_CachedCaption(const CRoom& room) {
    CaptionCache& cache = TheCaptionCache();
    const GameVariables& g = GameValues();
    const int64_t health = RoundToInt64Saturated(g.health);
    if (!cache.Matches(room, g, health)) cache.Rebuild(room, g, health);
    return cache.caption;
}

void Room_UpdateViews(CRoom& room) {
    auto& mappings = ViewMappings();
    // Every mapping is reset on each call, so with views disabled none stays active.
    for (int32_t i = 0; i < kRoomViewCount; ++i) mappings[size_t(i)] = ViewMapping{};
    if (!room.r_enableviews) return;
    for (CView& v : room.r_view) {
        // Following changes only the view's position, never its size or port.
        if (!v.visible || v.object < 0) continue;
        const CInstance* target = FollowedInstance(room, v.object);
        if (!target) continue;
        // The horizontal axis uses hborder and hspeed against the room width, the vertical axis
        // the v counterparts against the room height.
        const int32_t nx = FollowAxis(target->i_x, v.xview, v.wview, v.hborder, v.hspeed, room.r_width);
        const int32_t ny = FollowAxis(target->i_y, v.yview, v.hview, v.vborder, v.vspeed, room.r_height);
        v.xview = nx;
        v.yview = ny;
    }
    // Built after following, so mappings carry the moved positions. Hidden views keep an inactive
    // mapping.
    for (size_t i = 0; i < room.r_view.size(); ++i) {
        const CView& v = room.r_view[i];
        if (!v.visible) continue;
        mappings[i] = ViewMapping{true,
                                  double(v.xview),
                                  double(v.yview),
                                  double(v.wview),
                                  double(v.hview),
                                  double(v.xport),
                                  double(v.yport),
                                  double(v.wport),
                                  double(v.hport),
                                  v.angle};
    }
}

void Room_DrawView(CRoom& room, const RoomRect& rect) {
    Device* device = RenderState_Device();
    if (!device) return;
    // In 3D mode the depth buffer is reset for every view, even when no room colour is drawn.
    if (RenderState_Get3DMode()) device->Clear(kClearZBuffer, 0, 1.0f);
    if (room.r_showcolor)
        device->Clear(kClearTarget | kClearZBuffer, ToDeviceColour(room.r_color, 1.0), 1.0f);
    // Backgrounds, then the depth-merged contents, then foregrounds, then the cursor, each drawing
    // over the last.
    DrawLayers(room, rect, false);
    MergeByDepth(room, rect);
    DrawLayers(room, rect, true);
    Draw_SetDepth(kCursorDepth);
    DrawCursor();
}

void Room_Draw() {
    if (CRoom* room = World().Current()) Room_Draw(*room);
}

namespace {

void DrawRoomFrame(CRoom& room) {
    // screen_redraw from a draw event would otherwise draw the room inside itself without end.
    if (g_drawing) return;
    // The guard clears the flag on every exit path, exceptions included.
    struct Guard {
        Guard() { g_drawing = true; }
        ~Guard() { g_drawing = false; }
    } guard;
    // Views are moved and both lists sorted before drawing, because MergeByDepth walks them as
    // depth-sorted sources.
    Room_UpdateViews(room);
    room.SortInstances();
    room.SortTiles();
    if (room.r_enableviews) {
        const int32_t rw = RenderState_RegionWidth(), rh = RenderState_RegionHeight();
        // The whole region is cleared to the window colour once, before any view draws.
        if (room.r_clearViewBackground) {
            if (Device* device = RenderState_Device()) {
                RenderState_SetViewport(0, 0, rw, rh);
                device->Clear(kClearTarget, ToDeviceColour(GameWindow().colour, 1.0), 1.0f);
            }
        }
        // Views draw in index order, so a later view's port covers an earlier one where they
        // overlap.
        for (int32_t i = 0; i < kRoomViewCount; ++i) {
            const CView& v = room.r_view[size_t(i)];
            if (!v.visible) continue;
            SetCurrentView(i);
            RenderState_SetViewport(v.xport, v.yport, v.wport, v.hport);
            RenderState_SetProjection(v.xview, v.yview, v.wview, v.hview, v.angle);
            DrawArea(room, Room_ViewRectangle(v));
        }
        // Restores a full-region viewport and an unrotated projection for whatever draws after the
        // room.
        RenderState_SetViewport(0, 0, rw, rh);
        RenderState_SetProjection(0, 0, rw, rh, 0);
    } else {
        SetCurrentView(0);
        // Without views the room maps one to one onto a viewport of its own size.
        RenderState_SetViewport(0, 0, room.r_width, room.r_height);
        RenderState_SetProjection(0, 0, room.r_width, room.r_height, 0);
        DrawArea(room, {0, 0, double(room.r_width), double(room.r_height)});
    }
    // The caption is set after drawing, so it shows values changed by draw events.
    SetCaption(Room_CachedCaption(room));
    SetCurrentView(0);
}

} // namespace

void Room_Draw(CRoom& room) {
    // Without headroom (the game has used up its memory) the frame is not drawn: the driver
    // does not survive a failed allocation inside a draw.
    WithMemoryHeadroom([&] { DrawRoomFrame(room); });
}

} // namespace kestrin
