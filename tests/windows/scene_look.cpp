// scene-look: what the Wine scenes read back from the desktop. It looks at windows and the
// clipboard and changes nothing but the foreground window (activate). Texts are UTF-8 on
// standard output; a FILE holds the expected text in UTF-8.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "win32.h"

namespace {

constexpr std::string_view kUsage =
    "usage: scene-look COMMAND [ARGUMENT...]\n"
    "  windows                    list the top-level windows: handle, visible, process, class,\n"
    "                             title\n"
    "  text TITLE [CLASS]         the texts of the window titled TITLE: its title and each\n"
    "                             child's class and text, or only the text of its first child\n"
    "                             of CLASS\n"
    "  foreground                 the title of the foreground window\n"
    "  process TITLE              the program file of the window's process\n"
    "  size TITLE                 the window's width and height, as WIDTHxHEIGHT\n"
    "  image TITLE FILE           the window's pixels on the screen, once they hold still (two\n"
    "                             reads 100 ms apart agree), as a BMP file; prints its size\n"
    "  centre TITLE CLASS         the screen point at the middle of its first child of CLASS,\n"
    "                             as X Y (where a click lands on it)\n"
    "  clipboard                  the text on the clipboard\n"
    "  clipboard-files            the paths of a file drop on the clipboard, one a line\n"
    "  clipboard-formats          the formats on the clipboard\n"
    "  clipboard-bytes NAME       the bytes of the registered format NAME on the clipboard, in\n"
    "                             hexadecimal\n"
    "  clipboard-image            the size of the bitmap on the clipboard, as WIDTHxHEIGHT\n"
    "  activate TITLE             ask for the window to become the foreground window\n"
    "  text-is TITLE CLASS FILE   succeeds when that child's text is the text of FILE\n"
    "  clipboard-is FILE          succeeds when the clipboard's text is the text of FILE\n"
    "  foreground-is TITLE        succeeds when the foreground window has that title\n"
    "  has-class CLASS            succeeds when a top-level window (hidden or not) is of CLASS\n"
    "  rect CLASS                 the screen rectangle (LEFT TOP RIGHT BOTTOM) of the first\n"
    "                             visible window of CLASS, top-level or a child of one\n"
    "  not COMMAND...             succeeds when COMMAND does not, and the other way round\n"
    "  wait SECONDS COMMAND...    repeats COMMAND until it succeeds, for at most SECONDS\n"
    "Exit status: 0 found or true, 1 not found or false, 2 usage error.\n";

constexpr int kFalse = 1;
constexpr int kUsageError = 2;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// Bytes to standard output as they are (no line-end translation).
void Out(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

// Failures and predicates that do not hold explain themselves on standard error; while a
// command is repeated, only the message of its last attempt is shown.
bool Repeating = false;
std::string HeldMessage;

void Say(const std::string& line) {
    if (Repeating) {
        HeldMessage = line;
        return;
    }
    std::fputs(("scene-look: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Text that is quoted in a message: line ends shown as \r and \n.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\n') {
            quoted += "\\n";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

bool ReadFileText(const WCHAR* path, std::wstring& text) {
    FILE* file = _wfopen(path, L"rb");
    if (!file) {
        Say("cannot read " + Utf8(path));
        return false;
    }
    std::string bytes;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    text = Wide(bytes);
    return true;
}

std::wstring WindowText(HWND window) {
    // Through the message, with a time-out, so that a hung window cannot hold the looker.
    WCHAR text[32768] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 2000, &length)) {
        return {};
    }
    return std::wstring(text, std::wcslen(text));
}

std::wstring ClassOf(HWND window) {
    WCHAR name[256] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::string Handle(HWND window) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
    return text;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// The visible top-level window with exactly that title.
HWND Find(const WCHAR* title) {
    for (HWND window : TopLevelWindows()) {
        if (IsWindowVisible(window) && WindowText(window) == title) return window;
    }
    Say("no visible window titled " + Quoted(Utf8(title)));
    return nullptr;
}

HWND FindChild(HWND parent, const WCHAR* class_name) {
    for (HWND child : Children(parent)) {
        if (ClassOf(child) == class_name) return child;
    }
    Say("no child of class " + Utf8(class_name));
    return nullptr;
}

std::wstring ProcessImage(HWND window) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return {};
    WCHAR path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    return found ? std::wstring(path, size) : std::wstring();
}

// The clipboard, opened for reading; another program may hold it for a moment.
class OpenedClipboard {
public:
    OpenedClipboard() {
        for (int attempt = 0; attempt < 100 && !open_; ++attempt) {
            open_ = OpenClipboard(nullptr);
            if (!open_) Sleep(10);
        }
        if (!open_) Say("the clipboard stays open in another program");
    }
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    explicit operator bool() const { return open_; }

private:
    bool open_ = false;
};

bool ClipboardText(std::wstring& text) {
    OpenedClipboard clipboard;
    if (!clipboard) return false;
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* locked = data ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
    if (!locked) {
        Say("no text on the clipboard");
        return false;
    }
    text.assign(locked, wcsnlen(locked, GlobalSize(data) / sizeof(WCHAR)));
    GlobalUnlock(data);
    return true;
}

int Windows() {
    for (HWND window : TopLevelWindows()) {
        DWORD process_id = 0;
        GetWindowThreadProcessId(window, &process_id);
        Out(Handle(window) + "\t" + (IsWindowVisible(window) ? "visible" : "hidden") + "\t" +
            std::to_string(process_id) + "\t" + Utf8(ClassOf(window)) + "\t" +
            Utf8(WindowText(window)) + "\n");
    }
    return 0;
}

int Text(const WCHAR* title, const WCHAR* class_name) {
    const HWND window = Find(title);
    if (!window) return kFalse;
    if (class_name) {
        const HWND child = FindChild(window, class_name);
        if (!child) return kFalse;
        Out(Utf8(WindowText(child)));
        return 0;
    }
    Out(Utf8(WindowText(window)) + "\n");
    for (HWND child : Children(window)) {
        Out(Utf8(ClassOf(child)) + "\t" + Quoted(Utf8(WindowText(child))) + "\n");
    }
    return 0;
}

int Foreground() {
    const HWND window = GetForegroundWindow();
    if (!window) {
        Say("no foreground window");
        return kFalse;
    }
    Out(Utf8(WindowText(window)) + "\n");
    return 0;
}

int Process(const WCHAR* title) {
    const HWND window = Find(title);
    if (!window) return kFalse;
    const std::wstring image = ProcessImage(window);
    if (image.empty()) {
        Say("the window's process cannot be queried");
        return kFalse;
    }
    Out(Utf8(image) + "\n");
    return 0;
}

std::string Size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height) + "\n";
}

int WindowSize(const WCHAR* title) {
    const HWND window = Find(title);
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect)) return kFalse;
    Out(Size(rect.right - rect.left, rect.bottom - rect.top));
    return 0;
}

