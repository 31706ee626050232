/*
 * Checks the text and the returned length of wsprintfW against fixed expectations. Most cases go
 * through one helper, which formats into a local buffer, compares the returned length with the
 * text up to its null and hands the text back. The truncation case calls the function directly to
 * see the count at its limit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "win32.h"

namespace {

template <typename... Arguments>
std::u16string Format(const WCHAR* format, Arguments... arguments) {
    // wsprintfW takes no buffer size and writes at most 1024 characters, the null included, so a
    // smaller buffer could be overrun.
    WCHAR buffer[1024];
    const int length = wsprintfW(buffer, format, arguments...);
    EXPECT_EQ(length, static_cast<int>(std::u16string(buffer).size()));
    return buffer;
}

TEST(Wsprintf, FormatsNumbersCharactersAndWideStrings) {
    const LONG most = INT32_MAX, least = INT32_MIN;
    EXPECT_EQ(Format(TEXT("%d|%i|%d"), 0, 42, -7), u"0|42|-7");
    EXPECT_EQ(Format(TEXT("%ld %ld"), most, least), u"2147483647 -2147483648");
    EXPECT_EQ(Format(TEXT("%u %x %X %#x %lu"), 4000000000u, 255u, 255u, 255u, DWORD{7}),
              u"4000000000 ff FF 0xff 7");
    // The sign counts towards the width, so -42 in five places gets two zeros, while a precision
    // of 3 asks for three digits.
    EXPECT_EQ(Format(TEXT("[%5d][%-5d][%05d][%.3d]"), 42, 42, -42, 7),
              u"[   42][42   ][-0042][007]");
    EXPECT_EQ(Format(TEXT("%s=%ls=%hs"), TEXT("wide"), TEXT("also"), "narrow"),
              u"wide=also=narrow");
    EXPECT_EQ(Format(TEXT("[%6s][%-6s][%.2s]"), TEXT("ab"), TEXT("ab"), TEXT("abc")),
              u"[    ab][ab    ][ab]");
    EXPECT_EQ(Format(TEXT("%c%c 100%%"), TEXT('o'), TEXT('k')), u"ok 100%");
    EXPECT_EQ(Format(TEXT("%s"), static_cast<const WCHAR*>(nullptr)), u"(null)");
}

TEST(Wsprintf, WritesTheStopSummaryAsTheServiceFormatsIt) {
    const LONG generation = 12;
    EXPECT_EQ(Format(TEXT("NarrixVocalizeStop\nEXIT NarrixVocalizeStop\nSpeechBusy = %d\n"
                          "SpeechGeneration = %ld\nStop requested = %s"),
                     1, generation, TEXT("YES")),
              u"NarrixVocalizeStop\nEXIT NarrixVocalizeStop\nSpeechBusy = 1\n"
              u"SpeechGeneration = 12\nStop requested = YES");
}

TEST(Wsprintf, WritesTheClipboardListenerReportWithItsWindowHandle) {
    // The handle prints as 16 upper-case hexadecimal digits with leading zeros and no 0x, which is
    // the width of a 64-bit pointer.
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1A2B0));
    EXPECT_EQ(Format(TEXT("Stage: %lu\r\nWindows error: %lu\r\nMainWindow valid: %lu\r\n"
                          "MainWindow handle: %p"),
                     DWORD{4}, DWORD{1400}, DWORD{1}, window),
              u"Stage: 4\r\nWindows error: 1400\r\nMainWindow valid: 1\r\n"
              u"MainWindow handle: 000000000001A2B0");
}

TEST(Wsprintf, StopsAt1023Characters) {
    // Of the 1500 characters 1023 are kept, and the null takes the last of the 1024 places.
    const std::u16string long_text(1500, u'x');
    WCHAR buffer[1024];
    EXPECT_EQ(wsprintfW(buffer, TEXT("%s"), long_text.c_str()), 1023);
    EXPECT_EQ(std::u16string(buffer), long_text.substr(0, 1023));
}

}  // namespace
