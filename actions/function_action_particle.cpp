// The particle actions: one action particle system with 16 type slots and 16 emitter slots,
// all made on first use; and the six names kept for old games that do nothing.

#include <cstdint>

#include "actions/action_messages.h"
#include "actions/action_support.h"
#include "actions/function_action.h"
#include "script/run_error.h"

namespace kestrin {

namespace {

using namespace action;

// Calls without self or other, and reads a real result of 0.5 or more as true.
bool Exists(BuiltinRef& routine, std::initializer_list<RValue> args) {
    return CallReal(routine, nullptr, nullptr, args) >= 0.5;
}

// The action system as it stands: -1 when there is none (also after the particle module
// itself was reset, which leaves the slots naming nothing).
int32_t System() {
    // If the stored system has vanished, the whole record is reset. Type and emitter numbers in
    // the slots would otherwise name handles that no longer mean this system's objects.
    ActionParticles& p = Particles();
    if (p.system >= 0 && !Exists(fn::part_system_exists, {R(p.system)})) p = ActionParticles();
    return p.system;
}
int32_t EnsureSystem() {
    // The result may still be negative, and every caller checks for that.
    if (System() < 0)
        Particles().system = static_cast<int32_t>(CallReal(fn::part_system_create, nullptr, nullptr, {}, -1));
    return Particles().system;
}

bool SlotIndex(int32_t slot) {
    // Valid slots run from 0 to kActionParticleSlots - 1.
    return slot >= 0 && slot < kActionParticleSlots;
}
// The type of a slot, or -1 when the slot is empty or out of range.
int32_t SlotType(int32_t slot) {
    if (!SlotIndex(slot)) return -1;
    // A reference, so a stale handle is cleared in the stored slot itself and not only in the
    // returned value.
    int32_t& type = Particles().types[static_cast<size_t>(slot)];
    if (type >= 0 && !Exists(fn::part_type_exists, {R(type)})) type = -1;
    return type;
}
int32_t SlotEmitter(int32_t slot) {
    // An emitter belongs to a system, so without a live system every emitter slot reads as empty.
    if (!SlotIndex(slot) || System() < 0) return -1;
    int32_t& emitter = Particles().emitters[static_cast<size_t>(slot)];
    if (emitter >= 0 && !Exists(fn::part_emitter_exists, {R(Particles().system), R(emitter)})) emitter = -1;
    return emitter;
}

// A type action's slot, filled with a new type when empty; -1 for a slot out of range.
int32_t TypeFor(Args a) {
    const int32_t slot = I(a, 0);
    if (!SlotIndex(slot)) return -1;
    // The system is ensured first because a later System() call that finds it gone resets every
    // slot. Run in that order, a type made here could be dropped from its slot right after being
    // created.
    EnsureSystem();
    if (SlotType(slot) < 0)
        Particles().types[static_cast<size_t>(slot)] =
            static_cast<int32_t>(CallReal(fn::part_type_create, nullptr, nullptr, {}, -1));
    // This can still be -1 when part_type_create fails; callers then skip the type calls.
    return Particles().types[static_cast<size_t>(slot)];
}

void Part(BuiltinRef& routine, std::initializer_list<RValue> args) {
    // Particle routines are called without self or other, and their results are discarded.
    Call(routine, nullptr, nullptr, args);
}

ROUTINE(action_partsyst_create) {
    // An existing system is reused. Its slot emitters and types are destroyed, its particles
    // cleared and its depth set from a[0], then every slot is emptied.
    const int32_t ps = EnsureSystem();
    if (ps < 0) return;
    for (int32_t slot = 0; slot < kActionParticleSlots; ++slot) {
        if (const int32_t e = SlotEmitter(slot); e >= 0) Part(fn::part_emitter_destroy, {R(ps), R(e)});
        if (const int32_t t = SlotType(slot); t >= 0) Part(fn::part_type_destroy, {R(t)});
    }
    Part(fn::part_system_clear, {R(ps)});
    Part(fn::part_system_depth, {R(ps), a[0]});
    Particles().types.fill(-1);
    Particles().emitters.fill(-1);
}
ROUTINE(action_partsyst_destroy) {
    const int32_t ps = System();
    if (ps < 0) return;
    // Types are destroyed one by one, and emitters only by destroying the system. All slots then
    // reset through the fresh ActionParticles.
    for (int32_t slot = 0; slot < kActionParticleSlots; ++slot)
        if (const int32_t t = SlotType(slot); t >= 0) Part(fn::part_type_destroy, {R(t)});
    Part(fn::part_system_destroy, {R(ps)});
    Particles() = ActionParticles();
}
ROUTINE(action_partsyst_clear) {
    // Only the live particles go; types and emitters stay in their slots.
    if (const int32_t ps = System(); ps >= 0) Part(fn::part_particles_clear, {R(ps)});
}

ROUTINE(action_parttype_create_old) {
    const int32_t t = TypeFor(a);
    if (t < 0) return;
    // a[1] is the shape; a[2] and a[3] go to the size call, whose last two values are fixed at 0.
    Part(fn::part_type_shape, {R(t), a[1]});
    Part(fn::part_type_size, {R(t), a[2], a[3], R(0), R(0)});
    Part(fn::part_type_color2, {R(t), a[4], a[5]});
}
ROUTINE(action_parttype_create) {
    const int32_t t = TypeFor(a);
    if (t < 0) return;
    Part(fn::part_type_shape, {R(t), a[1]});
    // a[2] is the sprite. The values after it are fixed at 1, 0, 0, and the size takes a[3] to
    // a[5] with 0 last.
    Part(fn::part_type_sprite, {R(t), a[2], R(1), R(0), R(0)});
    Part(fn::part_type_size, {R(t), a[3], a[4], a[5], R(0)});
}
ROUTINE(action_parttype_color) {
    const int32_t t = TypeFor(a);
    if (t < 0) return;
    // A non-zero a[1] selects part_type_color2 and zero selects part_type_color_mix, both over
    // a[2] and a[3]. Alpha always runs from a[4] to a[5].
    if (I(a, 1) != 0)
        Part(fn::part_type_color2, {R(t), a[2], a[3]});
    else
        Part(fn::part_type_color_mix, {R(t), a[2], a[3]});
    Part(fn::part_type_alpha2, {R(t), a[4], a[5]});
}
ROUTINE(action_parttype_life) {
    const int32_t t = TypeFor(a);
    if (t >= 0) Part(fn::part_type_life, {R(t), a[1], a[2]});
}
ROUTINE(action_parttype_speed) {
    const int32_t t = TypeFor(a);
    if (t < 0) return;
    // a[5] is negated before it goes in as the speed's fourth value, so 0.1 given becomes -0.1.
    // Direction comes from a[3] and a[4].
    Part(fn::part_type_speed, {R(t), a[1], a[2], R(-D(a, 5)), R(0)});
    Part(fn::part_type_direction, {R(t), a[3], a[4], R(0), R(0)});
}
ROUTINE(action_parttype_gravity) {
    const int32_t t = TypeFor(a);
    if (t >= 0) Part(fn::part_type_gravity, {R(t), a[1], a[2]});
}
ROUTINE(action_parttype_secondary) {
    const int32_t t = TypeFor(a);
    if (t < 0) return;
    // a[1] and a[3] are slot numbers turned into types by SlotType. An empty slot sends -1, and no
    // type is created for it. The counts are a[2] and a[4].
    Part(fn::part_type_step, {R(t), a[2], R(SlotType(I(a, 1)))});
    Part(fn::part_type_death, {R(t), a[4], R(SlotType(I(a, 3)))});
}

ROUTINE(action_partemit_create) {
    const int32_t slot = I(a, 0);
    if (!SlotIndex(slot)) return;
    const int32_t ps = EnsureSystem();
    if (ps < 0) return;
    int32_t e = SlotEmitter(slot);
    if (e < 0) {
        // The emitter is made only when the slot is empty and the system exists; a live emitter is
        // reused with a new region.
        e = static_cast<int32_t>(CallReal(fn::part_emitter_create, nullptr, nullptr, {R(ps)}, -1));
        Particles().emitters[static_cast<size_t>(slot)] = e;
    }
    // The argument order is reshaped: a[2] to a[5] give the region, a[1] follows them, and 0 comes
    // last.
    if (e >= 0) Part(fn::part_emitter_region, {R(ps), R(e), a[2], a[3], a[4], a[5], a[1], R(0)});
}
ROUTINE(action_partemit_destroy) {
    const int32_t slot = I(a, 0);
    if (!SlotIndex(slot)) return;
    EnsureSystem();
    if (const int32_t e = SlotEmitter(slot); e >= 0)
        Part(fn::part_emitter_destroy, {R(Particles().system), R(e)});
    // The slot is emptied even when nothing was left to destroy.
    Particles().emitters[static_cast<size_t>(slot)] = -1;
}
void Emit(BuiltinRef& routine, Args a) {
    EnsureSystem();
    const int32_t e = SlotEmitter(I(a, 0));
    // A missing emitter is reported as a run error. A missing type is not checked, and it goes
    // through as -1.
    if (e < 0) return ReportRunError(msg::kActionEmitterMissing, false);
    // The type comes from slot a[1] and the count from a[2].
    Part(routine, {R(Particles().system), R(e), R(SlotType(I(a, 1))), a[2]});
}
ROUTINE(action_partemit_burst) {
    Emit(fn::part_emitter_burst, a);
}
ROUTINE(action_partemit_stream) {
    Emit(fn::part_emitter_stream, a);
}

// Kept so that old games load; each answers the real 0.
ROUTINE(action_nothing) {}

#undef ROUTINE

// The last six names map to action_nothing, which keeps their argument counts while doing nothing.
constexpr RFunctionSpec kFunctions[] = {
    {"action_partsyst_create", action_partsyst_create, 1},
    {"action_partsyst_destroy", action_partsyst_destroy, 0},
    {"action_partsyst_clear", action_partsyst_clear, 0},
    {"action_parttype_create_old", action_parttype_create_old, 6},
    {"action_parttype_create", action_parttype_create, 6},
    {"action_parttype_color", action_parttype_color, 6},
    {"action_parttype_life", action_parttype_life, 3},
    {"action_parttype_speed", action_parttype_speed, 6},
    {"action_parttype_gravity", action_parttype_gravity, 3},
    {"action_parttype_secondary", action_parttype_secondary, 5},
    {"action_partemit_create", action_partemit_create, 6},
    {"action_partemit_destroy", action_partemit_destroy, 1},
    {"action_partemit_burst", action_partemit_burst, 3},
    {"action_partemit_stream", action_partemit_stream, 3},
    {"action_draw_font", action_nothing, 1},
    {"action_draw_font_old", action_nothing, 6},
    {"action_fill_color", action_nothing, 1},
    {"action_highscore", action_nothing, 0},
    {"action_line_color", action_nothing, 1},
    {"action_path_old", action_nothing, 3},
};

} // namespace

std::span<const RFunctionSpec> ActionParticleFunctions() {
    return kFunctions;
}

} // namespace kestrin
