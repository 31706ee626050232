/*
 * Checks the global memory functions through their return values and last errors, from plain
 * allocation to use by several threads. Fixed memory is its own pointer, while movable memory is
 * reached through a handle whose locks are counted, and most expectations follow from that
 * difference. Some tests set the last error beforehand, so that a value left over from an earlier
 * call cannot pass for the expected one. Injected failures are cleared before the real calls that
 * follow them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

TEST(GlobalMemory, FixedMemoryIsItsOwnPointerMovableMemoryHasAHandleAndCountsLocks) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_TRUE(GlobalUnlock(fixed));
    EXPECT_TRUE(GlobalUnlock(fixed));  // fixed memory counts no locks
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(movable, nullptr);
    void* first = GlobalLock(movable);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, movable);
    std::memcpy(first, "kept", 5);
    // The block now holds two locks. The first unlock returns nonzero with one left, the second
    // returns FALSE with ERROR_SUCCESS, and a third returns FALSE with ERROR_NOT_LOCKED, so only
    // the last error tells the final unlock from one too many.
    EXPECT_EQ(GlobalLock(movable), first);
    EXPECT_NE(GlobalUnlock(movable), FALSE);  // still locked once
    // A nonzero error set here proves that the final unlock itself writes ERROR_SUCCESS.
    SetLastError(ERROR_INVALID_FLAGS);
    EXPECT_EQ(GlobalUnlock(movable), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GlobalUnlock(movable), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(movable)), "kept");
    EXPECT_EQ(GlobalSize(movable), 16u);
    EXPECT_EQ(GlobalFree(movable), nullptr);  // freeing locked memory is allowed
}

TEST(GlobalMemory, ZeroInitAndZeroSizes) {
    // GHND gives movable and GPTR fixed memory, both zeroed; GlobalLock yields the bytes for
    // either kind.
    for (const UINT flags : {GHND, GPTR}) {
        HGLOBAL memory = GlobalAlloc(flags, 4096);
        const auto* bytes = static_cast<const unsigned char*>(GlobalLock(memory));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4096),
                  std::vector<unsigned char>(4096));
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
    // Zero bytes of movable memory still give a handle, but one with nothing to lock, whereas
    // fixed memory of size zero gives a non-null pointer.
    HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(discarded, nullptr);
    EXPECT_EQ(GlobalLock(discarded), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DISCARDED);
    EXPECT_EQ(GlobalSize(discarded), 0u);
    EXPECT_EQ(GlobalFree(discarded), nullptr);
    HGLOBAL empty_fixed = GlobalAlloc(GMEM_FIXED, 0);
    EXPECT_NE(empty_fixed, nullptr);
    EXPECT_EQ(GlobalFree(empty_fixed), nullptr);
}

TEST(GlobalMemory, HandlesThatNameNoMemoryFail) {
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(freed);
    // Allocated after the free above, so the test also needs the old handle value not to come back
    // at once for the new block.
    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 8);
    void* pointer = GlobalLock(movable);  // a pointer is not the handle of movable memory
    int local = 0;
    for (HGLOBAL bad : {freed, static_cast<HGLOBAL>(pointer), static_cast<HGLOBAL>(&local)}) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GlobalSize(bad), 0u);
        // GlobalFree returns the handle itself on failure and null on success, which is why
        // freeing null below also counts as success.
        EXPECT_EQ(GlobalFree(bad), bad);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    GlobalFree(movable);
}

TEST(GlobalMemory, UnknownFlagsAndRefusalsFail) {
    EXPECT_EQ(GlobalAlloc(0x0080u /* GMEM_MODIFY, for reallocation only */, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    NarrixTest::FailCall("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    NarrixTest::ClearFailures();
    // The refusal of GlobalLock needs a real block to act on, and the block must still be freeable
    // afterwards.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 8);
    NarrixTest::FailCall("GlobalLock", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalLock(memory), nullptr);
    NarrixTest::ClearFailures();
    EXPECT_EQ(GlobalFree(memory), nullptr);
}

TEST(GlobalMemory, ThreadsAllocateLockAndFreeAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                // Odd rounds take movable and even rounds fixed memory. Each thread writes its own
                // number into the last of the 32 bytes, so a block given to two threads at once
                // could show up as a wrong value.
                HGLOBAL memory = GlobalAlloc(i % 2 ? GMEM_MOVEABLE : GMEM_FIXED, 32);
                auto* bytes = static_cast<unsigned char*>(GlobalLock(memory));
                bytes[31] = static_cast<unsigned char>(t);
                EXPECT_EQ(bytes[31], t);
                GlobalUnlock(memory);
                EXPECT_EQ(GlobalFree(memory), nullptr);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
