/*
 * Covers how a program finds its own file name, module handles and exported functions. The name
 * tests compare GetModuleFileNameW with the link /proc/self/exe or with a path chosen through a
 * test hook. The lookup tests go from GetModuleHandleW to GetProcAddress, as a program does when
 * it looks for an optional function, and then make each of the two steps fail on demand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Desktop.h"
#include "TestHooks.h"
#include "win32.h"

namespace {

// Returns the whole buffer, not just the name, so callers can also check the terminator and what
// lies behind it; the length comes back through result. The '#' filling makes characters that were
// not written visible.
std::u16string ModuleFileName(DWORD size, DWORD& result) {
    std::u16string buffer(size, u'#');
    result = GetModuleFileNameW(nullptr, buffer.data(), size);
    return buffer;
}

TEST(GetModuleFileNameW, GivesTheProgramFileInUTF16) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    DWORD length = 0;
    const std::u16string name = ModuleFileName(32768, length);
    ASSERT_EQ(length, program.size());
    // Copying byte by byte into UTF-16 equals decoding only for an ASCII path, so the test expects
    // to run from one.
    EXPECT_EQ(name.substr(0, length), std::u16string(program.begin(), program.end()));
    EXPECT_EQ(name[length], u'\0');
}

TEST(GetModuleFileNameW, TruncatesToTheBufferAndSaysSo) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    DWORD length = 0;
    const std::u16string name = ModuleFileName(5, length);
    // A buffer of 5 takes four characters and a terminator, yet the result is 5, the full buffer
    // size. A name that fits gives a length below the size, so a caller can recognize truncation
    // by the two being equal.
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name.substr(0, 5), std::u16string(program.begin(), program.begin() + 4) + u'\0');
}

TEST(GetModuleFileNameW, ReportsTheFileATestChoseDecodedFromUTF8) {
    // The literal is split because "b" and "e" are hex digits and would otherwise be read as part
    // of the \x9c escape.
    NarrixTest::SetModuleFileName(
        "/tmp/\xc3\x9c"
        "ber/narrix");
    DWORD length = 0;
    const std::u16string name = ModuleFileName(MAX_PATH, length);
    NarrixTest::SetModuleFileName("");
    // The name has 16 UTF-16 units, since the two bytes of U+00DC become one; the 17th compared is
    // the terminator.
    EXPECT_EQ(name.substr(0, length + 1), std::u16string(u"/tmp/\u00dcber/narrix\0", 17));
    NarrixTest::SetModuleFileName("/tmp/\xff/narrix");  // not UTF-8: no wide name
    EXPECT_EQ(GetModuleFileNameW(nullptr, std::u16string(MAX_PATH, u' ').data(), MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    NarrixTest::SetModuleFileName("");
}

}  // namespace

namespace {

TEST(GetModuleHandleW, KnowsTheProgramAndUser32AndLoadsNothingElse) {
    const HMODULE user32 = GetModuleHandleW(u"user32.dll");
    ASSERT_NE(user32, nullptr);
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program, user32);
    struct Case {
        const char16_t* name;
        bool is_user32;
    };
    // Case is ignored and a missing extension is taken as .dll, so "User32" matches. A trailing
    // dot stands for "no extension" and stops that, and a trailing space, a further suffix or a
    // full path does not match either.
    const Case cases[] = {
        {u"USER32.DLL", true},
        {u"User32", true},
        {u"user32.", false},
        {u"user32.dll ", false},
        {u"kernel32.dll", false},
        {u"user32.dll.mui", false},
        {u"", false},
        {u"C:\\Windows\\System32\\user32.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // On success the last error must stay at this 0, so the lookup may not touch it.
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleW(c.name), c.is_user32 ? user32 : nullptr);
        EXPECT_EQ(GetLastError(), c.is_user32 ? 0u : ERROR_MOD_NOT_FOUND);
    }
    // The program's instance names its file too.
    DWORD length = 0;
    const std::u16string by_null = ModuleFileName(MAX_PATH, length);
    std::u16string by_instance(MAX_PATH, u'#');
    EXPECT_EQ(GetModuleFileNameW(program, by_instance.data(), MAX_PATH), length);
    // Both buffers began with the same filling, so they can be compared whole, past the
    // terminator.
    EXPECT_EQ(by_instance, by_null);
}

TEST(GetProcAddress, FindsTheClipboardListenerFunctionsOfUser32ByTheirExactNames) {
    const HMODULE user32 = GetModuleHandleW(u"user32.dll");
    using Listener = BOOL (*)(HWND);
    // The cast passes through void (*)(), the function type that GCC's -Wcast-function-type
    // accepts as a go-between.
    const auto add = reinterpret_cast<Listener>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "AddClipboardFormatListener")));
    const auto remove = reinterpret_cast<Listener>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "RemoveClipboardFormatListener")));
    EXPECT_EQ(add, &AddClipboardFormatListener);
    EXPECT_EQ(remove, &RemoveClipboardFormatListener);
    struct Case {
        HMODULE module;
        LPCSTR name;
        DWORD error;
    };
    // Function names are case-sensitive, unlike module names. An ordinal is a small integer in
    // place of the pointer and must not be read as a string. A value that is no module at all
    // gives a different error from a module without the function.
    const Case cases[] = {
        {user32, "addclipboardformatlistener", ERROR_PROC_NOT_FOUND},
        {user32, "AddClipboardFormatListenerW", ERROR_PROC_NOT_FOUND},
        {user32, reinterpret_cast<LPCSTR>(uintptr_t{1}), ERROR_PROC_NOT_FOUND},  // an ordinal
        {GetModuleHandleW(nullptr), "AddClipboardFormatListener", ERROR_PROC_NOT_FOUND},
        {reinterpret_cast<HMODULE>(uintptr_t{0x7000}), "AddClipboardFormatListener",
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(Modules, EachStepOfTheLookupFailsOnDemand) {
    NarrixTest::FailCall("GetModuleHandleW", ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleW(u"user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    NarrixTest::ClearFailures();
    const HMODULE user32 = GetModuleHandleW(u"user32.dll");
    // The part after the colon limits the failure to one function name, so the other listener
    // function is still found.
    NarrixTest::FailCall("GetProcAddress:AddClipboardFormatListener", ERROR_PROC_NOT_FOUND);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(user32, "AddClipboardFormatListener"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(GetProcAddress(user32, "RemoveClipboardFormatListener"), nullptr);
    NarrixTest::ClearFailures();
    EXPECT_NE(GetProcAddress(user32, "AddClipboardFormatListener"), nullptr);
}

}  // namespace
