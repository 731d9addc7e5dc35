#pragma once
// Headroom for the moment the game has used up its memory. Graphics drivers do not survive a
// failed allocation (they crash inside a draw), so a block of address space is held back
// while the game runs and set free only for the duration of work that calls into them: the
// game's own allocations fail first, and the frame is still drawn and the error still shown.
// When the block cannot be held again (the game took the room), such work is skipped until
// memory is free again.
//
// The block is reserved address space without access (no resident memory); it counts against
// an address-space limit (ulimit -v), which is where a failed allocation is reported to a
// process at all.

#include <cstddef>

namespace kestrin {

inline constexpr size_t kMemoryReserveBytes = size_t{96} << 20;

// Holds the whole block; true when it is held (already, or now). Cheap when already held.
bool HoldMemoryReserve();


// Runs `work` with the block's room free, when enough of the block could be held first: false
// (and `work` not run) when there is no headroom. The block is held again afterwards, as much
// of it as can be.
// Nested calls run inside the outer one's headroom.
bool EnterMemoryHeadroom();
void LeaveMemoryHeadroom();

template <class Work> bool WithMemoryHeadroom(Work&& work) {
    if (!EnterMemoryHeadroom()) return false;
    struct Leave {
        ~Leave() { LeaveMemoryHeadroom(); }
    } leave;
    work();
    return true;
}

} // namespace kestrin
