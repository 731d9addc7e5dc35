#include "base/memory_reserve.h"

#include <array>

#include <sys/mman.h>

namespace kestrin {
namespace {

// In pieces, so that what a driver keeps from its first draw (its threads, its buffers) costs
// part of the headroom rather than all further drawing.
constexpr size_t kPieces = 12;
constexpr size_t kPieceBytes = kMemoryReserveBytes / kPieces;
// Drawing needs at least this many pieces' room.
constexpr size_t kPiecesToDraw = 4;

std::array<void*, kPieces> pieces{};
int headroom_depth = 0;

size_t HeldPieces() {
    size_t held = 0;
    for (void* piece : pieces) held += piece != nullptr;
    return held;
}

void ReleaseMemoryReserve() {
    for (void*& piece : pieces) {
        if (piece) munmap(piece, kPieceBytes);
        piece = nullptr;
    }
}

} // namespace

bool HoldMemoryReserve() {
#ifdef __EMSCRIPTEN__
    // WebAssembly memory has no address space to hold back: mmap there allocates and clears
    // every byte, so holding the reserve would cost two 96 MiB clears a frame. A browser that
    // cannot grow the memory fails the allocation, which is reported as on the desktop.
    return true;
#endif
    for (void*& piece : pieces) {
        if (piece) continue;
        void* block = mmap(nullptr, kPieceBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED) return false;
        piece = block;
    }
    return true;
}

bool EnterMemoryHeadroom() {
#ifdef __EMSCRIPTEN__
    ++headroom_depth;
    return true;
#endif
    if (headroom_depth == 0) {
        HoldMemoryReserve();
        if (HeldPieces() < kPiecesToDraw) return false;
        ReleaseMemoryReserve();
    }
    ++headroom_depth;
    return true;
}

void LeaveMemoryHeadroom() {
    if (--headroom_depth == 0) HoldMemoryReserve();
}

} // namespace kestrin
