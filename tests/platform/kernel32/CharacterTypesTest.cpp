// Character types as the Windows build gets them (the check under Wine compares every unit of the
// basic plane; these are the cases the program relies on and the edges).
#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

TEST(CharacterTypes, TellLettersMarksDigitsAndTheRestOfAnyScript) {
    struct Case {
        char16_t unit;
        WORD ctype1, ctype2, ctype3;  // the whole types
    };
    constexpr WORD kLetter = C1_ALPHA | C1_DEFINED;
    const Case cases[] = {
        {u'a', kLetter | C1_LOWER | C1_XDIGIT, C2_LEFTTORIGHT, C3_ALPHA | C3_HALFWIDTH},
        {u'Z', kLetter | C1_UPPER, C2_LEFTTORIGHT, C3_ALPHA | C3_HALFWIDTH},
        {u'7', C1_DIGIT | C1_XDIGIT | C1_DEFINED, C2_EUROPENUMBER, C3_HALFWIDTH},
        {u'\u0663', C1_DIGIT | C1_DEFINED, C2_ARABICNUMBER, 0},  // ARABIC-INDIC DIGIT THREE
        // Latin-1's accented letters are diacritic and non-spacing, later ones diacritic only.
        {u'\u00e9', kLetter | C1_LOWER, C2_LEFTTORIGHT, C3_ALPHA | C3_DIACRITIC | C3_NONSPACING},
        {u'\u0101', kLetter | C1_LOWER, C2_LEFTTORIGHT, C3_ALPHA | C3_DIACRITIC},
        // A combining accent is no letter: it continues the one before it.
        {u'\u0301', C1_DEFINED, C2_OTHERNEUTRAL, C3_NONSPACING | C3_DIACRITIC},
        {u'\u093f', C1_DEFINED, C2_LEFTTORIGHT, C3_VOWELMARK},  // DEVANAGARI VOWEL SIGN I
        {u'\u05d0', kLetter, C2_RIGHTTOLEFT, C3_ALPHA},         // HEBREW LETTER ALEF
        {u'\u30a2', kLetter, C2_LEFTTORIGHT, C3_ALPHA | C3_KATAKANA | C3_FULLWIDTH},
        {u'\u4e2d', kLetter, C2_LEFTTORIGHT, C3_ALPHA | C3_IDEOGRAPH},
        {u'\u0640', kLetter, C2_RIGHTTOLEFT, C3_ALPHA | C3_KASHIDA | C3_LEXICAL},
        {u'\'', C1_PUNCT | C1_DEFINED, C2_OTHERNEUTRAL, C3_LEXICAL | C3_HALFWIDTH},
        {u'-', C1_PUNCT | C1_DEFINED, C2_EUROPESEPARATOR, C3_LEXICAL | C3_HALFWIDTH},
        {u'$', C1_PUNCT | C1_DEFINED, C2_EUROPETERMINATOR, C3_SYMBOL | C3_LEXICAL | C3_HALFWIDTH},
        {u'\u20ac', C1_DEFINED, C2_EUROPETERMINATOR, C3_SYMBOL},  // a symbol, no punctuation
        {u' ', C1_SPACE | C1_BLANK | C1_DEFINED, C2_WHITESPACE, C3_SYMBOL | C3_HALFWIDTH},
        {u'\t', C1_SPACE | C1_BLANK | C1_CNTRL | C1_DEFINED, C2_SEGMENTSEPARATOR, C3_SYMBOL},
        {u'\r', C1_SPACE | C1_CNTRL | C1_DEFINED, C2_BLOCKSEPARATOR, C3_SYMBOL},
        {u'\xD801', C1_DEFINED, C2_LEFTTORIGHT, C3_HIGHSURROGATE},
        {u'\xDC28', C1_DEFINED, C2_LEFTTORIGHT, C3_LOWSURROGATE},
        {u'\x0378', 0, C2_NOTAPPLICABLE, 0},  // not assigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        WORD types[3] = {0xFFFF, 0xFFFF, 0xFFFF};
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &c.unit, 1, &types[0]));
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE2, &c.unit, 1, &types[1]));
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE3, &c.unit, 1, &types[2]));
        EXPECT_EQ(types[0], c.ctype1);
        EXPECT_EQ(types[1], c.ctype2);
        EXPECT_EQ(types[2], c.ctype3);
    }
    // The units of a pair are typed as surrogates, whatever the character is.
    const std::u16string pair = u"\U00010400";
    WORD types[2] = {};
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, reinterpret_cast<LPCWCH>(pair.data()), 2, types));
    EXPECT_EQ(types[0], C1_DEFINED);
    EXPECT_EQ(types[1], C1_DEFINED);
}

TEST(CharacterTypes, ALengthOfMinusOneIncludesTheTerminatorAndBadCallsFail) {
    WORD types[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, u"a1", -1, types));
    EXPECT_NE(types[0] & C1_ALPHA, 0);
    EXPECT_NE(types[1] & C1_DIGIT, 0);
    EXPECT_EQ(types[2], C1_CNTRL | C1_DEFINED);  // the terminator, a control character
    EXPECT_EQ(types[3], 0xFFFF);
    types[0] = 0xFFFF;
    EXPECT_TRUE(GetStringTypeW(CT_CTYPE3, u"a", 0, types));  // nothing to type
    EXPECT_EQ(types[0], 0xFFFF);

    for (const DWORD kind : {0u, CT_CTYPE1 | CT_CTYPE3, 8u}) {
        EXPECT_FALSE(GetStringTypeW(kind, u"a", 1, types));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    }
    EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, nullptr, 1, types));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    WCHAR same[2] = {u'a', 0};
    EXPECT_FALSE(GetStringTypeW(CT_CTYPE1, same, 1, reinterpret_cast<LPWORD>(same)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
