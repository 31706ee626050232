// GlobalAlloc and its family, with memory that the clipboard can own.
#include "GlobalMemory.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../machinery/Hooks.h"
#include "Kernel32.h"

namespace {

// Keeps a table of memory blocks by handle and answers the global memory calls from it under one
// lock. Allocate adds an entry, Find turns a handle into its block or sets the last error, and
// Release removes the entry with its bytes. When the clipboard takes a block, the table also keeps
// a copy of the bytes; later unlocks, and the clipboard's own free, compare against that copy to
// notice writes. Handles the clipboard freed go into a small ring, so that using one again is
// reported as a fault. Stamps from a single counter tell readers whether contents have changed.
constexpr UINT kValidFlags = GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT |
                             GMEM_DISCARDABLE | GMEM_NOT_BANKED | GMEM_SHARE | GMEM_NOTIFY;

// Has no destructor that frees bytes: the table entry owns them, and Release must free them before
// it erases the entry.
struct Block {
    bool movable = false;
    SIZE_T size = 0;
    BYTE* bytes = nullptr;  // malloc'ed, at least 8-aligned; null for discarded movable memory
    unsigned locks = 0;
    uint64_t stamp = 0;             // names the contents; renewed whenever they may change
    bool clipboard = false;         // owned by the clipboard
    std::vector<BYTE> handed_over;  // the bytes when the clipboard took them
};

// How many of the handles the clipboard freed last are remembered, to name the fault when one
// is used again.
constexpr std::size_t kRememberedFrees = 64;

struct Heap {
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> blocks;  // by handle
    // Handles of movable memory are 4 modulo 8, so they never equal a pointer, and are never
    // reused: a freed handle names no memory ever after, without a record of it.
    uintptr_t next_handle = 0x100004;
    // Starts at 1 because ReadMemory passes 0 for contents that can change unseen.
    uint64_t next_stamp = 1;
    // A slot holding 0 is unused.
    std::array<uintptr_t, kRememberedFrees> freed_by_clipboard{};  // the latest, round robin
    std::size_t next_freed = 0;
};

Heap& TheHeap() {
    static Heap* heap = new Heap();  // outlives every thread that may still use it
    return *heap;
}

uintptr_t Key(HGLOBAL memory) { return reinterpret_cast<uintptr_t>(memory); }

// Null is ruled out first, since it would match the unused slots of the ring.
bool FreedByClipboard(const Heap& heap, HGLOBAL memory) {
    return memory != nullptr &&
           std::find(heap.freed_by_clipboard.begin(), heap.freed_by_clipboard.end(), Key(memory)) !=
               heap.freed_by_clipboard.end();
}

// Under the lock: the block, or null with the last error set (and a fault reported when the
// clipboard freed it already).
Block* Find(Heap& heap, HGLOBAL memory, const char* call) {
    const auto found = heap.blocks.find(Key(memory));
    // The pointer stays good when other blocks are added, but only while the lock is held: another
    // thread could free the block afterwards.
    if (found != heap.blocks.end()) return &found->second;
    if (FreedByClipboard(heap, memory)) {
        NarrixLayer::Fault((std::string(call) + " of memory the clipboard has freed").c_str());
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Meant for blocks the clipboard owns, whose copy is as long as the block. The size test comes
// first because a block of 0 bytes has null bytes, which memcmp must not get.
bool ChangedSinceHandedOver(const Block& block) {
    return block.size != 0 &&
           std::memcmp(block.bytes, block.handed_over.data(), block.handed_over.size()) != 0;
}

// Call under the lock. Null means that the allocation failed, with the last error set and no entry
// added.
HGLOBAL Allocate(Heap& heap, UINT flags, SIZE_T bytes) {
    Block block;
    block.movable = (flags & GMEM_MOVEABLE) != 0;
    block.size = bytes;
    block.stamp = heap.next_stamp++;
    // Movable memory of 0 bytes keeps null bytes, which marks it as discarded. Fixed memory of 0
    // bytes still gets one byte, because its pointer has to serve as the handle; the recorded size
    // stays 0.
    if (bytes != 0 || !block.movable) {
        block.bytes = static_cast<BYTE*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                                                 : std::malloc(bytes ? bytes : 1));
        if (block.bytes == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    uintptr_t handle = reinterpret_cast<uintptr_t>(block.bytes);
    if (block.movable) {
        handle = heap.next_handle;
        // Steps of 8 keep the remainder at 4: 0x100004 is followed by 0x10000C. Fixed memory is
        // 8-aligned, so the two kinds cannot collide as keys.
        heap.next_handle += 8;
    }
    heap.blocks.emplace(handle, std::move(block));
    return reinterpret_cast<HGLOBAL>(handle);
}

// The handle must be in the table: the result of the lookup is used unchecked, so callers look it
// up first under the same lock.
void Release(Heap& heap, uintptr_t handle) {
    const auto found = heap.blocks.find(handle);
    std::free(found->second.bytes);
    heap.blocks.erase(found);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (NarrixLayer::Refused("GlobalAlloc")) return nullptr;
    // GHND, 0x0042, passes; a single unknown bit such as 0x0001 rejects the call. Of the accepted
    // flags, only GMEM_MOVEABLE and GMEM_ZEROINIT have an effect in Allocate.
    if ((flags & ~kValidFlags) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    return Allocate(heap, flags, bytes);
}

LPVOID GlobalLock(HGLOBAL memory) {
    if (NarrixLayer::Refused("GlobalLock")) return nullptr;
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    Block* block = Find(heap, memory, "GlobalLock");
    if (block == nullptr) return nullptr;
    if (!block->movable) return block->bytes;
    if (block->bytes == nullptr) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    ++block->locks;
    block->stamp = heap.next_stamp++;  // the program may write until it unlocks
    return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    Block* block = Find(heap, memory, "GlobalUnlock");
    if (block == nullptr) return FALSE;
    if (!block->movable) return TRUE;
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // The lock is given back before the check for writes, so it is gone even when the call then
    // fails with ERROR_ACCESS_DENIED.
    --block->locks;
    if (block->clipboard && ChangedSinceHandedOver(*block)) {
        NarrixLayer::Fault("GlobalUnlock: the program wrote to memory the clipboard owns");
        // Restoring the copy keeps ReadMemory, which reads the live bytes, in agreement with
        // ClipboardMemoryBytes, which returns the copy.
        std::memcpy(block->bytes, block->handed_over.data(), block->size);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (block->locks != 0) return TRUE;
    // FALSE also reports failure, so the last error must be cleared to tell the two apart. With
    // two locks, the first unlock returns TRUE and the second gets here.
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const Block* block = Find(heap, memory, "GlobalSize");
    return block != nullptr ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (memory == nullptr) return nullptr;
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const Block* block = Find(heap, memory, "GlobalFree");
    if (block == nullptr) return memory;
    if (block->clipboard) {
        NarrixLayer::Fault("GlobalFree of memory the clipboard owns");
        SetLastError(ERROR_ACCESS_DENIED);
        return memory;
    }
    // This free is not entered in the ring, so a second GlobalFree of the handle fails with
    // ERROR_INVALID_HANDLE but reports no fault.
    Release(heap, Key(memory));
    return nullptr;
}

namespace NarrixLayer {

// Returns the error instead of setting it, which is why it searches the table itself rather than
// through Find.
DWORD GiveMemoryToClipboard(HGLOBAL memory) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const auto found = heap.blocks.find(Key(memory));
    if (found == heap.blocks.end()) {
        if (FreedByClipboard(heap, memory)) {
            Fault("SetClipboardData with memory the clipboard has freed");
        }
        return ERROR_INVALID_HANDLE;
    }
    Block& block = found->second;
    if (block.clipboard) {
        Fault("SetClipboardData with memory the clipboard owns already");
        return ERROR_INVALID_HANDLE;
    }
    if (!block.movable) {
        Fault("SetClipboardData with memory not allocated GMEM_MOVEABLE");
        return ERROR_INVALID_PARAMETER;
    }
    block.clipboard = true;
    // A lock the program still holds is left counted; what it writes through that pointer from now
    // on differs from this copy and shows at the unlock.
    block.handed_over.assign(block.bytes, block.bytes + block.size);
    return ERROR_SUCCESS;
}

void FreeClipboardMemory(HGLOBAL memory) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const auto found = heap.blocks.find(Key(memory));
    if (found == heap.blocks.end()) return;
    // Has to come before Release, which frees the bytes being compared.
    if (ChangedSinceHandedOver(found->second)) {
        Fault("memory the clipboard owns was written after it was handed over");
    }
    Release(heap, Key(memory));
    heap.freed_by_clipboard[heap.next_freed] = Key(memory);
    // After slot 63 the index returns to 0, and the oldest remembered handle is overwritten.
    heap.next_freed = (heap.next_freed + 1) % kRememberedFrees;
}

HGLOBAL NewClipboardMemory(const std::vector<BYTE>& bytes) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    HGLOBAL memory = Allocate(heap, GMEM_MOVEABLE, bytes.size());
    if (memory == nullptr) return nullptr;
    Block& block = heap.blocks[Key(memory)];
    // Allocate leaves null bytes for an empty vector, so there is nothing to copy into.
    if (!bytes.empty()) std::memcpy(block.bytes, bytes.data(), bytes.size());
    block.clipboard = true;
    block.handed_over = bytes;
    return memory;
}

// Gives the copy, not the live bytes, so a write under a lock never shows here. Memory the
// clipboard does not own gives an empty vector, as does an unknown handle.
std::vector<BYTE> ClipboardMemoryBytes(HGLOBAL memory) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const auto found = heap.blocks.find(Key(memory));
    return found != heap.blocks.end() ? found->second.handed_over : std::vector<BYTE>();
}

bool ReadMemory(HGLOBAL memory, const char* call, const MemoryReader& read) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const Block* block = Find(heap, memory, call);
    if (block == nullptr) return false;
    const bool steady = block->movable && block->locks == 0;
    // Runs under the lock so that no other thread can free the bytes meanwhile. The mutex is not
    // recursive, so a reader that called GlobalLock, for instance, would block on it.
    read(block->bytes, block->bytes != nullptr ? block->size : 0, steady ? block->stamp : 0);
    return true;
}

std::size_t HeapRecords() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    // Three live blocks and two remembered handles make 5; the remembered part never exceeds 64.
    return heap.blocks.size() + static_cast<std::size_t>(std::count_if(
                                    heap.freed_by_clipboard.begin(), heap.freed_by_clipboard.end(),
                                    [](uintptr_t handle) { return handle != 0; }));
}

// An unknown handle counts as not locked and leaves the last error alone.
bool IsMemoryLocked(HGLOBAL memory) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.lock);
    const auto found = heap.blocks.find(Key(memory));
    return found != heap.blocks.end() && found->second.locks != 0;
}

}  // namespace NarrixLayer
