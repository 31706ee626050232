// scene-make: the other side of the Wine scenes where Wine's own programs cannot be it. Each
// window command shows one window, titled TITLE, and runs until that window is closed.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "win32.h"
// After win32.h, which brings in windows.h: DROPFILES.
#include <shlobj.h>

namespace {

constexpr std::string_view kUsage =
    "usage: scene-make COMMAND [ARGUMENT...]\n"
    "  dialog TITLE               a dialog box (#32770) with labels, a text field, a password\n"
    "                             field holding \"s3cret-Pa55\", buttons, a check box, a hidden\n"
    "                             label, and rich edit fields (RichEdit20W): one of text, one\n"
    "                             a password field holding \"r1ch-Quokka\"\n"
    "  copies-files TITLE PATH... a window that puts a file drop of the PATHs on the clipboard\n"
    "                             when it gets Ctrl+C\n"
    "  cuts-files TITLE PATH...   the same, with the drop marked as cut (\"Preferred DropEffect\"\n"
    "                             2, move)\n"
    "  copies-image TITLE         a window that puts a bitmap of 40x30 pixels on the clipboard\n"
    "                             when it gets Ctrl+C\n"
    "  copies-nothing TITLE [MS]  a window that takes every key and copies nothing; at Ctrl+C it\n"
    "                             is busy for MS milliseconds, and has the writer (below) write\n"
    "                             300 ms after the Ctrl+C\n"
    "  copies-text TITLE TEXT MS  a window that, at Ctrl+C, is busy for MS milliseconds (0: not\n"
    "                             at all) and then puts TEXT on the clipboard, and shows the\n"
    "                             characters typed into it in its label (Static)\n"
    "  writer TEXT                a hidden window of class SceneMakeWriter that puts TEXT on the\n"
    "                             clipboard 300 ms after a busy copies-nothing window tells it\n"
    "  close CLASS                posts a close request to the top-level window (hidden or\n"
    "                             not) of CLASS\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr WCHAR kWindowClass[] = L"SceneMakeWindow";

int Fail(const char* what) {
    std::fprintf(stderr, "scene-make: %s failed (error %lu)\n", what, GetLastError());
    return kFailed;
}

// What the window of copies-files or copies-text puts on the clipboard at Ctrl+C: the paths,
// each NUL-terminated, the list ended by one more NUL; or the text, that many ms later.
std::wstring DropPaths;
DWORD DropEffect = 0;  // 0: no "Preferred DropEffect" beside the drop
bool CopyImage = false;
std::wstring CopyText;
UINT BusyTime = 0;  // ms the window is busy with its Ctrl+C
constexpr WCHAR kWriterClass[] = L"SceneMakeWriter";
constexpr UINT kWriteSoon = WM_APP + 1;  // to the writer: write 300 ms from now
constexpr UINT_PTR kWriteTimer = 1;
std::wstring WriterText;

// The label of copies-text, which shows every character typed into its window.
HWND TypedLabel = nullptr;
std::wstring Typed;

// Memory holding the bytes, for the clipboard; null when it cannot be made.
HGLOBAL Memory(const void* bytes, SIZE_T size) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (memory == nullptr) return nullptr;
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory);
    return memory;
}

// Replaces the clipboard's contents with the formats, in one change, as the window (its owner)
// does; frees what the clipboard did not take.
bool PutOnClipboard(HWND window, const std::vector<std::pair<UINT, HANDLE>>& formats) {
    bool put = OpenClipboard(window) && EmptyClipboard();
    for (const auto& [format, data] : formats) {
        if (put && SetClipboardData(format, data) != nullptr) continue;
        put = false;
        if (format == CF_BITMAP) {
            DeleteObject(data);
        } else {
            GlobalFree(data);
        }
    }
    CloseClipboard();
    return put;
}

