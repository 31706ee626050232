// DragQueryFileW over the file drops of the clipboard and of a program's own memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

// Every test starts with a fresh desktop and an empty clipboard, without injected faults, and must
// leave a desktop that settles.
class FileDrops : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::ResetClipboard();
        NarrixTest::ClearLayerFaults();
    }
    void TearDown() override { EXPECT_TRUE(NarrixTest::Settle()); }
};

TEST_F(FileDrops, AFileDropGivesItsPathsOneByOne) {
    ASSERT_TRUE(NarrixTest::PutClipboardData(
        {{CF_HDROP, NarrixTest::FileDrop({u"C:\\a.txt", u"C:\\Folder\\b.doc"})}}));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard must be open for this call, and it keeps ownership of the drop, so the test
    // does not free it.
    const HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    ASSERT_NE(drop, nullptr);
    // The index 0xFFFFFFFF asks for the number of paths instead of a path.
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // Without a buffer the result is the length needed, excluding the terminator: 15 for the
    // second path.
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 15u);
    WCHAR path[8];
    // A buffer of 8 takes seven characters and the terminator, and the result is the number
    // copied, not the full length of 15.
    EXPECT_EQ(DragQueryFileW(drop, 1, path, 8), 7u);  // cut to fit
    EXPECT_EQ(std::u16string(path), u"C:\\Fold");
    WCHAR whole[64];
    EXPECT_EQ(DragQueryFileW(drop, 0, whole, 64), 8u);
    EXPECT_EQ(std::u16string(whole), u"C:\\a.txt");
    // Index 2 is one past the last path and gives 0.
    EXPECT_EQ(DragQueryFileW(drop, 2, whole, 64), 0u);
    ASSERT_TRUE(CloseClipboard());
}

// Read path by path, as a program reads it, a drop is read whole once per contents; each call
// still answers for what the memory holds at that moment.
TEST_F(FileDrops, AFileDropIsReadWholeOncePerContents) {
    const std::vector<std::u16string> paths = {u"C:\\a.txt", u"C:\\b\\c.doc", u"D:\\d"};
    ASSERT_TRUE(NarrixTest::PutClipboardData({{CF_HDROP, NarrixTest::FileDrop(paths)}}));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    // The counter may already have moved, so only the difference counts.
    const uint64_t before = NarrixTest::DropReadings();
    ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), paths.size());
    for (UINT i = 0; i < paths.size(); ++i) {
        WCHAR path[64];
        EXPECT_EQ(DragQueryFileW(drop, i, nullptr, 0), paths[i].size());
        EXPECT_EQ(DragQueryFileW(drop, i, path, 64), paths[i].size());
        EXPECT_EQ(std::u16string(path), paths[i]);
    }
    // The count query and two calls for each of the three paths make seven calls, but the memory
    // was parsed once.
    EXPECT_EQ(NarrixTest::DropReadings() - before, 1u);
    ASSERT_TRUE(CloseClipboard());

    // The program that owns a drop may rewrite it between calls.
    struct Case {
        const char* what;
        UINT flags;
        bool stays_locked;  // written under one lock, across the calls
    };
    // Only the first case unlocks and locks the memory around the rewrite. In the other two no
    // lock count changes between the queries, so a new lock cannot be what reveals the new
    // contents.
    const Case cases[] = {
        {"movable memory, unlocked between the calls", GMEM_MOVEABLE, false},
        {"movable memory, locked across the calls", GMEM_MOVEABLE, true},
        {"fixed memory", GMEM_FIXED, false},
    };
    const std::vector<uint8_t> first = NarrixTest::FileDrop({u"C:\\first", u"C:\\second"});
    // Shorter than the first drop, so it fits into the block allocated for that one.
    const std::vector<uint8_t> then = NarrixTest::FileDrop({u"C:\\other"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HGLOBAL memory = GlobalAlloc(c.flags, first.size());
        auto* bytes = static_cast<uint8_t*>(GlobalLock(memory));
        std::memcpy(bytes, first.data(), first.size());
        if (!c.stays_locked) GlobalUnlock(memory);
        const auto owned = static_cast<HDROP>(memory);
        WCHAR path[64];
        EXPECT_EQ(DragQueryFileW(owned, 0xFFFFFFFFu, nullptr, 0), 2u);
        // Makes sure the first contents have been read before they are replaced.
        EXPECT_EQ(DragQueryFileW(owned, 1, path, 64), 9u);
        if (!c.stays_locked) bytes = static_cast<uint8_t*>(GlobalLock(memory));
        std::memcpy(bytes, then.data(), then.size());
        if (!c.stays_locked) GlobalUnlock(memory);
        EXPECT_EQ(DragQueryFileW(owned, 0xFFFFFFFFu, nullptr, 0), 1u);
        EXPECT_EQ(DragQueryFileW(owned, 0, path, 64), 8u);
        EXPECT_EQ(std::u16string(path), u"C:\\other");
        // Index 1 existed in the first drop, so an answer of 9 here would come from the old
        // contents.
        EXPECT_EQ(DragQueryFileW(owned, 1, path, 64), 0u);
        // In the case that stays locked, the block is freed with its lock still held, which is
        // allowed.
        EXPECT_EQ(GlobalFree(memory), nullptr);
    }
}

}  // namespace
