/*
 * Creates one-shot effects (explosion, rings, firework, smoke, stars, cloud, rain and snow) as
 * particles in two particle systems that are created on demand, one for effects below the
 * instances and one above. Effect_Create picks the system, reserves the effects' block of particle
 * types once, derives a speed factor k from the room speed and the frame rate, and hands off to
 * one routine per effect. Each routine rebuilds its reserved type from scratch and then creates
 * particles of it. System and type ids live in one module state, and any id a game has destroyed
 * is created again on next use.
 */
#include "graphics/particle_effect.h"

#include <array>

#include "base/numeric.h"
#include "graphics/particle.h"
#include "script/random.h"
#include "world/game_world.h"
#include "world/main_loop.h"
#include "world/room.h"

namespace kestrin {

namespace {

// Indices into the particle shape order of particle.h; only the shapes the effects use are listed.
enum Shape : int32_t {
    kLine = 3,
    kStar = 4,
    kRing = 6,
    kFlare = 8,
    kSpark = 9,
    kExplosion = 10,
    kSnow = 13,
};

// The systems and the types, per effect and size (explosion: main then core per size;
// rain and snow have one type each).
struct EffectState {
    // System ids stay -1 until System first creates them.
    int32_t below = -1, above = -1;
    bool types_made = false;
    // Explosion slots: 2*z is the main type and 2*z+1 the core for size index z. In sized, the row
    // is the effect kind minus 1 (rows 3 and 4 hold smoke and rising smoke, row 8 the cloud) and
    // the column is the size index.
    std::array<int32_t, 6> explosion{};
    std::array<std::array<int32_t, 3>, 9> sized{}; // ring .. cloud
    int32_t rain = -1, snow = -1;
};

EffectState& State() {
    static EffectState s;
    return s;
}

// Effect step counts are given at 30 steps per second. Dividing by k keeps their duration in
// seconds: with k = 0.5, 10 steps become 20.
int32_t Life(double steps, double k) {
    return RoundToInt32Saturated(steps / k);
}

// A type the effects own; made again should a game have destroyed it.
RParticleType& Fresh(int32_t& id) {
    // A game may have destroyed the type, so a new one is created and the caller's stored id is
    // updated through the reference.
    if (!ParticleType_Exists(id)) id = ParticleType_Create();
    RParticleType& t = *ParticleType_Get(id);
    // Clear keeps additiveblend, so it is reset here. Nothing from an earlier size, room or k
    // survives the rebuild.
    t.Clear();
    t.additiveblend = false;
    return t;
}

void MakeTypes() {
    EffectState& s = State();
    // Reserves 6 + 27 + 2 = 35 types in one go. Effect_Reset clears the flag, so the next effect
    // reserves a new block.
    if (s.types_made) return;
    s.types_made = true;
    for (int32_t& id : s.explosion) id = ParticleType_Create();
    for (auto& sizes : s.sized)
        for (int32_t& id : sizes) id = ParticleType_Create();
    s.rain = ParticleType_Create();
    s.snow = ParticleType_Create();
}

RParticleSystem& System(bool above) {
    EffectState& s = State();
    int32_t& id = above ? s.above : s.below;
    if (!ParticleSystem_Exists(id)) {
        id = ParticleSystem_Create();
        // The depth is set only when the system is created. The below system gets 100000 and the
        // above system gets -100000.
        ParticleSystem_Get(id)->depth = above ? -100000 : 100000;
    }
    return *ParticleSystem_Get(id);
}

void Orientation360(RParticleType& t) {
    t.angmin = 0;
    t.angmax = 360;
}
void Size(RParticleType& t, double min, double max, double incr) {
    t.sizemin = min;
    t.sizemax = max;
    t.sizeincr = incr;
}
void Speed(RParticleType& t, double min, double max, double incr) {
    t.spmin = min;
    t.spmax = max;
    t.spincr = incr;
}
void Lives(RParticleType& t, double min, double max, double k) {
    t.lifemin = Life(min, k);
    t.lifemax = Life(max, k);
}
void Alpha2(RParticleType& t, double start, double end) {
    t.alphastart = start;
    t.alphaend = end;
    // The middle alpha is the mean, so the fade is linear: 0.6 to 0 passes 0.3.
    t.alphamiddle = (start + end) / 2;
}

template <typename T> T BySize(int32_t size, T s, T m, T l) {
    // Size 0 is small and 2 is large. Every other value, including out-of-range ones, counts as
    // medium.
    return size == 0 ? s : size == 2 ? l : m;
}

int32_t SizeIndex(int32_t size) {
    // Uses the same mapping, so any size value gives an array index from 0 to 2.
    return size == 0 ? 0 : size == 2 ? 2 : 1;
}

void Explosion(RParticleSystem& ps, double x, double y, int32_t size, int32_t colour, double k) {
    EffectState& s = State();
    const int32_t z = SizeIndex(size);
    RParticleType& main = Fresh(s.explosion[size_t(2 * z)]);
    main.shape = kExplosion;
    Orientation360(main);
    main.dirmin = 0;
    main.dirmax = 360;
    Alpha2(main, 0.6, 0);
    const double sz = BySize(size, 0.1, 0.3, 0.4), grow = BySize(size, 0.05, 0.1, 0.2);
    Size(main, sz, sz, grow * k);
    const double sp = BySize(size, 2.0, 4.0, 7.0), slow = BySize(size, 0.1, 0.18, 0.2);
    // Medium at k = 1: the speed starts at 4 and drops by 0.18 per step over a life of 12 to 17
    // steps.
    Speed(main, sp * k, sp * k, -slow * k);
    Lives(main, BySize(size, 10, 12, 15), BySize(size, 15, 17, 20), k);
    const int32_t mainId = s.explosion[size_t(2 * z)];

    RParticleType& core = Fresh(s.explosion[size_t(2 * z + 1)]);
    core.shape = kExplosion;
    Orientation360(core);
    Alpha2(core, 0.8, 0);
    const double csz = BySize(size, 0.1, 0.3, 0.4), cgrow = BySize(size, 0.1, 0.2, 0.4);
    Size(core, csz, csz, cgrow * k);
    const double clife = BySize(size, 15, 17, 20);
    Lives(core, clife, clife, k);

    Particle_Create(ps, x, y, mainId, 20, colour);
    // The single, non-moving core is always created with colour 0, whatever colour the effect was
    // given.
    Particle_Create(ps, x, y, s.explosion[size_t(2 * z + 1)], 1, 0);
}

void Ring(RParticleSystem& ps, int32_t kind, double x, double y, int32_t size, int32_t colour, double k) {
    int32_t& id = State().sized[size_t(kind - 1)][size_t(SizeIndex(size))];
    RParticleType& t = Fresh(id);
    t.shape = kRing;
    Alpha2(t, 1, 0);
    const double grow = kind == 1 ? BySize(size, 0.15, 0.25, 0.4) : BySize(size, 0.2, 0.35, 0.6);
    Size(t, 0, 0, grow * k);
    // Kind 2 draws the ring squashed to half height.
    if (kind == 2) t.yscale = 0.5;
    Lives(t, BySize(size, 10, 13, 18), BySize(size, 12, 15, 20), k);
    Particle_Create(ps, x, y, id, 1, colour);
}

void Firework(RParticleSystem& ps, double x, double y, int32_t size, int32_t colour, double k) {
    int32_t& id = State().sized[2][size_t(SizeIndex(size))];
    RParticleType& t = Fresh(id);
    t.shape = kFlare;
    Size(t, 0.1, 0.2, 0);
    Speed(t, 0.5 * k, BySize(size, 3.0, 6.0, 8.0) * k, 0);
    t.dirmin = 0;
    t.dirmax = 360;
    Alpha2(t, 1, 0.4);
    t.grav = BySize(size, 0.1, 0.15, 0.17) * k;
    t.gravdir = 270;
    Lives(t, BySize(size, 15, 20, 30), BySize(size, 25, 30, 40), k);
    // Gives 75, 150 or 250 flares, each flying in a random direction and pulled downwards by
    // gravity.
    Particle_Create(ps, x, y, id, BySize(size, 75, 150, 250), colour);
}

void Smoke(RParticleSystem& ps, bool up, double x, double y, int32_t size, int32_t colour, double k) {
    int32_t& id = State().sized[up ? 4 : 3][size_t(SizeIndex(size))];
    RParticleType& t = Fresh(id);
    t.shape = kExplosion;
    Size(t, BySize(size, 0.2, 0.4, 0.4), BySize(size, 0.4, 0.7, 1.0), -0.01 * k);
    Alpha2(t, 0.4, 0);
    const double life = BySize(size, 25, 30, 50);
    Lives(t, life, life, k);
    if (up) {
        t.dirmin = t.dirmax = 90;
        Speed(t, BySize(size, 3.0, 5.0, 6.0) * k, BySize(size, 4.0, 6.0, 7.0) * k, 0);
    }
    const int32_t count = BySize(size, 6, 11, 16), reach = BySize(size, 5, 15, 30);
    for (int32_t i = 0; i < count; ++i) {
        // An offset in [-reach, reach-1]. For medium, reach is 15, so the offset lies in -15..14.
        // Two draws are made per particle, dx first and then dy, ahead of that particle's own
        // draws.
        const double dx = double(RandomBelow(uint32_t(2 * reach))) - reach;
        const double dy = double(RandomBelow(uint32_t(2 * reach))) - reach;
        Particle_Create(ps, x + dx, y + dy, id, 1, colour);
    }
}

void Star(RParticleSystem& ps, int32_t kind, double x, double y, int32_t size, int32_t colour, double k) {
    int32_t& id = State().sized[size_t(kind - 1)][size_t(SizeIndex(size))];
    RParticleType& t = Fresh(id);
    // Kinds 6, 7 and 8 map to star, spark and flare, and to rows 5 to 7.
    t.shape = kind == 6 ? kStar : kind == 7 ? kSpark : kFlare;
    const double sz = BySize(size, 0.4, 0.75, 1.2);
    Size(t, sz, sz, -BySize(size, 0.02, 0.03, 0.04) * k);
    Orientation360(t);
    const double life = BySize(size, 20, 25, 30);
    Lives(t, life, life, k);
    Particle_Create(ps, x, y, id, 1, colour);
}

void Cloud(RParticleSystem& ps, double x, double y, int32_t size, int32_t colour, double k) {
    int32_t& id = State().sized[8][size_t(SizeIndex(size))];
    RParticleType& t = Fresh(id);
    t.shape = kExplosion;
    const double sz = BySize(size, 2.0, 4.0, 8.0);
    Size(t, sz, sz, 0);
    t.yscale = 0.5;
    // The cloud fades in to 0.3 and out again over 100/k steps.
    t.alphastart = 0;
    t.alphamiddle = 0.3;
    t.alphaend = 0;
    Lives(t, 100, 100, k);
    Particle_Create(ps, x, y, id, 1, colour);
}

void Weather(RParticleSystem& ps, bool snow, int32_t size, int32_t colour, double k) {
    const CRoom* room = World().Current();
    // With no room both dimensions are 0. Lifetimes then become 0, and snow starts at x = -60.
    const double width = room ? room->r_width : 0, height = room ? room->r_height : 0;
    int32_t& id = snow ? State().snow : State().rain;
    RParticleType& t = Fresh(id);
    if (snow) {
        t.shape = kSnow;
        Size(t, 0.1, 0.25, 0);
        t.alphastart = t.alphamiddle = t.alphaend = 0.6;
        Orientation360(t);
        Speed(t, 2.5 * k, 3 * k, 0);
        t.dirmin = 240;
        t.dirmax = 300;
        t.dirrand = 20;
        // Snow lives half the room height divided by k steps.
        const int32_t life = Life(0.5 * height, k);
        t.lifemin = t.lifemax = life;
    } else {
        t.shape = kLine;
        Size(t, 0.2, 0.3, 0);
        t.angdir = true;
        Speed(t, 7 * k, 7 * k, 0);
        t.dirmin = t.dirmax = 260;
        t.alphastart = t.alphamiddle = t.alphaend = 0.4;
        // Rain moves 7 per step at 260° for 0.2 × height steps, so it covers about 1.4 room
        // heights.
        const int32_t life = Life(0.2 * height, k);
        t.lifemin = t.lifemax = life;
    }
    const int32_t count = snow ? BySize(size, 1, 3, 7) : BySize(size, 2, 5, 9);
    for (int32_t i = 0; i < count; ++i) {
        // Particles spread over 1.2 room widths; snow is shifted 60 to the left to allow for its
        // sideways drift.
        const double x = 1.2 * width * RandomReal() - (snow ? 60 : 0);
        // Starts above the top edge, from -30 to -11.
        const double y = double(RandomBelow(20)) - 30;
        Particle_Create(ps, x, y, id, 1, colour);
    }
}

} // namespace

double Effect_SpeedFactor(int32_t roomSpeed, int32_t fps) {
    // A value of 0 from a missing room or loop also gives 1.
    if (roomSpeed <= 30 || fps <= 30) return 1;
    // If the game keeps up with its room speed, k follows the room speed (60 and 58 fps give 0.5).
    // Otherwise it follows the measured rate (60 and 40 give 0.75).
    if (double(roomSpeed) / fps < 1.2) return 30.0 / roomSpeed;
    return 30.0 / fps;
}

void Effect_Create(bool above, int32_t kind, double x, double y, int32_t size, int32_t colour) {
    if (kind < 0 || kind >= kEffectCount) return;
    RParticleSystem& ps = System(above);
    MakeTypes();
    const CRoom* room = World().Current();
    const MainLoop* loop = CurrentLoop();
    const double k = Effect_SpeedFactor(room ? room->r_speed : 0, loop ? loop->Fps() : 0);
    switch (kind) {
    case 0:
        return Explosion(ps, x, y, size, colour, k);
    case 1:
    case 2:
        return Ring(ps, kind, x, y, size, colour, k);
    case 3:
        return Firework(ps, x, y, size, colour, k);
    case 4:
    case 5:
        return Smoke(ps, kind == 5, x, y, size, colour, k);
    case 6:
    case 7:
    case 8:
        return Star(ps, kind, x, y, size, colour, k);
    case 9:
        return Cloud(ps, x, y, size, colour, k);
    default:
        // Kind 11 is snow. Any other kind reaching here is rain.
        return Weather(ps, kind == 11, size, colour, k);
    }
}

void Effect_Clear() {
    // Only live particles go; the systems and types remain. An id that is -1 or destroyed gives
    // null and is skipped.
    for (const int32_t id : {State().below, State().above})
        if (RParticleSystem* ps = ParticleSystem_Get(id)) ps->particles.clear();
}

void Effect_Reset() {
    // Forgets the ids and types_made without destroying anything, so the next effect creates new
    // systems and types.
    State() = EffectState{};
}

int32_t Effect_System(bool above) {
    // Returns -1 until the first effect on that side.
    return above ? State().above : State().below;
}

} // namespace kestrin
