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
    // Empty means that no message is expected; the money test also takes it to mean success.
    std::string error = "";
};

// The output starts as "stale" to prove that it is replaced, even by an empty result. The trace
// names the input in a failure message.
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
    // Commas between digits are dropped whatever their grouping, so "1,5" is fifteen. A sign
    // before "$" stays as text, while one after it makes the amount unreadable. A point counts
    // only with a digit after it, so "3.14.15" is read as 3.14, a plain point and 15. In "$ 5" the
    // lone "$" is reported and the 5 is still read.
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
        {"5kg", "Five kilograms"},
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
        // percentage, or a number the namer refuses. Lower-case letters glued to a number are
        // a word of their own.
        {"3rds 1stly 2nda", "Three rds One stly Two nda"},
        {"6S 5sec 4x", "SixS Five seconds Four x"},
        {"2.5th 2.5s", "Two point five th Two point five s"},
        {"$5s 5%s", "Five dollars and no centss Five percents"},
        {"1000000000000000th", "1000000000000000th", kTooLong},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// H:MM with hours up to 23 and minutes up to 59, standing alone.
TEST(Preprocess, Times) {
    const Case cases[] = {
        {"3:30", "Three thirty"},
        {"at 7:45 and 9:10.", "at Seven forty five and Nine ten."},
        {"8:05 11:59", "Eight oh five Eleven fifty nine"},
        {"2:00, 12:00 noon", "Two o'clock, Twelve o'clock noon"},
        {"2:00 pm 2:00pm 9:00 A.M. 5:00 PM", "Two pm Two pm Nine A.M. Five PM"},
        {"0:00 00:30 14:00 23:59",
         "Zero hundred Zero thirty Fourteen hundred Twenty three fifty nine"},
        {"6:40am 3:30pm", "Six forty am Three thirty pm"},
        // Not times: out of range, one digit of minutes, seconds or a decimal after them.
        {"24:00 12:60 3:5", "Twenty four:Zero Twelve:Sixty Three:Five"},
        {"10:15:30 1:23.5 1.5:30 -3:30",
         "Ten:Fifteen:Thirty One:Twenty three point five "
         "One point five:Thirty Minus three:Thirty"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// Month, day and year with slashes; the year a number, as years are everywhere.
TEST(Preprocess, Dates) {
    const Case cases[] = {
        {"10/13/2023", "October thirteenth two thousand twenty three"},
        {"on 1/1/2000.", "on January first two thousand."},
        {"25/12/2024 12/31/1999",
         "December twenty fifth two thousand twenty four December "
         "thirty first one thousand nine hundred ninety nine"},
        // Not dates: no month, a day out of range, a year of two or three digits, more parts.
        {"13/13/2023", "Thirteen/Thirteen/Two thousand twenty three"},
        {"10/32/2023", "Ten/Thirty two/Two thousand twenty three"},
        {"1/2/3 10/13/202", "One/Two/Three Ten/Thirteen/Two hundred two"},
        {"UTF-8/16/32 7/4/05", "UTF-Eight/Sixteen/Thirty two Seven/Four/Five"},
        {"1/2/2023/4", "One/Two/Two thousand twenty three/Four"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

TEST(Preprocess, Fractions) {
    const Case cases[] = {
        {"1/2 cup", "One half cup"},
        {"3/4 2/3 5/8 1/16 9/10",
         "Three quarters Two thirds Five eighths One sixteenth Nine tenths"},
        {"1 1/2 cups, 2 3/4.", "One and one half cups, Two and three quarters."},
        {"-1/2 +1/3", "Minus one half One third"},
        {"1/2cup", "One half cup"},
        // Not fractions: improper, a denominator not in the table, zero parts, part of a run.
        {"24/7 5/2 2/2", "Twenty four/Seven Five/Two Two/Two"},
        {"1/32 9/11 0/4", "One/Thirty two Nine/Eleven Zero/Four"},
        {"1/2/3 1/2.5 1.5/2", "One/Two/Three One/Two point five One point five/Two"},
        {"1.5 1/2", "One point five One half"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// Codes: a number of four digits or more that begins with 0; the area code of a phone number.
TEST(Preprocess, CodesDigitByDigit) {
    const Case cases[] = {
        {"0381", "Zero three eight one"},
        {"00921 0000", "Zero zero nine two one Zero zero zero zero"},
        {"555-0147", "Five hundred fifty fiveMinus zero one four seven"},
        {"(212) 555-0199", "(Two one two) Five hundred fifty fiveMinus zero one nine nine"},
        {"(212)555-0199", "(Two one two)Five hundred fifty fiveMinus zero one nine nine"},
        {"00000000000000000001",
         "Zero zero zero zero zero zero zero zero zero zero zero zero zero "
         "zero zero zero zero zero zero one"},
        // Not codes: three digits or fewer, a decimal, a comma, a bracket without a phone number.
        {"007 01 0.381 0,381", "Seven One Zero point three eight one Three hundred eighty one"},
        {"(212) (212) 55-0199",
         "(Two hundred twelve) (Two hundred twelve) Fifty fiveMinus zero "
         "one nine nine"},
        {"(0212) 555-0199", "(Zero two one two) Five hundred fifty fiveMinus zero one nine nine"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// Units glued to a number or after a space; a unit that is also a word only glued.
TEST(Preprocess, UnitsAfterNumbers) {
    const Case cases[] = {
        {"2.3 kg, 1 kg, 1kg.", "Two point three kilograms, One kilogram, One kilogram."},
        {"30 cm 6 ft 1 ft -1 km", "Thirty centimeters Six feet One foot Minus one kilometer"},
        {"250g 5min 8oz 180lbs 25mph",
         "Two hundred fifty grams Five minutes Eight ounces One "
         "hundred eighty pounds Twenty five miles per hour"},
        {"3GHz 2 GHz 60Hz 1.5kWh",
         "Three gigahertz Two gigahertz Sixty hertz One point five "
         "kilowatt hours"},
        {"1 0381kg 1/2kg", "One Zero three eight one kilograms One half kilograms"},
        // Other letters: lower-case ones glued are a word of their own, capitals stay glued.
        {"10am 6pm 5x 4kgs", "Ten am Six pm Five x Four kgs"},
        {"3B 4GB 5K 5Kg", "ThreeB FourGB FiveK FiveKg"},
        // Words of the dictionaries after a space, units in a longer word, after a sum or a
        // percentage: as they are.
        {"5 min 5 g 180 lbs 9 am", "Five min Five g One hundred eighty lbs Nine am"},
        {"5 kgs 2 kg2 7 days", "Five kgs Two kgTwo Seven days"},
        {"$5kg 5%kg", "Five dollars and no centskg Five percentkg"},
        {"v6kg %.6g 1.6g x 6g", "vSix kg %.Six g One point six grams x Six grams"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

TEST(Preprocess, AbbreviationsWithAPeriod) {
    const Case cases[] = {
        {"Oct. 13", "October Thirteen"},
        {"Sat., Nov. 18 and Wed. at 8", "Saturday, November Eighteen and Wednesday at Eight"},
        {"Jan. 9, Mar. 3, Jun. 1, Sun. 5, Sun., Sept. 5",
         "January Nine, March Three, June One, Sunday Five, Sunday, September Five"},
        {"18 Elm St., Apt. 3B", "Eighteen Elm Street, Apartment ThreeB"},
        {"from 10th St. to 14th St.", "from Tenth Street to Fourteenth Street."},
        {"Main St.\nnext", "Main Street.\nnext"},
        {"in St. Louis. St. Paul's is on Elm St. Then",
         "in Saint Louis. Saint Paul's is on Elm Street Then"},
        {"Turn onto Ocean Dr. now. Dr. Kim, Dr. Lee",
         "Turn onto Ocean Drive now. Dr. Kim, Dr. Lee"},
        {"1600 Pennsylvania Ave., Ste. 400",
         "One thousand six hundred Pennsylvania Avenue, Suite Four hundred"},
        {"Mt. Everest, Ft. Worth, No. 9", "Mount Everest, Fort Worth, Number Nine"},
        {"Reds vs. Cubs, e.g. this, i.e. that, approx. 5",
         "Reds versus Cubs, for example this, that is that, approximately Five"},
        // Not abbreviations: a month that is also a word or a name without a date, the Sun at
        // the end of a sentence, No. without a number, another case, inside a word, glued on.
        {"Jan. and Mar. and Jun. left.", "Jan. and Mar. and Jun. left."},
        {"the Sun. Then No. Dr. Kim.", "the Sun. Then No. Dr. Kim."},
        {"oct. 13 OCT. 13 Octo. 13 xOct. 13 Oct.5",
         "oct. Thirteen OCT. Thirteen Octo. Thirteen xOct. Thirteen Oct.Five"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// A "-" after a letter is a hyphen; between digits and elsewhere it is still a sign.
TEST(Preprocess, HyphenAfterALetter) {
    const Case cases[] = {
        {"COVID-19", "COVID-Nineteen"},
        {"mid-1990s, F-16 and x-1", "mid-One thousand nine hundred nineties, F-Sixteen and x-One"},
        {"5 -5 (-5) 3-2 5--5", "Five Minus five (Minus five) ThreeMinus two Five-Minus five"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

// Readings that stay as they were: years as numbers, whole dollars with their cents, the sign
// between digits, acronyms, words the dictionaries hold, punctuation.
TEST(Preprocess, ReadingsKeptAsTheyWere) {
    const Case cases[] = {
        {"She was born on July 4, 1987.",
         "She was born on July Four, One thousand nine hundred eighty seven."},
        {"$6 for kids", "Six dollars and no cents for kids"},
        {"415-555-0132",
         "Four hundred fifteenMinus five hundred fifty fiveMinus zero one three two"},
        {"UA 872, gate 14", "UA Eight hundred seventy two, gate Fourteen"},
        {"Dr. Patel, Mr. Gomez, Mrs. Lee, Jr., etc.", "Dr. Patel, Mr. Gomez, Mrs. Lee, Jr., etc."},
        {"Oct St Ave apt no", "Oct St Ave apt no"},
    };
    for (const Case& c : cases) ExpectPreprocessed(c);
}

TEST(Preprocess, MoneyReader) {
    // White space around the amount and the "$" are optional, but nothing else may remain.
    // "-0.001" is below zero and keeps its minus although it rounds to nothing, which "-0" does
    // not. Near 10^15 doubles lie 0.125 apart, so .49 is stored as .5 and read as fifty cents, and
    // .99 becomes the next whole number, which has 16 digits.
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
        // The call must succeed exactly when no message is expected, and on failure the words must
        // be empty, not "stale".
        EXPECT_EQ(TavixVocalizeNumberToText(c.input, words), c.error.empty());
        EXPECT_EQ(words, c.output);
        EXPECT_EQ(capture.err(), c.error);
    }
}

}  // namespace
