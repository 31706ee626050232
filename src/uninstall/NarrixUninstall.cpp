// uninstall.exe, which the list of installed programs starts to remove Narrix ("/S" for silent
// mode). The removal itself is the uninstaller made from installer/Uninstall.nsi, carried here
// as a resource: a copy of it runs from a folder of its own in the user's temporary folder, and
// this process waits for it, so that a program that waits for uninstall.exe finds the work
// done. Such an uninstaller cannot delete the file it runs from, so it leaves to this program
// what holds that file: this file, the installation's folder, the folders the installation made
// (recorded in its uninstall entry) and the copy. A running program cannot delete its own file
// either, but it can move it: this file goes to the temporary folder, and a hidden command
// prompt deletes it there once this process has ended. The exit code is the removal's: 0 once
// it is done; otherwise (the user cancelled) everything stays.
#include <string>
#include <vector>

#include "NarrixUninstallResources.h"
#include "win32.h"

namespace {

const WCHAR kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Narrix";
constexpr DWORD kFailed = 2;  // as an uninstaller that could not start

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

std::wstring Parent(const std::wstring& path) {
    const std::size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

// A new empty file of a unique name in the user's temporary folder, or "".
std::wstring NewTemporaryFile() {
    WCHAR folder[MAX_PATH + 1] = {};
    WCHAR name[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"nx", 0, name) == 0) {
        return {};
    }
    return name;
}

std::wstring CreatedFolder() {
    WCHAR value[32768] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"CreatedFolder", RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

bool WriteRemoval(const std::wstring& path) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_NARRIX_REMOVAL), RT_RCDATA);
    const HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(nullptr, found) : 0;
    if (bytes == nullptr || size == 0) return false;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    return CloseHandle(file) && whole;
}

// Starts the program with the command line and, when wait is set, returns its exit code once
// it has ended; kFailed when it did not start.
DWORD Run(const std::wstring& program, std::wstring command_line, DWORD flags, bool wait) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &process)) {
        return kFailed;
    }
    DWORD code = 0;
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
        if (!GetExitCodeProcess(process.hProcess, &code)) code = kFailed;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Deletes a file whose program has just ended (the system may hold it for a moment longer).
void DeleteEndedProgram(const std::wstring& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
        Sleep(20);
    }
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The installation's folder, then each folder above it out to the outermost one the
// installation made, when the installation's folder lies within that one.
std::vector<std::wstring> FoldersToRemove(const std::wstring& folder, const std::wstring& created) {
    std::vector<std::wstring> chain;
    for (std::wstring at = folder; !at.empty(); at = Parent(at)) {
        chain.push_back(at);
        if (!created.empty() && SameFolder(at, created)) return chain;
    }
    return {folder};
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR arguments, int) {
    const std::wstring own = ModulePath();
    const std::wstring folder = Parent(own);
    WCHAR system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (folder.empty() || length == 0 || length >= MAX_PATH) return kFailed;
    // A folder that is a process's current folder cannot be removed: this one's, and so the
    // removal's and the command prompt's, is the system's.
    SetCurrentDirectoryW(system);
    const std::wstring created = CreatedFolder();

    const std::wstring base = NewTemporaryFile();
    if (base.empty() || !DeleteFileW(base.c_str()) || !CreateDirectoryW(base.c_str(), nullptr)) {
        return kFailed;
    }
    const std::wstring removal = base + L"\\uninstall.exe";
    DWORD code = kFailed;
    if (WriteRemoval(removal)) {
        // The folder goes last and unquoted, as the uninstaller reads it.
        code = Run(removal, Quoted(removal) + L" " + arguments + L" /D=" + folder, 0, true);
    }
    DeleteEndedProgram(removal);
    RemoveDirectoryW(base.c_str());
    if (code != 0) return static_cast<int>(code);

    // This file leaves the installation's folder; on another drive than the temporary folder
    // it stays, and the command prompt removes the folders after it.
    std::wstring left = NewTemporaryFile();
    if (left.empty() || !MoveFileExW(own.c_str(), left.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        if (!left.empty()) DeleteFileW(left.c_str());
        left = own;
    }
    std::wstring after;
    for (const std::wstring& path : FoldersToRemove(folder, created)) {
        if (left == own) {
            after += L" & rd " + Quoted(path);
        } else if (!RemoveDirectoryW(path.c_str())) {
            break;  // not empty: it holds files of the user's or of other programs
        }
    }
    const std::wstring shell = std::wstring(system) + L"\\cmd.exe";
    // Once a second, 30 s at most, until this process has ended and its file can go. (No
    // redirections: it has no window to write to, and Wine's prompt takes none in the loop.)
    Run(shell,
        Quoted(shell) + L" /d /c for /l %i in (1,1,30) do (del /q " + Quoted(left) +
            L" & if exist " + Quoted(left) + L" ping -n 2 127.0.0.1)" + after,
        CREATE_NO_WINDOW, false);
    return 0;
}
