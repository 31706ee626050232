#include <gtest/gtest.h>

#include <string>

#include "StreamCapture.h"
#include "TavixVocalize.h"

namespace {

const std::string kNotNumeric = "TavixVocalizer: selected text is not numeric.\n";
const std::string kTooLong =
    "TavixVocalizer: Cannot parse numbers with more than 15 digits without a permit from Ambrose "
    "Tidwell.\n";

struct Case {
    std::string input;
    std::string output;
    std::string error = "";
};

void ExpectPreprocessed(const Case& c) {
    SCOPED_TRACE(c.input);
    StreamCapture capture;
    std::string normalized = "stale";
    EXPECT_TRUE(TavixVocalizePreprocess(c.input, normalized));
    EXPECT_EQ(normalized, c.output);
    EXPECT_EQ(capture.err(), c.error);
    EXPECT_EQ(capture.out(), "");
}

TEST(Preprocess, WorkedExamples) {
    const Case cases[] = {
        {"0", "Zero"},
        {"007", "Seven"},
        {"-5", "Minus five"},
        {"+5", "Five"},
        {"-0", "Minus zero"},
        {"1,000,000", "One million"},
        {"1,5", "Fifteen"},
        {"12,345", "Twelve thousand three hundred forty five"},
        {"101", "One hundred one"},
        {"1001", "One thousand one"},
        {"999,999,999,999,999",
         "Nine hundred ninety nine trillion nine hundred ninety nine billion nine hundred ninety "
         "nine million nine hundred ninety nine thousand nine hundred ninety nine"},
        {"1.05", "One point zero five"},
        {"0.0", "Zero point zero"},
        {"-0.5", "Minus zero point five"},
        {"100%", "One hundred percent"},
        {"50.5%", "Fifty point five percent"},
        {"-2.5%", "Minus two point five percent"},
        {"$0", "Zero dollars and no cents"},
        {"$1", "One dollar and no cents"},
        {"$1.01", "One dollar and one cent"},
        {"$0.01", "Zero dollars and one cent"},
        {"$10.10", "Ten dollars and ten cents"},
        {"$.50", "Zero dollars and fifty cents"},
        {"$1,234,567.89",
         "One million two hundred thirty four thousand five hundred sixty seven dollars and eighty "
         "nine cents"},
        {"-$5", "-Five dollars and no cents"},
        {"+$5", "+Five dollars and no cents"},
        {"$-5", "$-5", kNotNumeric},
        {"$ 5", "$ Five", kNotNumeric},
        {"3.14.15", "Three point one four.Fifteen"},
        {"1.", "One."},
        {".5", ".Five"},
        {"5,%", "Five,%"},
        {"5 %", "Five %"},
        {"abc123", "abcOne hundred twenty three"},
        {"It costs $3.50, or 3.5 dollars.",
         "It costs Three dollars and fifty cents, or Three point five dollars."},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

TEST(Preprocess, EdgeCases) {
    const Case cases[] = {
        {"", ""},
        {"no numbers here", "no numbers here"},
        {"1,000,000,000,000,000", "1,000,000,000,000,000", kTooLong},
        {"1000000000000000", "1000000000000000", kTooLong},
        {"0.1234567890123456",
         "Zero point one two three four five six seven eight nine zero one two "
         "three four five six"},
        {"1000000000000000.5", "1000000000000000.5", kTooLong},
        {"1000000000000000%", "1000000000000000%", kTooLong},
        {"1,000,001", "One million one"},
        {"1000000000000", "One trillion"},
        {"342 115 200 19 20 99",
         "Three hundred forty two One hundred fifteen Two hundred Nineteen "
         "Twenty Ninety nine"},
        {"1,2,3", "One hundred twenty three"},
        {"5kg", "Fivekg"},
        {"555-1234", "Five hundred fifty fiveMinus one thousand two hundred thirty four"},
        {"- 5", "- Five"},
        {"+-5", "+Minus five"},
        {"$", "$"},
        {"a$", "a$"},
        {"$x", "$x", kNotNumeric},
        {"$$5", "$Five dollars and no cents", kNotNumeric},
        {"$1.995", "Two dollars and no cents"},
        {"$1.005", "One dollar and no cents"},
        {"$12.345", "Twelve dollars and thirty five cents"},
        {"$5%", "$5%", kNotNumeric},
        {"$1,000,000,000,000,000", "$1,000,000,000,000,000", kTooLong},
        {"$999,999,999,999,999.99", "$999,999,999,999,999.99", kTooLong},
        {"$5.", "Five dollars and no cents."},
        {"$5.x", "Five dollars and no cents.x"},
        {"we had 3 cats, 2.5 dogs and 10%.",
         "we had Three cats, Two point five dogs and Ten percent."},
        {"caf\xC3\xA9 9\xFF", "caf\xC3\xA9 Nine\xFF"},
        {std::string("1\0"
                     "2",
                     3),
         std::string("One\0Two", 7)},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// An integer directly followed by st, nd, rd or th (in any case) or by a lower-case s, with no
// letter after them, is read as an ordinal or a plural of its last word.
TEST(Preprocess, OrdinalsAndPluralsOfNumbers) {
    const Case cases[] = {
        {"3rd floor", "Third floor"},
        {"1st, 2nd and 21st.", "First, Second and Twenty first."},
        {"100th 1,000th 1000000th", "One hundredth One thousandth One millionth"},
        {"4th 5th 8th 9th 11th 12th 13th 0th",
         "Fourth Fifth Eighth Ninth Eleventh Twelfth Thirteenth Zeroth"},
        {"20th 90th 101st 342nd",
         "Twentieth Ninetieth One hundred first Three hundred forty second"},
        {"3RD 4Th 5tH", "Third Fourth Fifth"},
        {"-1st +2nd", "Minus first Second"},
        {"the 5th-grade class", "the Fifth-grade class"},
        {"1990s", "One thousand nine hundred nineties"},
        {"the 80s, 6s and 7s", "the Eighties, Sixes and Sevens"},
        {"1s 10s 12s 100s", "Ones Tens Twelves One hundreds"},
        // Not ordinals or plurals: a letter follows, an upper-case S, a decimal, a sum, a
        // percentage, or a number the namer refuses.
        {"3rds 1stly 2nda", "Threerds Onestly Twonda"},
        {"6S 5sec 4x", "SixS Fivesec Fourx"},
        {"2.5th 2.5s", "Two point fiveth Two point fives"},
        {"$5s 5%s", "Five dollars and no centss Five percents"},
        {"1000000000000000th", "1000000000000000th", kTooLong},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

TEST(Preprocess, MoneyReader) {
    const Case cases[] = {
        {"$12.50", "Twelve dollars and fifty cents"},
        {" \t$3\n", "Three dollars and no cents"},
        {"12.5", "Twelve dollars and fifty cents"},
        {"-0", "Zero dollars and no cents"},
        {"-0.001", "Minus zero dollars and no cents"},
        {"-1.5", "Minus one dollar and fifty cents"},
        {"+2", "Two dollars and no cents"},
        {"1,5", "Fifteen dollars and no cents"},
        {".", "", kNotNumeric},
        {"", "", kNotNumeric},
        {"   ", "", kNotNumeric},
        {"-", "", kNotNumeric},
        {"1.2.3", "", kNotNumeric},
        {"1,", "", kNotNumeric},
        {"1,,2", "", kNotNumeric},
        {",5", "", kNotNumeric},
        {"+$5", "", kNotNumeric},
        {"5$", "", kNotNumeric},
        {"1e5", "", kNotNumeric},
        {"999999999999999.49",
         "Nine hundred ninety nine trillion nine hundred ninety nine billion nine hundred ninety "
         "nine million nine hundred ninety nine thousand nine hundred ninety nine dollars and "
         "fifty cents"},
        {"999999999999999.99", "", kTooLong},
        {"9999999999999999", "", kTooLong},
        {"$.0000000000000000001", "Zero dollars and no cents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        StreamCapture capture;
        std::string words = "stale";
        EXPECT_EQ(TavixVocalizeNumberToText(c.input, words), c.error.empty());
        EXPECT_EQ(words, c.output);
        EXPECT_EQ(capture.err(), c.error);
    }
}

}  // namespace
