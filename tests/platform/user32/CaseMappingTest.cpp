// Case mapping as the Windows build gets it (the check under Wine compares every unit of the basic
// plane; these are the cases the program relies on and the edges).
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

TEST(CaseMapping, MapsEachCharacterToAPartnerThatMapsBack) {
    struct Case {
        std::u16string text, upper, lower;
    };
    const Case cases[] = {
        {u"abc XYZ 123 -'", u"ABC XYZ 123 -'", u"abc xyz 123 -'"},
        {u"\u00e9cole \u00c9COLE", u"\u00c9COLE \u00c9COLE", u"\u00e9cole \u00e9cole"},
        {u"\u03b4\u0394 \u0436\u0416", u"\u0394\u0394 \u0416\u0416", u"\u03b4\u03b4 \u0436\u0436"},
        // Only mappings that map back: the sharp s, the dotless i and the dotted I, the long s,
        // the micro sign, the title-case dz and the Kelvin sign keep their forms.
        {u"\u00df \u0131 \u0130 \u017f \u00b5 \u01c5 \u212a",
         u"\u00df \u0131 \u0130 \u017f \u00b5 \u01c5 \u212a",
         u"\u00df \u0131 \u0130 \u017f \u00b5 \u01c5 \u212a"},
        {u"\u01c4\u01c6", u"\u01c4\u01c4", u"\u01c6\u01c6"},
        // A surrogate pair maps as the character it stands for (Deseret); a bold mathematical
        // capital has no lower case; lone and reversed halves stay.
        {u"\U00010428\U00010400 \U0001D400", u"\U00010400\U00010400 \U0001D400",
         u"\U00010428\U00010428 \U0001D400"},
        {u"\xD801x\xDC28\xD801", u"\xD801X\xDC28\xD801", u"\xD801x\xDC28\xD801"},
        {u"\u4e2d\u6587 \u0661", u"\u4e2d\u6587 \u0661", u"\u4e2d\u6587 \u0661"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Upper(c.text), c.upper);
        EXPECT_EQ(Lower(c.text), c.lower);
    }
}

TEST(CaseMapping, TheLengthBoundsTheTextEvenInsideAPair) {
    std::u16string partly = u"abcd";
    EXPECT_EQ(CharUpperBuffW(partly.data(), 2), 2u);
    EXPECT_EQ(partly, u"ABcd");
    std::u16string cut = u"a\U00010428";
    EXPECT_EQ(CharUpperBuffW(cut.data(), 2), 2u);  // the pair's low half is beyond the length
    EXPECT_EQ(cut, u"A\U00010428");

    SetLastError(0);
    EXPECT_EQ(CharLowerBuffW(partly.data(), 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CharUpperBuffW(nullptr, 3), 0u);
}

}  // namespace