int Centre(const WCHAR* title, const WCHAR* class_name) {
    const HWND window = Find(title);
    const HWND child = window ? FindChild(window, class_name) : nullptr;
    RECT rect{};
    if (!child || !GetWindowRect(child, &rect)) return kFalse;
    Out(std::to_string((rect.left + rect.right) / 2) + " " +
        std::to_string((rect.top + rect.bottom) / 2) + "\n");
    return 0;
}

// The pixels of the window's area of the screen, 32 bits each, rows from the bottom.
bool ScreenPixels(HWND window, BITMAPINFOHEADER& header, std::vector<unsigned char>& pixels) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return false;
    header = BITMAPINFOHEADER{};
    header.biSize = sizeof(header);
    header.biWidth = rect.right - rect.left;
    header.biHeight = rect.bottom - rect.top;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    if (header.biWidth <= 0 || header.biHeight <= 0) return false;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, header.biWidth, header.biHeight);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    bool read = BitBlt(memory, 0, 0, header.biWidth, header.biHeight, screen, rect.left, rect.top,
                       SRCCOPY) != 0;
    SelectObject(memory, previous);
    pixels.assign(static_cast<size_t>(header.biWidth) * header.biHeight * 4, 0);
    read = read &&
           GetDIBits(memory, bitmap, 0, static_cast<UINT>(header.biHeight), pixels.data(),
                     reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == header.biHeight;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return read;
}