bool PutFileDrop(HWND window) {
    std::vector<char> bytes(sizeof(DROPFILES) + DropPaths.size() * sizeof(WCHAR));
    auto* drop = reinterpret_cast<DROPFILES*>(bytes.data());
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(bytes.data() + sizeof(DROPFILES), DropPaths.data(),
                DropPaths.size() * sizeof(WCHAR));
    std::vector<std::pair<UINT, HANDLE>> formats = {{CF_HDROP, Memory(bytes.data(), bytes.size())}};
    if (DropEffect != 0) {
        formats.push_back(
            {RegisterClipboardFormatW(L"Preferred DropEffect"), Memory(&DropEffect, sizeof DropEffect)});
    }
    for (const auto& format : formats) {
        if (format.second == nullptr) return false;
    }
    return PutOnClipboard(window, formats);
}

bool PutText(HWND window, const std::wstring& text) {
    const HGLOBAL memory = Memory(text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return memory != nullptr && PutOnClipboard(window, {{CF_UNICODETEXT, memory}});
}

// A bitmap of 40x30 pixels in two colours.
bool PutImage(HWND window) {
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
    ReleaseDC(nullptr, screen);
    if (memory == nullptr || bitmap == nullptr) return false;
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    const RECT left{0, 0, 20, 30}, right{20, 0, 40, 30};
    const HBRUSH red = CreateSolidBrush(RGB(200, 20, 20)), blue = CreateSolidBrush(RGB(20, 20, 200));
    FillRect(memory, &left, red);
    FillRect(memory, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return PutOnClipboard(window, {{CF_BITMAP, bitmap}});
}

void CopyAtCtrlC(HWND window) {
    if (BusyTime != 0 && CopyText.empty()) {
        // Copies nothing; the writer of another process writes while this window is busy.
        if (const HWND writer = FindWindowW(kWriterClass, nullptr)) {
            PostMessageW(writer, kWriteSoon, 0, 0);
        }
    }
    if (BusyTime != 0) Sleep(BusyTime);  // busy with the Ctrl+C, as a slow program is
    if (!DropPaths.empty() && !PutFileDrop(window)) Fail("putting the file drop on the clipboard");
    if (CopyImage && !PutImage(window)) Fail("putting the bitmap on the clipboard");
    if (!CopyText.empty() && !PutText(window, CopyText)) Fail("putting the text on the clipboard");
}

LRESULT CALLBACK WriterProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
        case kWriteSoon:
            SetTimer(window, kWriteTimer, 300, nullptr);
            return 0;
        case WM_TIMER:
            KillTimer(window, kWriteTimer);
            if (!PutText(window, WriterText)) Fail("putting the writer's text on the clipboard");
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, first, second);
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    switch (message) {
        case WM_KEYDOWN:
            if (first == 'C' && (GetKeyState(VK_CONTROL) & 0x8000)) CopyAtCtrlC(window);
            return 0;
        case WM_CHAR:
            if (TypedLabel != nullptr && first >= L' ') {
                Typed += static_cast<WCHAR>(first);
                SetWindowTextW(TypedLabel, Typed.c_str());
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, first, second);
    }
}

