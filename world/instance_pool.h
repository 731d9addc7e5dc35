#pragma once
// Storage for instances. Rooms make and free them by the thousand (a room starting, a saved
// game loaded and the room it replaces freed), and the general heap spends more on a block of
// an instance's size, which it sorts and merges on every free, than on everything else an
// instance needs. The pool hands out slots of one size from chunks and takes them back onto
// the chunk's free list; a chunk whose slots are all free goes back to the heap, except one
// kept as a spare, so a room that empties and fills again does not return and fetch it anew.
//
// Each block remembers where it came from, so the plain path (the general heap) can be
// switched on and off while instances live: tests compare the two, and sanitizer builds use
// the plain path so that they still see every use of a freed instance. Single-threaded, as
// the world is.

#include <cstddef>
#include <cstdint>

namespace kestrin {

class InstancePool {
public:
    // Slots of `payload` bytes; larger requests take the plain path.
    explicit InstancePool(size_t payload);
    ~InstancePool();
    InstancePool(const InstancePool&) = delete;
    InstancePool& operator=(const InstancePool&) = delete;

    void* Allocate(size_t size);
    // Any block Allocate returned, from either path.
    static void Free(void* block) noexcept;

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    struct Counts {
        size_t live = 0;   // slots in use
        size_t chunks = 0; // chunks held, the spare included
    };
    Counts Count() const;

    static constexpr size_t kSlotsPerChunk = 128;

private:
    struct Chunk;
    struct Header;

    void* Take(Chunk& chunk);
    void Give(Chunk& chunk, Header* slot) noexcept;
    Chunk* NewChunk();
    void Link(Chunk& chunk) noexcept;
    void Unlink(Chunk& chunk) noexcept;

    size_t stride_;
    size_t payload_;
    bool enabled_;
    Chunk* partial_ = nullptr; // chunks with a free slot, most recently freed into first
    Chunk* spare_ = nullptr;   // an empty chunk kept back
    size_t live_ = 0;
    size_t chunks_ = 0;
};

} // namespace kestrin
