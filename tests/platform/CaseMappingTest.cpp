// Case mapping and character types of UTF-16 units over the whole Unicode range.
#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

std::u16string Upper(std::u16string text) {
    EXPECT_EQ(CharUpperBuffW(text.data(), static_cast<DWORD>(text.size())), text.size());
    return text;
}

std::u16string Lower(std::u16string text) {
    EXPECT_EQ(CharLowerBuffW(text.data(), static_cast<DWORD>(text.size())), text.size());
    return text;
}

TEST(CaseMapping, MapsEveryScriptOneUnitAtATime) {
    struct Case {
        std::u16string text, upper, lower;
    };
    const Case cases[] = {
        {u"abc XYZ 123 -'", u"ABC XYZ 123 -'", u"abc xyz 123 -'"},
        {u"\u00e9cole \u00c9COLE", u"\u00c9COLE \u00c9COLE", u"\u00e9cole \u00e9cole"},
        {u"\u03b4\u0394 \u0436\u0416", u"\u0394\u0394 \u0416\u0416", u"\u03b4\u03b4 \u0436\u0436"},
        // Simple mappings only: sharp s keeps its form, the Turkish dotted I lowers to i.
        {u"\u00df \u0130 \u0131", u"\u00df \u0130 I", u"\u00df i \u0131"},
        // Surrogates are units of their own and stay, so Deseret letters are not mapped.
        {u"\U00010428\U00010400", u"\U00010428\U00010400", u"\U00010428\U00010400"},
        {u"\u4e2d\u6587 \u0661", u"\u4e2d\u6587 \u0661", u"\u4e2d\u6587 \u0661"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Upper(c.text), c.upper);
        EXPECT_EQ(Lower(c.text), c.lower);
    }
    std::u16string partly = u"abcd";
    EXPECT_EQ(CharUpperBuffW(partly.data(), 2), 2u);
    EXPECT_EQ(partly, u"ABcd");
}

TEST(CharacterTypes, TellLettersAndDigitsOfAnyScriptFromTheRest) {
    struct Case {
        char16_t unit;
        WORD set;    // bits that must be set
        WORD clear;  // bits that must be clear
    };
    const Case cases[] = {
        {u'a', C1_ALPHA | C1_LOWER | C1_XDIGIT | C1_DEFINED, C1_DIGIT | C1_UPPER},
        {u'Z', C1_ALPHA | C1_UPPER, C1_DIGIT | C1_LOWER},
        {u'7', C1_DIGIT | C1_XDIGIT, C1_ALPHA},
        {u'\u0663', C1_DIGIT, C1_ALPHA},             // ARABIC-INDIC DIGIT THREE
        {u'\u00e9', C1_ALPHA | C1_LOWER, C1_DIGIT},  // é
        {u'\u4e2d', C1_ALPHA, C1_DIGIT | C1_UPPER},  // an ideograph
        {u'\'', C1_PUNCT, C1_ALPHA | C1_DIGIT},
        {u'-', C1_PUNCT, C1_ALPHA | C1_DIGIT},
        {u'$', C1_PUNCT, C1_ALPHA},
        {u' ', C1_SPACE | C1_BLANK, C1_ALPHA | C1_PUNCT},
        {u'\t', C1_SPACE | C1_BLANK | C1_CNTRL, C1_ALPHA},
        {u'\r', C1_SPACE | C1_CNTRL, C1_ALPHA | C1_BLANK},
        {u'\xD801', 0, C1_ALPHA | C1_DIGIT},  // half of a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        WORD type = 0xFFFF;
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &c.unit, 1, &type));
        EXPECT_EQ(type & c.set, c.set);
        EXPECT_EQ(type & c.clear, 0);
    }
}

TEST(CharacterTypes, ALengthOfMinusOneIncludesTheTerminatorAndBadCallsFail) {
    WORD types[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, u"a1", -1, types));
    EXPECT_NE(types[0] & C1_ALPHA, 0);
    EXPECT_NE(types[1] & C1_DIGIT, 0);
    EXPECT_EQ(types[2] & (C1_ALPHA | C1_DIGIT), 0);  // the terminator, a control character
    EXPECT_EQ(types[3], 0xFFFF);

    EXPECT_FALSE(GetStringTypeW(2 /* CT_CTYPE2 */, u"a", 1, types));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, u"a", 0, types));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, nullptr, 1, types));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    WCHAR same[2] = {u'a', 0};
    EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, same, 1, reinterpret_cast<LPWORD>(same)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