int Image(const WCHAR* title, const WCHAR* path) {
    BITMAPINFOHEADER header{}, before{};
    std::vector<unsigned char> pixels, earlier;
    for (int attempt = 0;; ++attempt) {
        const HWND window = Find(title);
        if (!window) return kFalse;
        if (!ScreenPixels(window, header, pixels)) {
            Say("the window's pixels cannot be read");
            return kFalse;
        }
        if (attempt > 0 && header.biWidth == before.biWidth && header.biHeight == before.biHeight &&
            pixels == earlier) {
            break;
        }
        if (attempt == 50) {
            Say("the window's pixels do not hold still");
            return kFalse;
        }
        before = header;
        earlier.swap(pixels);
        Sleep(100);
    }
    BITMAPFILEHEADER file_header{};
    file_header.bfType = 0x4D42;  // "BM"
    file_header.bfOffBits = sizeof(file_header) + sizeof(header);
    file_header.bfSize = static_cast<DWORD>(file_header.bfOffBits + pixels.size());
    FILE* file = _wfopen(path, L"wb");
    if (!file) {
        Say("cannot write " + Utf8(path));
        return kUsageError;
    }
    const bool written = std::fwrite(&file_header, sizeof(file_header), 1, file) == 1 &&
                         std::fwrite(&header, sizeof(header), 1, file) == 1 &&
                         std::fwrite(pixels.data(), pixels.size(), 1, file) == 1;
    if (std::fclose(file) != 0 || !written) {
        Say("cannot write " + Utf8(path));
        return kUsageError;
    }
    Out(Size(header.biWidth, header.biHeight));
    return 0;
}

int ClipboardImage() {
    OpenedClipboard clipboard;
    if (!clipboard) return kFalse;
    const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP facts{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(facts), &facts)) {
        Say("no bitmap on the clipboard");
        return kFalse;
    }
    Out(Size(facts.bmWidth, facts.bmHeight));
    return 0;
}

int Clipboard() {
    std::wstring text;
    if (!ClipboardText(text)) return kFalse;
    Out(Utf8(text));
    return 0;
}

int ClipboardFiles() {
    OpenedClipboard clipboard;
    if (!clipboard) return kFalse;
    const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    if (!drop) {
        Say("no file drop on the clipboard");
        return kFalse;
    }
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        WCHAR path[MAX_PATH] = {};
        DragQueryFileW(drop, i, path, MAX_PATH);
        Out(Utf8(path) + "\n");
    }
    return 0;
}

// The bytes of the registered format of that name on the clipboard, in hexadecimal.
int ClipboardBytes(const WCHAR* name) {
    const UINT format = RegisterClipboardFormatW(name);
    OpenedClipboard clipboard;
    if (!clipboard) return kFalse;
    const HANDLE data = format != 0 ? GetClipboardData(format) : nullptr;
    const auto* bytes = data ? static_cast<const unsigned char*>(GlobalLock(data)) : nullptr;
    if (bytes == nullptr) {
        Say("no " + Utf8(name) + " on the clipboard");
        return kFalse;
    }
    std::string hex;
    for (SIZE_T i = 0; i < GlobalSize(data); ++i) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    GlobalUnlock(data);
    Out(hex + "\n");
    return 0;
}

int ClipboardFormats() {
    OpenedClipboard clipboard;
    if (!clipboard) return kFalse;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        WCHAR name[256] = {};
        GetClipboardFormatNameW(format, name, static_cast<int>(std::size(name)));
        Out(std::to_string(format) + "\t" + Utf8(name) + "\n");
    }
    return 0;
}

int TextIs(const WCHAR* title, const WCHAR* class_name, const WCHAR* path) {
    std::wstring expected;
    if (!ReadFileText(path, expected)) return kUsageError;
    const HWND window = Find(title);
    const HWND child = window ? FindChild(window, class_name) : nullptr;
    if (!child) return kFalse;
    const std::wstring text = WindowText(child);
    if (text == expected) return 0;
    Say("the " + Utf8(class_name) + " holds " + Quoted(Utf8(text)) + ", not " +
        Quoted(Utf8(expected)));
    return kFalse;
}

int ClipboardIs(const WCHAR* path) {
    std::wstring expected, text;
    if (!ReadFileText(path, expected)) return kUsageError;
    if (!ClipboardText(text)) return kFalse;
    if (text == expected) return 0;
    Say("the clipboard holds " + Quoted(Utf8(text)) + ", not " + Quoted(Utf8(expected)));
    return kFalse;
}

int ForegroundIs(const WCHAR* title) {
    const HWND window = GetForegroundWindow();
    const std::wstring text = window ? WindowText(window) : L"";
    if (window && text == title) return 0;
    Say("the foreground window is " + (window ? Quoted(Utf8(text)) : "none") + ", not " +
        Quoted(Utf8(title)));
    return kFalse;
}

