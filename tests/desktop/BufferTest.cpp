// The cut-paste buffer's two operations, on their own.
#include "ControllerSupport.h"

namespace {

using namespace ControllerTest;

// Checks how AppendText fills the fixed Buffer, with its length in Used, and how CopyClipboard
// puts that text on the clipboard. SetUp makes MainWindow a window of a separate program, which
// the tests expect to find as the clipboard's owner, and empties the buffer, since appends add to
// what is already there.
class CutPasteBuffer : public ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        MainWindow = owner_.Create(u"Owner", u"", WS_OVERLAPPED);
        EmptyBuffer();
    }
    void TearDown() override {
        MainWindow = nullptr;
        ControllerTestBase::TearDown();
    }
    NarrixTest::Program owner_{u"C:\\Programs\\owner.exe"};
};

TEST_F(CutPasteBuffer, AppendTextCutsTheTextToTheRoomLeft) {
    const std::u16string long_text(70000, u'z');
    AppendText(long_text.c_str());
    // Index 65535 holds the closing 0, so 65535 units of text fit.
    EXPECT_EQ(Used, 65535u);
    EXPECT_EQ(Buffer[65535], 0);
    AppendText(u"zebrafish");  // full: nothing changes
    EXPECT_EQ(Used, 65535u);
    EXPECT_EQ(Buffer[65534], u'z');
    EmptyBuffer();
    AppendText(u"zebra");
    AppendText(u"");
    AppendText(u"fish");
    EXPECT_EQ(std::u16string(Buffer), u"zebrafish");
    EXPECT_EQ(Used, 9u);
}

TEST_F(CutPasteBuffer, AppendTextNeverCutsThroughASurrogatePair) {
    const std::u16string pair = u"\U0001F41F";  // one character in two units
    struct Case {
        std::size_t room;
        std::size_t used_after;
    };
    // The two pairs are four units. Room 1 takes none, room 2 takes one pair, and room 3 takes one
    // pair and leaves a unit unused, since 65532 + 2 is 65534.
    for (const Case c : {Case{1, 65534}, Case{2, 65535}, Case{3, 65534}}) {
        SCOPED_TRACE(c.room);
        EmptyBuffer();
        AppendText(std::u16string(65535 - c.room, u'z').c_str());
        AppendText((pair + pair).c_str());
        EXPECT_EQ(Used, c.used_after);
        EXPECT_EQ(Buffer[Used], 0);
        EXPECT_FALSE(IS_HIGH_SURROGATE(Buffer[Used - 1]));
    }
}

TEST_F(CutPasteBuffer, CopyClipboardReplacesEveryFormatAndClearsTheImageMark) {
    // Starts with a file drop as well as text, so the check on formats shows the drop is gone and
    // not just the text replaced.
    ASSERT_TRUE(NarrixTest::PutClipboardData(
        {{CF_HDROP, NarrixTest::FileDrop({u"C:\\zebrafish"})}, {CF_UNICODETEXT, {'a', 0, 0, 0}}}));
    ImageOnClipboard = 1;
    EXPECT_TRUE(CopyClipboard());  // an empty buffer gives an empty text
    EXPECT_EQ(NarrixTest::ClipboardFormats(), std::vector<UINT>{CF_UNICODETEXT});
    EXPECT_EQ(NarrixTest::ClipboardText(), u"");
    EXPECT_FALSE(ImageOnClipboard);
    AppendText(u"zebrafish");
    EXPECT_TRUE(CopyClipboard());
    EXPECT_EQ(NarrixTest::ClipboardText(), u"zebrafish");
    EXPECT_EQ(NarrixTest::ClipboardOwner(), MainWindow);
}

TEST_F(CutPasteBuffer, CopyClipboardFailsWithoutChangesWhileAnotherProgramHoldsIt) {
    NarrixTest::Program holder(u"C:\\Programs\\holder.exe");
    const HWND window = holder.Create(u"Holder", u"", WS_OVERLAPPED);
    holder.Run([&] { ASSERT_TRUE(OpenClipboard(window)); });
    AppendText(u"zebrafish");
    ImageOnClipboard = 1;
    // Windows raises this number when the clipboard's contents change, so an equal value shows
    // nothing was emptied or written.
    const DWORD sequence = NarrixTest::ClipboardSequence();
    EXPECT_FALSE(CopyClipboard());
    EXPECT_EQ(NarrixTest::ClipboardSequence(), sequence);
    EXPECT_TRUE(ImageOnClipboard);
    EXPECT_EQ(std::u16string(Buffer), u"zebrafish");
    holder.Run([&] { CloseClipboard(); });
    // The memory it allocated was freed: GlobalAlloc failing is the same kind of failure.
    NarrixTest::FailCall("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY);
    // The holder has closed the clipboard by now, so this failure comes from the allocation.
    EXPECT_FALSE(CopyClipboard());
    NarrixTest::ClearFailures();
}

}  // namespace
