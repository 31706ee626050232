#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

using NarrixTest::Program;

// Movable memory holding the text and its NUL.
HGLOBAL TextMemory(const std::u16string& text) {
    const SIZE_T size = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), text.c_str(), size);
    GlobalUnlock(memory);
    return memory;
}

// Puts the text on the clipboard as a program does; the window opens it.
bool CopyText(HWND window, const std::u16string& text) {
    if (!OpenClipboard(window)) return false;
    HGLOBAL memory = TextMemory(text);
    const bool done = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!done) GlobalFree(memory);
    CloseClipboard();
    return done;
}

class Clipboard : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NarrixTest::ResetDesktop());
        NarrixTest::ResetClipboard();
        NarrixTest::ClearLayerFaults();
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.lpszClassName = u"ClipboardTest";
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, u"ClipboardTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        EXPECT_EQ(NarrixTest::LayerFaults(), std::vector<std::string>()) << "faults left";
    }

    // The WM_CLIPBOARDUPDATE messages waiting for the window, taken from its queue.
    int Updates() {
        NarrixTest::Settle();
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, window_, WM_CLIPBOARDUPDATE, WM_CLIPBOARDUPDATE, PM_REMOVE)) {
            ++count;
        }
        return count;
    }

    // The program's faults so far, which the test expected; the record starts empty again.
    std::vector<std::string> TakeFaults() {
        std::vector<std::string> faults = NarrixTest::LayerFaults();
        NarrixTest::ClearLayerFaults();
        return faults;
    }

    HWND window_ = nullptr;
};

TEST_F(Clipboard, AChangeAdvancesTheSequenceAndReachesListenersWhenTheClipboardCloses) {
    ASSERT_TRUE(AddClipboardFormatListener(window_));
    ASSERT_TRUE(AddClipboardFormatListener(window_));  // still one listener
    const DWORD before = GetClipboardSequenceNumber();

    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 1);
    HGLOBAL memory = TextMemory(u"copied");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 2);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), memory);
    EXPECT_EQ(Updates(), 0) << "nothing is posted while the clipboard is open";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Updates(), 1);

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));  // nothing is synthesized
    EXPECT_EQ(NarrixTest::ClipboardText(), u"copied");
    EXPECT_EQ(NarrixTest::ClipboardSequence(), before + 2);
    EXPECT_EQ(GetClipboardOwner(), window_);

    // Reading changes nothing; another program's copy is one more change.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Updates(), 0);
    ASSERT_TRUE(NarrixTest::PutClipboardText(u"from another program"));
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 4);
    EXPECT_EQ(Updates(), 1);
    EXPECT_EQ(NarrixTest::ClipboardFormats(), std::vector<UINT>{CF_UNICODETEXT});

    ASSERT_TRUE(RemoveClipboardFormatListener(window_));
    EXPECT_FALSE(RemoveClipboardFormatListener(window_));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(CopyText(window_, u"unheard"));
    EXPECT_EQ(Updates(), 0);
}

