#include "world/instance_pool.h"

#include <new>

namespace kestrin {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolByDefault = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolByDefault = false;
#else
constexpr bool kPoolByDefault = true;
#endif
#else
constexpr bool kPoolByDefault = true;
#endif

constexpr size_t kAlign = alignof(std::max_align_t);

constexpr size_t RoundUp(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

} // namespace

// Before every block: its chunk (null for a block of the plain path) and, while the slot is
// free, the next free slot of the chunk.
struct alignas(kAlign) InstancePool::Header {
    Chunk* chunk;
    Header* next_free;
};

struct alignas(kAlign) InstancePool::Chunk {
    InstancePool* pool;
    Chunk* prev;
    Chunk* next;
    Header* free;     // slots given back
    size_t untouched; // slots from here on were never handed out
    size_t live;
    bool linked; // in the pool's partial list

    std::byte* Slots() { return reinterpret_cast<std::byte*>(this) + RoundUp(sizeof(Chunk)); }
};

InstancePool::InstancePool(size_t payload)
    : stride_(sizeof(Header) + RoundUp(payload)), payload_(payload), enabled_(kPoolByDefault) {}

InstancePool::~InstancePool() {
    // Instances outlive nothing at exit but the process; chunks still holding some stay.
    if (spare_) ::operator delete(spare_);
}

void* InstancePool::Allocate(size_t size) {
    if (!enabled_ || size > payload_) {
        auto* header = static_cast<Header*>(::operator new(sizeof(Header) + size));
        header->chunk = nullptr;
        header->next_free = nullptr;
        return header + 1;
    }
    Chunk* chunk = partial_;
    if (!chunk) {
        chunk = spare_ ? spare_ : NewChunk();
        spare_ = nullptr;
        Link(*chunk);
    }
    return Take(*chunk);
}

void InstancePool::Free(void* block) noexcept {
    if (!block) return;
    Header* header = static_cast<Header*>(block) - 1;
    if (!header->chunk) {
        ::operator delete(header);
        return;
    }
    Chunk& chunk = *header->chunk;
    chunk.pool->Give(chunk, header);
}

InstancePool::Chunk* InstancePool::NewChunk() {
    void* memory = ::operator new(RoundUp(sizeof(Chunk)) + kSlotsPerChunk * stride_);
    Chunk* chunk = new (memory) Chunk{this, nullptr, nullptr, nullptr, 0, 0, false};
    ++chunks_;
    return chunk;
}

void* InstancePool::Take(Chunk& chunk) {
    Header* slot = chunk.free;
    if (slot) {
        chunk.free = slot->next_free;
    } else {
        slot = reinterpret_cast<Header*>(chunk.Slots() + chunk.untouched * stride_);
        ++chunk.untouched;
        slot->chunk = &chunk;
    }
    slot->next_free = nullptr;
    ++chunk.live;
    ++live_;
    if (!chunk.free && chunk.untouched == kSlotsPerChunk) Unlink(chunk);
    return slot + 1;
}

void InstancePool::Give(Chunk& chunk, Header* slot) noexcept {
    slot->next_free = chunk.free;
    chunk.free = slot;
    --chunk.live;
    --live_;
    if (chunk.live > 0) {
        // Most recently freed into first: a room freed and filled again reuses the chunks
        // that are still in the cache.
        if (chunk.linked) Unlink(chunk);
        Link(chunk);
        return;
    }
    if (chunk.linked) Unlink(chunk);
    if (!spare_) {
        // Kept whole, its slots to be handed out in order again.
        chunk.free = nullptr;
        chunk.untouched = 0;
        spare_ = &chunk;
        return;
    }
    --chunks_;
    ::operator delete(&chunk);
}

void InstancePool::Link(Chunk& chunk) noexcept {
    chunk.prev = nullptr;
    chunk.next = partial_;
    if (partial_) partial_->prev = &chunk;
    partial_ = &chunk;
    chunk.linked = true;
}

void InstancePool::Unlink(Chunk& chunk) noexcept {
    if (chunk.prev)
        chunk.prev->next = chunk.next;
    else
        partial_ = chunk.next;
    if (chunk.next) chunk.next->prev = chunk.prev;
    chunk.prev = chunk.next = nullptr;
    chunk.linked = false;
}

InstancePool::Counts InstancePool::Count() const {
    return {live_, chunks_};
}

} // namespace kestrin