int HasClass(const WCHAR* class_name) {
    for (HWND window : TopLevelWindows()) {
        if (ClassOf(window) == class_name) return 0;
    }
    Say("no window of class " + Utf8(class_name));
    return kFalse;
}

int Rect(const WCHAR* class_name) {
    for (HWND window : TopLevelWindows()) {
        std::vector<HWND> candidates = Children(window);
        candidates.insert(candidates.begin(), window);
        for (HWND candidate : candidates) {
            RECT rect{};
            if (ClassOf(candidate) == class_name && IsWindowVisible(candidate) &&
                GetWindowRect(candidate, &rect)) {
                Out(std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                    std::to_string(rect.right) + " " + std::to_string(rect.bottom) + "\n");
                return 0;
            }
        }
    }
    Say("no visible window of class " + Utf8(class_name));
    return kFalse;
}

// Asks for the foreground; the change shows a moment later (foreground-is).
int Activate(const WCHAR* title) {
    const HWND window = Find(title);
    if (!window) return kFalse;
    if (SetForegroundWindow(window)) return 0;
    Say("SetForegroundWindow refused");
    return kFalse;
}

int Run(int argc, WCHAR** argv);

// Repeats a command every 20 ms until it succeeds; the last failure's message is the one kept.
int Wait(int argc, WCHAR** argv) {
    wchar_t* end = nullptr;
    const double seconds = std::wcstod(argv[0], &end);
    if (end == argv[0] || *end || seconds <= 0) return kUsageError;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    Repeating = true;
    int result;
    while ((result = Run(argc - 1, argv + 1)) == kFalse && GetTickCount64() < deadline) {
        Sleep(20);
    }
    Repeating = false;
    if (result == kFalse) Say(HeldMessage + " (after " + Utf8(argv[0]) + " s)");
    return result;
}

int Not(int argc, WCHAR** argv) {
    const bool repeating = Repeating;
    Repeating = true;  // the command's own complaint is the good case here
    const int result = Run(argc, argv);
    Repeating = repeating;
    if (result == kFalse) return 0;
    if (result != 0) return result;
    std::string command;
    for (int i = 0; i < argc; ++i) {
        if (i) command += ' ';
        command += Utf8(argv[i]);
    }
    Say("it holds: " + command);
    return kFalse;
}

int Run(int argc, WCHAR** argv) {
    if (argc < 1) return kUsageError;
    const std::wstring command = argv[0];
    const int arguments = argc - 1;
    WCHAR** const a = argv + 1;
    if (command == L"windows" && arguments == 0) return Windows();
    if (command == L"rect" && arguments == 1) return Rect(a[0]);
    if (command == L"text" && (arguments == 1 || arguments == 2)) {
        return Text(a[0], arguments == 2 ? a[1] : nullptr);
    }
    if (command == L"foreground" && arguments == 0) return Foreground();
    if (command == L"process" && arguments == 1) return Process(a[0]);
    if (command == L"size" && arguments == 1) return WindowSize(a[0]);
    if (command == L"image" && arguments == 2) return Image(a[0], a[1]);
    if (command == L"centre" && arguments == 2) return Centre(a[0], a[1]);
    if (command == L"clipboard" && arguments == 0) return Clipboard();
    if (command == L"clipboard-image" && arguments == 0) return ClipboardImage();
    if (command == L"clipboard-files" && arguments == 0) return ClipboardFiles();
    if (command == L"clipboard-formats" && arguments == 0) return ClipboardFormats();
    if (command == L"clipboard-bytes" && arguments == 1) return ClipboardBytes(a[0]);
    if (command == L"activate" && arguments == 1) return Activate(a[0]);
    if (command == L"text-is" && arguments == 3) return TextIs(a[0], a[1], a[2]);
    if (command == L"clipboard-is" && arguments == 1) return ClipboardIs(a[0]);
    if (command == L"foreground-is" && arguments == 1) return ForegroundIs(a[0]);
    if (command == L"has-class" && arguments == 1) return HasClass(a[0]);
    if (command == L"not" && arguments >= 1) return Not(arguments, a);
    if (command == L"wait" && arguments >= 2) return Wait(arguments, a);
    return kUsageError;
}

}  // namespace

int wmain(int argc, WCHAR** argv) {
    const int result = Run(argc - 1, argv + 1);
    if (result == kUsageError) std::fputs(kUsage.data(), stderr);
    return result;
}