TEST_F(Clipboard, OnlyTheThreadThatOpenedItMayUseItAndOnlyTheOwnerMaySetData) {
    struct Case {
        const char* call;
        std::function<bool()> fails;
    };
    HGLOBAL memory = TextMemory(u"x");
    const Case closed[] = {
        {"EmptyClipboard", [] { return !EmptyClipboard(); }},
        {"SetClipboardData", [&] { return SetClipboardData(CF_UNICODETEXT, memory) == nullptr; }},
        {"GetClipboardData", [] { return GetClipboardData(CF_UNICODETEXT) == nullptr; }},
        {"CloseClipboard", [] { return !CloseClipboard(); }},
    };
    Program other(u"C:\\Programs\\editor.exe");
    other.Run([] { ASSERT_TRUE(OpenClipboard(nullptr)); });
    for (const Case& c : closed) {
        SCOPED_TRACE(c.call);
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
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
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
        if (c.data != nullptr && c.format != CF_BITMAP) GlobalFree(c.data);
    }
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, fixed), nullptr);
    EXPECT_EQ(TakeFaults(),
              std::vector<std::string>{"SetClipboardData with memory not allocated GMEM_MOVEABLE"});
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    // A file drop is memory too; a second text replaces the first, which the clipboard frees.
    HGLOBAL drop = GlobalAlloc(GHND, 20);
    ASSERT_EQ(SetClipboardData(CF_HDROP, drop), drop);
    HGLOBAL first = TextMemory(u"first");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, first), first);
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, TextMemory(u"second")), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(NarrixTest::ClipboardFormats(), (std::vector<UINT>{CF_HDROP, CF_UNICODETEXT}));
    EXPECT_EQ(NarrixTest::ClipboardText(), u"second");
    EXPECT_EQ(NarrixTest::ClipboardBytes(CF_HDROP), std::vector<uint8_t>(20));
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
    text[0] = u'K';
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr);  // the clipboard has it already
    ASSERT_NE(GlobalLock(memory), nullptr);
    ASSERT_TRUE(CloseClipboard());  // still locked
    GlobalUnlock(memory);
    EXPECT_EQ(GlobalFree(memory), memory);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(NarrixTest::ClipboardText(), u"kept");
    EXPECT_EQ(TakeFaults(), (std::vector<std::string>{
                                "GlobalUnlock: the program wrote to memory the clipboard owns",
                                "SetClipboardData with memory the clipboard owns already",
                                "CloseClipboard while memory the clipboard owns is locked",
                                "GlobalFree of memory the clipboard owns",
                            }));

    // Once the clipboard let the memory go, the handle is dead.
    ASSERT_TRUE(CopyText(window_, u"next"));
    EXPECT_EQ(GlobalLock(memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(TakeFaults(),
              std::vector<std::string>{"GlobalLock of memory the clipboard has freed"});
}

TEST_F(Clipboard, WindowsAndThreadsThatGoAreForgotten) {
    ASSERT_TRUE(AddClipboardFormatListener(window_));
    HWND editor_window = nullptr;
    {
        Program editor(u"C:\\Programs\\editor.exe");
        editor_window = editor.Create(u"Editor", u"notes", WS_OVERLAPPEDWINDOW);
        editor.Run([&] {
            ASSERT_TRUE(AddClipboardFormatListener(editor_window));
            ASSERT_TRUE(OpenClipboard(editor_window));
            ASSERT_TRUE(EmptyClipboard());
        });
        EXPECT_FALSE(OpenClipboard(window_));
        EXPECT_TRUE(NarrixTest::ClipboardListens(editor_window));
    }  // the program ends with the clipboard open
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Updates(), 1) << "the emptying still counts";
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(CopyText(window_, u"after"));
    EXPECT_EQ(Updates(), 1);
    EXPECT_TRUE(NarrixTest::ClipboardListens(window_));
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
    EXPECT_EQ(Updates(), 1);
    EXPECT_EQ(GetClipboardOwner(), nullptr);

    // A thread that ends with the clipboard open for no window closes it.
    std::thread([] { ASSERT_TRUE(OpenClipboard(nullptr)); }).join();
    EXPECT_FALSE(NarrixTest::ClipboardIsOpen());
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, CallsFailOnDemand) {
    for (const char* call : {"OpenClipboard", "AddClipboardFormatListener"}) {
        SCOPED_TRACE(call);
        NarrixTest::FailCall(call, ERROR_ACCESS_DENIED);
        SetLastError(0);
        EXPECT_FALSE(std::string(call) == "OpenClipboard" ? OpenClipboard(window_)
                                                          : AddClipboardFormatListener(window_));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        NarrixTest::ClearFailures();
    }
    ASSERT_TRUE(OpenClipboard(window_));
    NarrixTest::FailCall("SetClipboardData", ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL memory = TextMemory(u"x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    NarrixTest::ClearFailures();
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GlobalFree(memory), nullptr);
}

}  // namespace