// Runs until the window is closed; a dialog gets its keyboard interface (Tab, Enter, Esc).
int RunMessageLoop(HWND window, bool dialog) {
    SetForegroundWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (dialog && IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// A window of our own class; it copies DropPaths or CopyText at Ctrl+C, if set.
int CopyingWindow(const WCHAR* title) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassW(&window_class)) return Fail("RegisterClassW");
    const HWND window =
        CreateWindowExW(0, kWindowClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                        200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return Fail("CreateWindowExW");
    if (!CopyText.empty()) {
        TypedLabel = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 360, 20,
                                     window, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (TypedLabel == nullptr) return Fail("creating the label");
    }
    return RunMessageLoop(window, false);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefDlgProcW(window, message, first, second);
}

// A window of the dialog class with its controls made one by one, in the order of the list.
int Dialog(const WCHAR* title) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HWND dialog =
        CreateWindowExW(WS_EX_DLGMODALFRAME, L"#32770", title, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        100, 100, 360, 280, nullptr, nullptr, instance, nullptr);
    if (dialog == nullptr) return Fail("creating the dialog");
    if (LoadLibraryW(L"riched20.dll") == nullptr) return Fail("loading the rich edit control");
    SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogProc));
    const struct {
        const WCHAR* class_name;
        const WCHAR* text;
        DWORD style;
        int x, y, width, height;
    } controls[] = {
        {L"STATIC", L"&User name:", WS_VISIBLE, 10, 12, 90, 20},
        {L"EDIT", L"reader", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 110, 10, 220,
         22},
        {L"STATIC", L"&Password:", WS_VISIBLE, 10, 42, 90, 20},
        {L"EDIT", L"s3cret-Pa55",
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 110, 40, 220, 22},
        {L"BUTTON", L"&Remember me", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 110, 70, 200, 20},
        {L"STATIC", L"&Library:", WS_VISIBLE, 10, 102, 90, 20},
        {L"RichEdit20W", L"Main branch", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 110,
         100, 220, 22},
        {L"STATIC", L"P&IN:", WS_VISIBLE, 10, 132, 90, 20},
        {L"RichEdit20W", L"r1ch-Quokka",
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 110, 130, 220, 22},
        {L"STATIC", L"Shown only after a failed sign-in", 0, 10, 160, 320, 20},
        {L"BUTTON", L"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 150, 190, 80, 26},
        {L"BUTTON", L"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 250, 190, 80, 26},
    };
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    int id = 100;
    for (const auto& control : controls) {
        const HWND child =
            CreateWindowExW(0, control.class_name, control.text, WS_CHILD | control.style,
                            control.x, control.y, control.width, control.height, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
        if (child == nullptr) return Fail("creating a control");
        SendMessageW(child, WM_SETFONT, font, FALSE);
    }
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, 101));
    return RunMessageLoop(dialog, true);
}

struct ClassSearch {
    const WCHAR* name;
    HWND found;
};

int Close(const WCHAR* class_name) {
    ClassSearch search{class_name, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<ClassSearch*>(parameter);
            WCHAR name[256] = {};
            GetClassNameW(window, name, static_cast<int>(std::size(name)));
            if (std::wcscmp(name, search->name) != 0) return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fputs("scene-make: no top-level window of that class\n", stderr);
        return kFailed;
    }
    if (!PostMessageW(search.found, WM_CLOSE, 0, 0)) return Fail("PostMessageW");
    return 0;
}

// A hidden window that writes WriterText when a busy window tells it; runs until closed.
int Writer() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WriterProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWriterClass;
    if (!RegisterClassW(&window_class)) return Fail("RegisterClassW");
    const HWND window = CreateWindowExW(0, kWriterClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return Fail("CreateWindowExW");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

int Run(int argc, WCHAR** argv) {
    if (argc < 2) return kUsageError;
    const std::wstring command = argv[0];
    if (command == L"dialog" && argc == 2) return Dialog(argv[1]);
    if ((command == L"copies-files" || command == L"cuts-files") && argc >= 3) {
        for (int i = 2; i < argc; ++i) {
            DropPaths += argv[i];
            DropPaths += L'\0';
        }
        DropPaths += L'\0';
        if (command == L"cuts-files") DropEffect = DROPEFFECT_MOVE;
        return CopyingWindow(argv[1]);
    }
    if (command == L"copies-image" && argc == 2) {
        CopyImage = true;
        return CopyingWindow(argv[1]);
    }
    if (command == L"copies-nothing" && (argc == 2 || argc == 3)) {
        if (argc == 3) BusyTime = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
        return CopyingWindow(argv[1]);
    }
    if (command == L"copies-text" && argc == 4 && argv[2][0] != 0) {
        CopyText = argv[2];
        BusyTime = static_cast<UINT>(std::wcstoul(argv[3], nullptr, 10));
        return CopyingWindow(argv[1]);
    }
    if (command == L"writer" && argc == 2 && argv[1][0] != 0) {
        WriterText = argv[1];
        return Writer();
    }
    if (command == L"close" && argc == 2) return Close(argv[1]);
    return kUsageError;
}

}  // namespace

int wmain(int argc, WCHAR** argv) {
    const int result = Run(argc - 1, argv + 1);
    if (result == kUsageError) std::fputs(kUsage.data(), stderr);
    return result;
}
