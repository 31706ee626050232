// Replaces every form of the global operator new and delete with malloc-based ones that keep
// count of the usable size of the blocks they hold.
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Sum of malloc_usable_size over the blocks now held. It is constant-initialized, so allocations
// made by other files' static constructors are counted too.
std::atomic<std::size_t> Live{0};
std::atomic<std::size_t> Peak{0};

// Takes a block straight from malloc or posix_memalign, adds it to Live and raises Peak if needed.
// Null means the allocation failed and becomes bad_alloc, which the nothrow forms catch.
void* Counted(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the size is added again: with 100 bytes
    // live, a block of 24 gives 124.
    const std::size_t live = Live.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    std::size_t peak = Peak.load();
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has recorded one at least as high.
    while (live > peak && !Peak.compare_exchange_weak(peak, live)) {
    }
    return block;
}

// malloc(0) may return null, which Counted would take for a failure.
void* Allocate(std::size_t size) { return Counted(std::malloc(size == 0 ? 1 : size)); }

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign rejects alignments smaller than a pointer: with 8-byte pointers, 4 becomes 8.
    if (align < sizeof(void*)) align = sizeof(void*);
    void* block = nullptr;
    if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) block = nullptr;
    return Counted(block);
}

void Release(void* block) noexcept {
    if (block == nullptr) return;
    // The size must be read before the free, and by the same call that Counted used, so that both
    // amounts match.
    Live.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

}  // namespace

std::size_t LiveHeapBytes() { return Live.load(); }
std::size_t PeakHeapBytes() { return Peak.load(); }
// Restarts from what is still held, not from zero.
void ResetPeakHeapBytes() { Peak.store(Live.load()); }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
// The size passed in is ignored, as Release asks the allocator.
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
// Memory from posix_memalign is also returned with free, so alignment needs no separate path.
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}
