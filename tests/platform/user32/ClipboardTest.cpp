/*
 * Tests the clipboard calls: who may open, empty and set it, how changes are counted and
 * announced, who owns the memory handed over, how text formats stand in for one another, and
 * failures made to order. A copy takes one path: fill movable memory, open for a window, empty to
 * become the owner, set the memory, close. Closing is when listeners hear of the change and the
 * other text forms appear. Misuse of memory is recorded as fault texts, and a test that provokes
 * some must take them with TakeFaults, because TearDown fails on any left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

// Movable memory holding the text and its NUL.
HGLOBAL TextMemory(const std::u16string& text) {
    // One unit more than the text, for the NUL that c_str supplies: "kept" needs (4 + 1) * 2 = 10
    // bytes. The caller owns the result until SetClipboardData accepts it.
    const SIZE_T size = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), text.c_str(), size);
    GlobalUnlock(memory);
    return memory;
}

// Puts the text on the clipboard as a program does; the window opens it.
bool CopyText(HWND window, const std::u16string& text) {
    // Returns before anything is allocated, so a refused open leaves nothing to free.
    if (!OpenClipboard(window)) return false;
    HGLOBAL memory = TextMemory(text);
    // The order matters: emptying makes the window the owner, and only then can data be set. If
    // emptying fails, && skips the set and the memory is still ours.
    const bool done = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // Success hands the memory to the clipboard, so it may be freed only when the set did not
    // happen.
    if (!done) GlobalFree(memory);
    // Runs after a failure too, or the clipboard would stay open and shut other threads out.
    CloseClipboard();
    return done;
}

// Gives each test an empty clipboard, a clean fault record and a window to open the clipboard and
// listen with.
class Clipboard : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::ResetClipboard();
        NarrixTest::ClearLayerFaults();
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.lpszClassName = u"ClipboardTest";
        // The result is not checked: if an earlier test's class is still registered, that one
        // serves, and the window check below catches a real failure.
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, u"ClipboardTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The window goes before the faults are read, so a fault raised by destroying it would
        // count as well.
        DestroyWindow(window_);
        EXPECT_EQ(NarrixTest::LayerFaults(), std::vector<std::string>()) << "faults left";
    }

    // The WM_CLIPBOARDUPDATE messages waiting for the window, taken from its queue.
    int Updates() {
        // Settling first lets notices still on their way reach the queue; otherwise the count
        // could come out too low.
        NarrixTest::Settle();
        int count = 0;
        MSG message;
        // The same message as lower and upper bound leaves all other messages in the queue.
        // Removing each one makes the next call count only newer changes.
        while (PeekMessageW(&message, window_, WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE, PM_REMOVE)) {
            ++count;
        }
        return count;
    }

    // The program's faults so far, which the test expected; the record starts empty again.
    std::vector<std::string> TakeFaults() {
        // The list is copied before the record is cleared, so the caller keeps the texts.
        std::vector<std::string> faults = NarrixTest::LayerFaults();
        NarrixTest::ClearLayerFaults();
        return faults;
    }

    HWND window_ = nullptr;
};

TEST_F(Clipboard, AChangeAdvancesTheSequenceAndReachesListenersWhenTheClipboardCloses) {
    ASSERT_TRUE(AddClipboardFormatListener(window_));
    ASSERT_TRUE(AddClipboardFormatListener(window_));  // still one listener
    // Later counts are compared with this one, since the sequence need not start at zero.
    const DWORD before = GetClipboardSequenceNumber();

    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 1);
    HGLOBAL memory = TextMemory(u"copied");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 2);
    // The owner gets its own handle back even before the clipboard closes.
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), memory);
    EXPECT_EQ(Updates(), 0) << "nothing is posted while the clipboard is open";
    ASSERT_TRUE(CloseClipboard());
    // Emptying and setting advanced the sequence by two, and the window was added twice, yet a
    // single message arrives for the whole session.
    EXPECT_EQ(Updates(), 1);

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // offered in its place
    EXPECT_EQ(NarrixTest::ClipboardText(), u"copied");
    // Still two above the start: closing announces the change but does not count as one.
    EXPECT_EQ(NarrixTest::ClipboardSequence(), before + 2);
    EXPECT_EQ(GetClipboardOwner(), window_);

    // Reading changes nothing; another program's copy is one more change.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Updates(), 0);
    ASSERT_TRUE(NarrixTest::PutClipboardText(u"from another program"));
    // The other program's copy also counts twice, as emptying and setting, which takes the
    // sequence from before + 2 to before + 4, again with one message.
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 4);
    EXPECT_EQ(Updates(), 1);
    // Only formats actually put there are listed on this side; CF_TEXT, offered in place of
    // Unicode text, is not.
    EXPECT_EQ(NarrixTest::ClipboardFormats(), std::vector<UINT>{CF_UNICODETEXT});

    ASSERT_TRUE(RemoveClipboardFormatListener(window_));
    EXPECT_FALSE(RemoveClipboardFormatListener(window_));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(CopyText(window_, u"unheard"));
    EXPECT_EQ(Updates(), 0);
}

TEST_F(Clipboard, OnlyTheThreadThatOpenedItMayUseItAndOnlyTheOwnerMaySetData) {
    // Pairs a call's name, for the trace, with a function that makes the call and returns true if
    // it failed.
    struct Case {
        const char* call;
        std::function<bool()> fails;
    };
    // Offered several times below and refused each time, so it stays the test's own, and freeing
    // it at the end must succeed.
    HGLOBAL memory = TextMemory(u"x");
    const Case closed[] = {
        {"EmptyClipboard", [] { return !EmptyClipboard(); }},
        {"SetClipboardData", [&] { return SetClipboardData(CF_UNICODETEXT, memory) == nullptr; }},
        {"GetClipboardData", [] { return GetClipboardData(CF_UNICODETEXT) == nullptr; }},
        {"CloseClipboard", [] { return !CloseClipboard(); }},
    };
    // The clipboard is open during the loop, but for the other program. This thread is still told
    // it is not open, because opening counts only for the thread that did it.
    Program other(u"C:\\Programs\\editor.exe");
    other.Run([] { ASSERT_TRUE(OpenClipboard(nullptr)); });
    for (const Case& c : closed) {
        SCOPED_TRACE(c.call);
        // Clears the code left by the case before, which would otherwise let a call that sets no
        // error pass.
        SetLastError(0);
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    }
    EXPECT_FALSE(OpenClipboard(window_));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    other.Run([] { ASSERT_TRUE(CloseClipboard()); });

    // Opened for no window, emptying leaves no owner, and without an owner nothing can be set.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(OpenClipboard(nullptr));  // the same thread again
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    // The clipboard is open here, so the missing owner is what makes this fail, with the same
    // error code as a closed clipboard.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // GlobalFree returns null on success and the handle on failure.
    EXPECT_EQ(GlobalFree(memory), nullptr);  // never the clipboard's
}

TEST_F(Clipboard, EachFormatTakesTheDataItHolds) {
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    struct Case {
        UINT format;
        HANDLE data;
        DWORD error;
    };
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
    // Each row is refused for its own reason: no data at all, values that are no real handle, a
    // format that is not supported, and format 0.
    const Case refused[] = {
        {CF_UNICODETEXT, nullptr, ERROR_NOT_SUPPORTED},                       // delayed rendering
        {CF_BITMAP, reinterpret_cast<HANDLE>(0x5000), ERROR_INVALID_HANDLE},  // not a bitmap
        {CF_PALETTE, TextMemory(u"p"), ERROR_NOT_SUPPORTED},
        {CF_UNICODETEXT, reinterpret_cast<HANDLE>(0x5004), ERROR_INVALID_HANDLE},
        {0, TextMemory(u"z"), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(SetClipboardData(c.format, c.data), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        // Refused memory stays with the caller, so the blocks from TextMemory would leak without
        // this. The null and the bitmap value are not memory to free.
        if (c.data != nullptr && c.format != CF_BITMAP) GlobalFree(c.data);
    }
    // Memory must be movable. This refusal also records a fault, and the exact match below shows
    // that the refusals in the loop recorded none.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, fixed), nullptr);
    EXPECT_EQ(TakeFaults(),
              std::vector<std::string>{"SetClipboardData with memory not allocated GMEM_MOVEABLE"});
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    // A file drop is memory too; a second text replaces the first, which the clipboard frees.
    HGLOBAL drop = GlobalAlloc(GHND, 20);
    ASSERT_EQ(SetClipboardData(CF_HDROP, drop), drop);
    HGLOBAL first = TextMemory(u"first");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, first), first);
    // No name is kept for this memory: once accepted it belongs to the clipboard, which frees it.
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, TextMemory(u"second")), nullptr);
    ASSERT_TRUE(CloseClipboard());
    // Replacing the text keeps one entry for its format, listed after the file drop that was set
    // earlier.
    EXPECT_EQ(NarrixTest::ClipboardFormats(), (std::vector<UINT>{CF_HDROP, CF_UNICODETEXT}));
    EXPECT_EQ(NarrixTest::ClipboardText(), u"second");
    // GHND memory is zeroed, so 20 zero bytes are expected.
    EXPECT_EQ(NarrixTest::ClipboardBytes(CF_HDROP), std::vector<uint8_t>(20));
    // A freed handle has size 0, and asking for it is itself recorded as a fault.
    EXPECT_EQ(GlobalSize(first), 0u);
    EXPECT_EQ(TakeFaults(),
              std::vector<std::string>{"GlobalSize of memory the clipboard has freed"});
}

TEST_F(Clipboard, MisusedClipboardMemoryIsCaughtAndTheClipboardKeepsItsData) {
    HGLOBAL memory = TextMemory(u"kept");
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    // Locking and reading is allowed until the clipboard closes; writing is not.
    auto* text = static_cast<char16_t*>(GlobalLock(memory));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], u'k');
    // The write itself goes unnoticed; it is found when the memory is unlocked.
    text[0] = u'K';
    // GlobalUnlock also returns FALSE when it releases the last lock, so the error code is what
    // shows that this unlock was refused.
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Another format does not help: one block of memory can be handed over only once.
    EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr);  // the clipboard has it already
    // This lock is held across the close on purpose; the close still succeeds but records a fault.
    ASSERT_NE(GlobalLock(memory), nullptr);
    ASSERT_TRUE(CloseClipboard());  // still locked
    GlobalUnlock(memory);
    EXPECT_EQ(GlobalFree(memory), memory);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Still a small k: the write through the locked pointer did not reach the clipboard's data.
    EXPECT_EQ(NarrixTest::ClipboardText(), u"kept");
    // The faults come in the order of the calls that caused them, one for each misuse.
    EXPECT_EQ(TakeFaults(), (std::vector<std::string>{
                                "GlobalUnlock: the program wrote to memory the clipboard owns",
                                "SetClipboardData with memory the clipboard owns already",
                                "CloseClipboard while memory the clipboard owns is locked",
                                "GlobalFree of memory the clipboard owns",
                            }));

    // Once the clipboard let the memory go, the handle is dead.
    ASSERT_TRUE(CopyText(window_, u"next"));
    // The copy before this emptied the clipboard, which freed the old memory.
    EXPECT_EQ(GlobalLock(memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(TakeFaults(),
              std::vector<std::string>{"GlobalLock of memory the clipboard has freed"});
}

TEST_F(Clipboard, WindowsAndThreadsThatGoAreForgotten) {
    ASSERT_TRUE(AddClipboardFormatListener(window_));
    HWND editor_window = nullptr;
    {
        // Lives only to the end of this block, so the program ends while it has the clipboard
        // open, owns it and listens to it.
        Program editor(u"C:\\Programs\\editor.exe");
        editor_window = editor.Create(u"Editor", u"notes", WS_OVERLAPPEDWINDOW);
        editor.Run([&] {
            ASSERT_TRUE(AddClipboardFormatListener(editor_window));
            ASSERT_TRUE(OpenClipboard(editor_window));
            ASSERT_TRUE(EmptyClipboard());
        });
        // Shows that the editor really holds the clipboard, without which the open after the block
        // would prove nothing.
        EXPECT_FALSE(OpenClipboard(window_));
        EXPECT_TRUE(NarrixTest::ClipboardListens(editor_window));
    }  // the program ends with the clipboard open
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Updates(), 1) << "the emptying still counts";
    // The editor's window was the owner and went with its program, so no stale handle is reported.
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(CopyText(window_, u"after"));
    EXPECT_EQ(Updates(), 1);
    EXPECT_TRUE(NarrixTest::ClipboardListens(window_));
    // The listener went with its window, though the editor never removed it, while window_ still
    // listens.
    EXPECT_FALSE(NarrixTest::ClipboardListens(editor_window));

    // A window destroyed with the clipboard open closes it, though its thread lives on.
    Program viewer(u"C:\\Programs\\viewer.exe");
    HWND viewer_window = viewer.Create(u"Viewer", u"picture", WS_OVERLAPPEDWINDOW);
    viewer.Run([&] {
        ASSERT_TRUE(OpenClipboard(viewer_window));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(DestroyWindow(viewer_window));
    });
    EXPECT_FALSE(NarrixTest::ClipboardIsOpen());
    // The forced close announces the viewer's emptying just as an ordinary close would.
    EXPECT_EQ(Updates(), 1);
    EXPECT_EQ(GetClipboardOwner(), nullptr);

    // A thread that ends with the clipboard open for no window closes it.
    std::thread([] { ASSERT_TRUE(OpenClipboard(nullptr)); }).join();
    // join has returned, so the thread is over. It opened the clipboard for no window, so only the
    // end of the thread can have closed it.
    EXPECT_FALSE(NarrixTest::ClipboardIsOpen());
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(CloseClipboard());
}

// The bytes of UTF-16 text, little-endian, as given (a NUL only where the text has one).
std::vector<uint8_t> Units(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        // Low byte first: U+0416 becomes 16 04.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// Copies by length, so NULs inside the text survive. A plain literal ends at its first NUL, which
// is why the table below passes counted views where NULs matter.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(Clipboard, TextFormatsStandInForOneAnother) {
    using Formats = std::vector<std::pair<UINT, std::vector<uint8_t>>>;
    // A locale is four bytes, low byte first: 09 04 00 00 is 0x0409. This is the one expected when
    // a program puts text without a locale.
    const std::vector<uint8_t> english = {0x09, 0x04, 0, 0};
    const std::vector<uint8_t> russian = {0x19, 0x04, 0, 0};
    // The formats put there, the full list a program then sees, and the exact bytes of each form,
    // with any NUL included.
    struct Case {
        const char* what;
        Formats put;
        std::vector<UINT> listed;  // by EnumClipboardFormats
        Formats read;              // what GetClipboardData gives, whole
    };
    const std::vector<Case> cases = {
        {"ANSI text (UTF-8), a NUL and more after it",
         {{CF_TEXT, Bytes(std::string_view("caf\xC3\xA9\0z\0", 8))}},
         {CF_TEXT, CF_LOCALE, CF_OEMTEXT, CF_UNICODETEXT},
         {{CF_UNICODETEXT, Units(std::u16string_view(u"caf\u00e9\0z\0", 7))},
          {CF_OEMTEXT, Bytes(std::string_view("caf\xC3\xA9\0z\0", 8))},
          {CF_LOCALE, english}}},
        {"ANSI text without its NUL, and a byte that is not UTF-8",
         {{CF_TEXT, Bytes("a\xFFz")}},
         {CF_TEXT, CF_LOCALE, CF_OEMTEXT, CF_UNICODETEXT},
         {{CF_UNICODETEXT, Units(std::u16string_view(u"a\uFFFDz\0", 4))},
          {CF_TEXT, Bytes("a\xFFz")}}},
        {"OEM text",
         {{CF_OEMTEXT, Bytes(std::string_view("ok\0", 3))}},
         {CF_OEMTEXT, CF_LOCALE, CF_TEXT, CF_UNICODETEXT},
         {{CF_TEXT, Bytes(std::string_view("ok\0", 3))},
          {CF_UNICODETEXT, Units(std::u16string_view(u"ok\0", 3))}}},
        {"Unicode text, a pair and a lone surrogate",
         {{CF_UNICODETEXT, Units(std::u16string_view(u"\u00e9\U0001F600\xD800\0", 5))}},
         {CF_UNICODETEXT, CF_LOCALE, CF_TEXT, CF_OEMTEXT},
         {{CF_TEXT, Bytes(std::string_view("\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\0", 10))},
          {CF_OEMTEXT, Bytes(std::string_view("\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\0", 10))}}},
        {"ANSI and Unicode text: OEM text comes from the Unicode one",
         {{CF_TEXT, Bytes(std::string_view("ansi\0", 5))},
          {CF_UNICODETEXT, Units(std::u16string_view(u"wide\0", 5))}},
         {CF_TEXT, CF_UNICODETEXT, CF_LOCALE, CF_OEMTEXT},
         {{CF_OEMTEXT, Bytes(std::string_view("wide\0", 5))},
          {CF_TEXT, Bytes(std::string_view("ansi\0", 5))}}},
        {"ANSI text with the program's locale",
         {{CF_TEXT, Bytes(std::string_view("\xD0\x96\0", 3))}, {CF_LOCALE, russian}},
         {CF_TEXT, CF_LOCALE, CF_OEMTEXT, CF_UNICODETEXT},
         {{CF_UNICODETEXT, Units(std::u16string_view(u"\u0416\0", 2))}, {CF_LOCALE, russian}}},
        {"no text", {{CF_HDROP, std::vector<uint8_t>(20)}}, {CF_HDROP}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(NarrixTest::PutClipboardData(c.put));
        std::vector<UINT> program_formats;
        for (const auto& [format, bytes] : c.put) program_formats.push_back(format);
        EXPECT_EQ(NarrixTest::ClipboardFormats(), program_formats);
        ASSERT_TRUE(OpenClipboard(nullptr));
        std::vector<UINT> listed;
        // Each call takes the format before and gives the next; 0 starts the walk and also ends
        // it.
        for (UINT format = EnumClipboardFormats(0); format != 0;
             format = EnumClipboardFormats(format)) {
            listed.push_back(format);
        }
        // A return of 0 can mean the end or a failure; ERROR_SUCCESS tells that it was the end.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        EXPECT_EQ(listed, c.listed);
        // The availability check must agree with the enumeration for all four, both for those
        // offered and for those that are not.
        for (const UINT format : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT, CF_LOCALE}) {
            const bool listed_here =
                std::find(c.listed.begin(), c.listed.end(), format) != c.listed.end();
            EXPECT_EQ(IsClipboardFormatAvailable(format) != FALSE, listed_here) << format;
        }
        for (const auto& [format, bytes] : c.read) {
            SCOPED_TRACE(format);
            EXPECT_EQ(NarrixTest::ClipboardBytes(format), bytes) << "the test side reads it too";
            const HANDLE data = GetClipboardData(format);
            ASSERT_NE(data, nullptr);
            // The converted data is kept, so asking again gives the same handle and not a second
            // block.
            EXPECT_EQ(GetClipboardData(format), data) << "converted once";
            // Fatal on a mismatch, because the comparison below reads bytes.size() bytes from the
            // locked memory.
            ASSERT_EQ(GlobalSize(data), bytes.size());
            const auto* held = static_cast<const uint8_t*>(GlobalLock(data));
            EXPECT_EQ(std::vector<uint8_t>(held, held + bytes.size()), bytes);
            GlobalUnlock(data);
        }
        ASSERT_TRUE(CloseClipboard());
    }

    // A program's own copy is offered in other forms from its close on; the converted data is
    // the clipboard's, let go at the next change.
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    // Three bytes: "hi" and its NUL, which memcpy takes from the literal.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(memory), "hi", 3);
    GlobalUnlock(memory);
    ASSERT_EQ(SetClipboardData(CF_TEXT, memory), memory);
    // Until the clipboard closes there is only what was set; the close below is what brings the
    // Unicode form.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(NarrixTest::ClipboardText(), u"hi");
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE converted = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(converted, nullptr);
    // Getting the handle back means the free was refused: converted data belongs to the clipboard
    // like data that was set.
    EXPECT_EQ(GlobalFree(converted), converted);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(CopyText(window_, u"next"));
    // The copy before this was the next change, so the converted block has gone with the old text.
    EXPECT_EQ(GlobalSize(converted), 0u);
    EXPECT_EQ(TakeFaults(), (std::vector<std::string>{
                                "GlobalFree of memory the clipboard owns",
                                "GlobalSize of memory the clipboard has freed",
                            }));
}

// The handles the clipboard freed stay dead without a record of each: what the layer keeps
// does not grow with the number of copies.
TEST_F(Clipboard, WhatTheClipboardFreedIsLetGoForGood) {
    ASSERT_TRUE(CopyText(window_, u"first"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE first = GetClipboardData(CF_UNICODETEXT);
    // A converted handle is kept beside the original, so that both kinds are tried as stale
    // handles at the end.
    const HANDLE first_ansi = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(CloseClipboard());
    const auto copy = [&](int times) {
        for (int i = 0; i < times; ++i) {
            // The text runs from 8 to 57 units as i % 50 goes from 0 to 49. 300 copies are six
            // full rounds, so both runs end on the same text and their record counts can be
            // compared.
            ASSERT_TRUE(CopyText(window_, u"capture " + std::u16string(i % 50, u'x')));
            ASSERT_TRUE(OpenClipboard(nullptr));
            // Asking for CF_TEXT makes each round create a converted block too, which must be let
            // go as well.
            ASSERT_NE(GetClipboardData(CF_TEXT), nullptr);
            ASSERT_TRUE(CloseClipboard());
        }
    };
    copy(300);
    // Taken after 300 copies and not at the start, so the second run must add nothing at all; one
    // record kept for each copy would show as growth.
    const std::size_t kept = NarrixTest::GlobalMemoryRecords();
    copy(300);
    EXPECT_EQ(NarrixTest::GlobalMemoryRecords(), kept);
    // After 600 more copies both handles are still refused. No TakeFaults follows, so TearDown
    // also requires that handles this old raise no fault, unlike one freed by the latest copy.
    for (const HANDLE stale : {first, first_ansi}) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(stale), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(Clipboard, CallsFailOnDemand) {
    for (const char* call : {"OpenClipboard", "AddClipboardFormatListener"}) {
        SCOPED_TRACE(call);
        // The named call now fails with this code until ClearFailures, though the clipboard is
        // closed and the window is valid.
        NarrixTest::FailCall(call, ERROR_ACCESS_DENIED);
        SetLastError(0);
        EXPECT_FALSE(std::string(call) == "OpenClipboard" ? OpenClipboard(window_)
                                                          : AddClipboardFormatListener(window_));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // Cleared in each round, or OpenClipboard would still fail in the second half of the test.
        NarrixTest::ClearFailures();
    }
    ASSERT_TRUE(OpenClipboard(window_));
    // Only SetClipboardData is made to fail. Opening and emptying work, so the window is the owner
    // and the set has no other reason to be refused.
    NarrixTest::FailCall("SetClipboardData", ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL memory = TextMemory(u"x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    NarrixTest::ClearFailures();
    ASSERT_TRUE(CloseClipboard());
    // A set that fails on demand does not take the memory either, so the test can still free it.
    EXPECT_EQ(GlobalFree(memory), nullptr);
}

}  // namespace
