/*
 * Tests the conversions between UTF-16 and UTF-8 in both directions. Each table of texts is
 * converted once leniently, where ill-formed input becomes U+FFFD, and once with the flag that
 * makes such input an error. Conversions follow the two-call pattern: a call without a buffer
 * gives the size, and a second call fills a buffer of exactly that size. Separate checks cover
 * terminated input, buffers that are too small and parameters that are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

// The conversion as a caller does it: size query, then the conversion; -1 for a failure.
struct Converted {
    // Bytes written by the second call, or 0 if either call failed.
    int result;
    std::string bytes;
    // The last error when result is 0, otherwise 0.
    DWORD error;
};

// Passes the length explicitly, so no terminator is counted or written. An empty text has length
// 0, which the function refuses, and therefore comes back as a failure.
Converted ToUTF8(const std::u16string& text, DWORD flags) {
    const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size == 0) return {0, {}, GetLastError()};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                            bytes.data(), size, nullptr, nullptr);
    return {written, bytes, written == 0 ? GetLastError() : 0};
}

TEST(WideCharToMultiByte, EncodesAndTreatsUnpairedSurrogatesByTheFlag) {
    struct Case {
        std::u16string text;
        std::string lenient;  // without the flag
        bool valid;           // with WC_ERR_INVALID_CHARS
    };
    // In the row with two high surrogates the first one is alone and becomes EF BF BD, while the
    // second pairs with \xDC00 to U+10000, F0 90 80 80, giving 7 bytes.
    const Case cases[] = {
        {u"a", "a", true},
        {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac", true},
        {u"\U0001F600", "\xf0\x9f\x98\x80", true},
        {u"a\xD800", "a\xef\xbf\xbd", false},  // high surrogate at the end
        {u"\xDC00z", "\xef\xbf\xbdz", false},  // low surrogate alone
        {u"\xD800\xD800\xDC00", "\xef\xbf\xbd\xf0\x90\x80\x80", false},
        {u"\xDBFFx", "\xef\xbf\xbdx", false},  // high surrogate before a non-surrogate
    };
    for (const Case& c : cases) {
        const Converted lenient = ToUTF8(c.text, 0);
        EXPECT_EQ(lenient.bytes, c.lenient);
        EXPECT_EQ(lenient.result, static_cast<int>(c.lenient.size()));
        const Converted strict = ToUTF8(c.text, WC_ERR_INVALID_CHARS);
        if (c.valid) {
            EXPECT_EQ(strict.bytes, c.lenient);
        } else {
            EXPECT_EQ(strict.result, 0);
            EXPECT_EQ(strict.error, ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

TEST(WideCharToMultiByte, TerminatedInputCountsTheTerminatorAndSmallBuffersFail) {
    // A length of -1 reads up to the terminator and counts it: one byte for h, two for U+00E9 and
    // one for the zero make 4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9", -1, nullptr, 0, nullptr, nullptr), 4);
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9", -1, out, 4, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), std::string("h\xc3\xa9\0", 4));
    // One byte short, the call returns 0 rather than the number of bytes that would have fitted.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9", -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    struct Bad {
        UINT code_page;
        DWORD flags;
        int length;
        BOOL* used_default;
        DWORD error;
    };
    BOOL used = FALSE;
    // Each row departs from a valid call in a single parameter, so the error belongs to that
    // parameter. UTF-8 does not accept a place to report the default character.
    const Bad bad[] = {
        {1252, 0, 1, nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0x400, 1, nullptr, ERROR_INVALID_FLAGS},
        {CP_UTF8, 0, 0, nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, 1, &used, ERROR_INVALID_PARAMETER},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(WideCharToMultiByte(b.code_page, b.flags, u"a", b.length, nullptr, 0, nullptr,
                                      b.used_default),
                  0);
        EXPECT_EQ(GetLastError(), b.error);
    }
}

TEST(MultiByteToWideChar, DecodesAndReplacesEachIllFormedPart) {
    struct Case {
        std::string bytes;
        std::u16string lenient;
        bool valid;
    };
    // One U+FFFD stands for the longest start of a valid sequence, otherwise for a single byte. E2
    // 82 could have been completed, so it gives one; A0 may not follow ED, so ED A0 80 gives
    // three. In the first row 7 bytes become 4 units, as U+1F600 takes a surrogate pair.
    const Case cases[] = {
        {"a\xc3\xa9\xf0\x9f\x98\x80", u"a\u00e9\U0001F600", true},
        {"\xc0\x80", u"\uFFFD\uFFFD", false},                      // overlong: no valid lead
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD", false},            // an encoded surrogate
        {"\xe2\x82", u"\uFFFD", false},                            // cut short
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
        {"\xe2\x82z", u"\uFFFDz", false},
    };
    for (const Case& c : cases) {
        const int length = static_cast<int>(c.bytes.size());
        const int size = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), length, nullptr, 0);
        // Stops the test on a wrong size, because the buffer below is made from it.
        ASSERT_EQ(size, static_cast<int>(c.lenient.size())) << c.bytes;
        std::u16string wide(static_cast<std::size_t>(size), u'\0');
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), length, wide.data(), size), size);
        EXPECT_EQ(wide, c.lenient);
        const int strict =
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), length, nullptr, 0);
        if (c.valid) {
            EXPECT_EQ(strict, size);
        } else {
            EXPECT_EQ(strict, 0);
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
    // Two letters and the terminator, which -1 includes in the count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
}

}  // namespace
