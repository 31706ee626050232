// Number and text normalization: numbers, sums of money and percentages become English words,
// and so do the everyday forms written around them: ordinals, times, dates, fractions, codes,
// units and abbreviations, each read by a small rule of its own.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

// Turns the numbers in a text into English words. TavixVocalizePreprocess walks the text once,
// copies what is not a number, and has TavixScanNumberToken find where each number ends. A token
// with a leading "$" goes to TavixVocalizeNumberToText, the rest to the plain integer and decimal
// converters, and all of them name whole numbers through TavixIntegerToText. A token whose
// conversion fails stays in the output as written. Results go into strings the caller passes in.
constexpr std::array<std::string_view, 10> TavixOnes = {"",     "one", "two",   "three", "four",
                                                        "five", "six", "seven", "eight", "nine"};
constexpr std::array<std::string_view, 10> TavixTeens = {
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexes 0 and 1 are never read: TavixThreeDigitsToText looks here only for values above 19.
constexpr std::array<std::string_view, 10> TavixTens = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr std::array<std::string_view, 10> TavixDigitNames = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

// The namer's range ends below this: a trillion is its largest magnitude.
constexpr uint64_t TavixNamerLimit = 1'000'000'000'000'000;
constexpr std::size_t TavixMaximumDigits = 15;

bool TavixIsDigit(char c) { return c >= '0' && c <= '9'; }

bool TavixIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TavixTrim(std::string_view text) {
    while (!text.empty() && TavixIsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && TavixIsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Drops every "$" and "," wherever it stands and checks nothing; callers judge what is left.
std::string TavixNormalizeNumber(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (c != '$' && c != ',') kept.push_back(c);
    }
    return kept;
}

void TavixAppendWord(std::string& text, std::string_view word) {
    if (word.empty()) return;
    if (!text.empty() && text.back() != ' ') text.push_back(' ');
    text += word;
}

void TavixCapitalize(std::string& text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

bool TavixRefuseLongNumber() {
    return TavixReportFailure(
        "Cannot parse numbers with more than 15 digits without a permit from Ambrose Tidwell.");
}

bool TavixNotNumeric() { return TavixReportFailure("selected text is not numeric."); }

// Expects n below 1000, since n / 100 indexes a table of ten. Zero gives an empty string. For 342
// the hundreds step adds "three hundred" and leaves 42, which gives "forty two".
std::string TavixThreeDigitsToText(uint32_t n) {
    std::string words;
    if (n > 99) {
        TavixAppendWord(words, TavixOnes[n / 100]);
        TavixAppendWord(words, "hundred");
        n %= 100;
    }
    if (n > 19) {
        TavixAppendWord(words, TavixTens[n / 10]);
        if (n % 10 != 0) TavixAppendWord(words, TavixOnes[n % 10]);
    } else if (n > 9) {
        TavixAppendWord(words, TavixTeens[n - 10]);
    } else if (n > 0) {
        TavixAppendWord(words, TavixOnes[n]);
    }
    return words;
}

// Expects a value below TavixNamerLimit, which callers check, so that the trillions quotient stays
// within three digits.
bool TavixIntegerToText(uint64_t value, std::string& words) {
    struct Magnitude {
        uint64_t value;
        std::string_view name;
    };
    static constexpr Magnitude Magnitudes[] = {
        {1'000'000'000'000, "trillion"},
        {1'000'000'000, "billion"},
        {1'000'000, "million"},
        {1'000, "thousand"},
    };
    words.clear();
    if (value == 0) {
        words = "zero";
        return true;
    }
    // Largest first, as each step leaves only the remainder for the next. 1,002,000 gives "one
    // million", then 2,000 gives "two thousand", and the 0 left over adds nothing.
    for (const Magnitude& magnitude : Magnitudes) {
        if (value >= magnitude.value) {
            TavixAppendWord(words,
                            TavixThreeDigitsToText(static_cast<uint32_t>(value / magnitude.value)));
            TavixAppendWord(words, magnitude.name);
            value %= magnitude.value;
        }
    }
    if (value != 0) TavixAppendWord(words, TavixThreeDigitsToText(static_cast<uint32_t>(value)));
    return true;
}

bool TavixPlainIntegerToText(std::string_view text, std::string& words) {
    words.clear();
    const std::string s = TavixNormalizeNumber(TavixTrim(text));
    if (s.empty()) return false;
    std::size_t first_digit = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') {
        first_digit = 1;
        if (s.size() == 1) return false;
    }
    // Digits are checked before length, so text that is not a number returns false without the
    // length report.
    for (std::size_t k = first_digit; k < s.size(); ++k) {
        if (!TavixIsDigit(s[k])) return false;
    }
    // Leading zeros count too. Past this check the loop below cannot overflow uint64_t.
    if (s.size() - first_digit > TavixMaximumDigits) return TavixRefuseLongNumber();
    uint64_t value = 0;
    for (std::size_t k = first_digit; k < s.size(); ++k)
        value = value * 10 + static_cast<uint64_t>(s[k] - '0');
    TavixIntegerToText(value, words);
    // The sign goes in before the capital, so -5 reads "Minus five". It does not depend on the
    // value, so -0.5 keeps it as "Minus zero point five".
    if (negative) words.insert(0, "minus ");
    TavixCapitalize(words);
    return true;
}

// The part before the point goes through the integer converter, which also handles sign and
// capital, and the fraction is read digit by digit. 1,234.56 becomes "One thousand two hundred
// thirty four point five six". An empty part on either side of the point fails.
bool TavixPlainDecimalToText(std::string_view text, std::string& words) {
    words.clear();
    const std::string s = TavixNormalizeNumber(TavixTrim(text));
    const std::size_t point = s.find('.');
    if (point == std::string::npos) return TavixPlainIntegerToText(s, words);
    const std::string_view fraction = std::string_view(s).substr(point + 1);
    if (fraction.empty()) return false;
    if (!TavixPlainIntegerToText(std::string_view(s).substr(0, point), words)) return false;
    words += " point";
    for (const char c : fraction) {
        // words already holds the integer part here, so a caller must use it only when the result
        // is true.
        if (!TavixIsDigit(c)) return false;
        words += ' ';
        words += TavixDigitNames[static_cast<std::size_t>(c - '0')];
    }
    return true;
}

// True when the text is an amount the money reader accepts: an optional sign or a leading "$",
// digits with at most one ".", and "," only directly before a digit.
bool TavixIsMoneyText(std::string_view t) {
    if (t.empty()) return false;
    std::size_t at = 0;
    if (t[0] == '+' || t[0] == '-') {
        at = 1;
        if (at == t.size()) return false;
    }
    bool digit_seen = false, point_seen = false;
    while (at < t.size()) {
        const char c = t[at];
        if (TavixIsDigit(c)) {
            digit_seen = true;
            ++at;
        } else if (c == '.' && !point_seen) {
            point_seen = true;
            ++at;
        } else if (c == ',' && at + 1 < t.size() && TavixIsDigit(t[at + 1])) {
            at += 2;
        } else if (c == '$' && at == 0) {
            ++at;
        } else {
            return false;
        }
    }
    return digit_seen;
}

// The text that continues a number at the position: a "," or the first "." directly before a
// digit is taken with it; a "%" ends the token.
std::size_t TavixScanNumberToken(const std::string& text, std::size_t at) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool point_seen = false;
    while (at < text.size()) {
        const char c = text[at];
        const bool digit_follows = at + 1 < text.size() && TavixIsDigit(text[at + 1]);
        if (TavixIsDigit(c)) {
            ++at;
        } else if (c == ',' && digit_follows) {
            at += 2;
        } else if (c == '.' && !point_seen && digit_follows) {
            point_seen = true;
            at += 2;
        } else if (c == '%') {
            return at + 1;
        } else {
            break;
        }
    }
    return at;
}

bool TavixPlainNumberToText(std::string_view token, std::string& words) {
    return token.find('.') != std::string_view::npos ? TavixPlainDecimalToText(token, words)
                                                     : TavixPlainIntegerToText(token, words);
}

bool TavixIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool TavixIsUpper(char c) { return c >= 'A' && c <= 'Z'; }

bool TavixIsLower(char c) { return c >= 'a' && c <= 'z'; }

bool TavixIsLetterOrDigit(char c) { return TavixIsLetter(c) || TavixIsDigit(c); }

char TavixLowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How many bytes after an integer's digits say it is an ordinal or a plural: "st", "nd",
// "rd" or "th" in any case, or a lower-case "s", with no letter after them; else 0.
std::size_t TavixNumberSuffixLength(const std::string& text, std::size_t at, bool& ordinal) {
    const auto ends_at = [&](std::size_t k) { return k >= text.size() || !TavixIsLetter(text[k]); };
    if (at + 1 < text.size() && ends_at(at + 2)) {
        const std::string suffix = {TavixLowerCase(text[at]), TavixLowerCase(text[at + 1])};
        if (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") {
            ordinal = true;
            return 2;
        }
    }
    if (at < text.size() && text[at] == 's' && ends_at(at + 1)) {
        ordinal = false;
        return 1;
    }
    return 0;
}

// The number's words with their last word said as an ordinal (twenty one: twenty first) or as
// a plural (nineteen ninety: nineteen nineties).
void TavixInflectLastWord(std::string& words, bool ordinal) {
    struct Irregular {
        std::string_view word, inflected;
    };
    static constexpr Irregular Ordinals[] = {
        {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
        {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
    static constexpr Irregular Plurals[] = {{"six", "sixes"}};
    const std::size_t start = words.rfind(' ') + 1;  // 0 when there is one word
    std::string last = words.substr(start);
    last[0] = TavixLowerCase(last[0]);
    std::string inflected;
    for (const Irregular& irregular :
         ordinal ? std::span<const Irregular>(Ordinals) : std::span<const Irregular>(Plurals)) {
        if (irregular.word == last) inflected = irregular.inflected;
    }
    if (inflected.empty()) {
        if (last.back() == 'y') {
            last.pop_back();
            inflected = last + (ordinal ? "ieth" : "ies");
        } else {
            inflected = last + (ordinal ? "th" : "s");
        }
    }
    words.replace(start, std::string::npos, inflected);
}

// The digits' names one by one: 0381 zero three eight one.
std::string TavixDigitByDigit(std::string_view digits) {
    std::string words;
    for (const char c : digits)
        TavixAppendWord(words, TavixDigitNames[static_cast<std::size_t>(c - '0')]);
    return words;
}

// How many digits stand from the position on.
std::size_t TavixDigitRun(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && TavixIsDigit(text[end])) ++end;
    return end - at;
}

// The value of a short run of digits.
unsigned TavixSmallValue(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// Abbreviations written with a period, and where they are read as their word; the first row
// that fits is read. Words the dictionaries say right as they are (Mr., Mrs., Ms., Jr., Dr.
// before a name, etc.) are not listed, and neither are months and days that are also words
// or names (Jan., Mar., Jun., Sun.) except where a date or a comma shows what they are.
enum class TavixPlace {
    Anywhere,
    BeforeNumber,         // a space and a digit follow: Oct. 13, No. 9
    BeforeNumberOrComma,  // Sun., Nov. 5; Sun. 12
    BeforeName,           // a space and a capital follow, no name comes before: in St. Louis
    AfterName,            // a name or a number comes before, no capital follows: Ocean Dr.
};

struct TavixAbbreviation {
    std::string_view written, word;
    TavixPlace place = TavixPlace::Anywhere;
};

constexpr TavixAbbreviation TavixAbbreviations[] = {
    {"Jan.", "January", TavixPlace::BeforeNumber},
    {"Feb.", "February"},
    {"Mar.", "March", TavixPlace::BeforeNumber},
    {"Apr.", "April"},
    {"Jun.", "June", TavixPlace::BeforeNumber},
    {"Jul.", "July"},
    {"Aug.", "August"},
    {"Sep.", "September"},
    {"Sept.", "September"},
    {"Oct.", "October"},
    {"Nov.", "November"},
    {"Dec.", "December"},
    {"Mon.", "Monday"},
    {"Tue.", "Tuesday"},
    {"Tues.", "Tuesday"},
    {"Wed.", "Wednesday"},
    {"Thu.", "Thursday"},
    {"Thur.", "Thursday"},
    {"Thurs.", "Thursday"},
    {"Fri.", "Friday"},
    {"Sat.", "Saturday"},
    {"Sun.", "Sunday", TavixPlace::BeforeNumberOrComma},
    {"St.", "Saint", TavixPlace::BeforeName},  // St. Louis; Elm St., 5th St. Then
    {"St.", "Street"},
    {"Dr.", "Drive", TavixPlace::AfterName},  // Ocean Dr.; Dr. Kim is the dictionary's doctor
    {"Mt.", "Mount", TavixPlace::BeforeName},
    {"Ft.", "Fort", TavixPlace::BeforeName},
    {"Ave.", "Avenue"},
    {"Rd.", "Road"},
    {"Blvd.", "Boulevard"},
    {"Ln.", "Lane"},
    {"Hwy.", "Highway"},
    {"Apt.", "Apartment"},
    {"Ste.", "Suite", TavixPlace::BeforeNumber},
    {"Bldg.", "Building"},
    {"Dept.", "Department"},
    {"No.", "Number", TavixPlace::BeforeNumber},  // No. 9; a sentence that ends in No.
    {"Prof.", "Professor"},
    {"vs.", "versus"},
    {"e.g.", "for example"},
    {"i.e.", "that is"},
    {"approx.", "approximately"},
};

// Units after a number, as written, said in the singular (after 1) and the plural. A unit
// that is also a word of the dictionaries (min, sec, oz, lbs, mph, mm, ms, g) is read so only
// glued to the number (5min, 250g); after a space it stays the word it is (5 min).
struct TavixUnit {
    std::string_view written, one, many;
    bool glued_only = false;
};

constexpr TavixUnit TavixUnits[] = {
    {"kg", "kilogram", "kilograms"},
    {"g", "gram", "grams", true},
    {"mg", "milligram", "milligrams"},
    {"km", "kilometer", "kilometers"},
    {"cm", "centimeter", "centimeters"},
    {"mm", "millimeter", "millimeters", true},
    {"ml", "milliliter", "milliliters", true},
    {"lb", "pound", "pounds", true},
    {"lbs", "pound", "pounds", true},
    {"oz", "ounce", "ounces", true},
    {"ft", "foot", "feet"},
    {"yd", "yard", "yards"},
    {"yds", "yard", "yards"},
    {"mph", "mile per hour", "miles per hour", true},
    {"kph", "kilometer per hour", "kilometers per hour"},
    {"hr", "hour", "hours"},
    {"hrs", "hour", "hours"},
    {"min", "minute", "minutes", true},
    {"mins", "minute", "minutes"},
    {"sec", "second", "seconds", true},
    {"secs", "second", "seconds", true},
    {"ms", "millisecond", "milliseconds", true},
    {"Hz", "hertz", "hertz"},
    {"kHz", "kilohertz", "kilohertz", true},
    {"MHz", "megahertz", "megahertz"},
    {"GHz", "gigahertz", "gigahertz"},
    {"kW", "kilowatt", "kilowatts"},
    {"kWh", "kilowatt hour", "kilowatt hours"},
    {"tsp", "teaspoon", "teaspoons"},
    {"tbsp", "tablespoon", "tablespoons"},
};

// The names of the parts of a whole, by denominator, for one part and for more.
struct TavixFractionName {
    unsigned denominator;
    std::string_view one, many;
};

constexpr TavixFractionName TavixFractionNames[] = {
    {2, "half", "halves"},           {3, "third", "thirds"}, {4, "quarter", "quarters"},
    {5, "fifth", "fifths"},          {6, "sixth", "sixths"}, {7, "seventh", "sevenths"},
    {8, "eighth", "eighths"},        {9, "ninth", "ninths"}, {10, "tenth", "tenths"},
    {16, "sixteenth", "sixteenths"},
};

constexpr std::array<std::string_view, 12> TavixMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Reads a text left to right into the words it is said as. Each kind of token has a rule of
// its own, which reads it from the position or leaves it to the next rule.
class TavixPreprocessor {
public:
    TavixPreprocessor(const std::string& text, std::string& out) : text_(text), out_(out) {}

    void Run() {
        while (at_ < text_.size()) {
            if (ReadAbbreviation()) continue;
            if (NumberStarts()) {
                ReadNumber();
                continue;
            }
            out_.push_back(text_[at_++]);
        }
    }

private:
    bool DigitAt(std::size_t k) const { return k < text_.size() && TavixIsDigit(text_[k]); }
    bool ByteAt(std::size_t k, char c) const { return k < text_.size() && text_[k] == c; }

    // A number token starts with "$" and something after it, with "+" or "-" before a digit
    // (but a "-" after a letter is a hyphen: COVID-19, mid-1990s), or with a digit.
    bool NumberStarts() const {
        const char c = text_[at_];
        if (c == '$') return at_ + 1 < text_.size();
        if (c == '+' || c == '-') {
            return DigitAt(at_ + 1) && !(c == '-' && at_ > 0 && TavixIsLetter(text_[at_ - 1]));
        }
        return TavixIsDigit(c);
    }

    // Whether the word before the position (across spaces) is a name or a number: it begins
    // with a capital or a digit, and it does not begin a sentence.
    bool NameBefore() const {
        std::size_t k = at_;
        while (k > 0 && text_[k - 1] == ' ') --k;
        const std::size_t word_end = k;
        while (k > 0 && (TavixIsLetterOrDigit(text_[k - 1]) || text_[k - 1] == '\'')) --k;
        if (k == word_end || k == at_ || !(TavixIsUpper(text_[k]) || TavixIsDigit(text_[k]))) {
            return false;
        }
        while (k > 0 && text_[k - 1] == ' ') --k;
        if (k == 0) return false;
        const char before = text_[k - 1];
        return before != '.' && before != '!' && before != '?' && before != '"' && before != '\n';
    }

    bool Fits(TavixPlace place, std::size_t end) const {
        const bool space_after = ByteAt(end, ' ');
        const bool number_after = space_after && DigitAt(end + 1);
        const bool capital_after =
            space_after && end + 1 < text_.size() && TavixIsUpper(text_[end + 1]);
        switch (place) {
            case TavixPlace::Anywhere:
                return true;
            case TavixPlace::BeforeNumber:
                return number_after;
            case TavixPlace::BeforeNumberOrComma:
                return number_after || ByteAt(end, ',');
            case TavixPlace::BeforeName:
                return capital_after && !NameBefore();
            case TavixPlace::AfterName:
                return NameBefore() && !capital_after;
        }
        return false;
    }

    // An abbreviation of the table at the start of a word: Oct. 13 October Thirteen, Apt. 3B
    // Apartment ThreeB, 18 Elm St. Eighteen Elm Street, in St. Louis in Saint Louis, e.g. for
    // example. Its period is read with it, and kept where it also ends the text or a line.
    bool ReadAbbreviation() {
        if (!TavixIsLetter(text_[at_])) return false;
        if (at_ > 0) {
            const char before = text_[at_ - 1];
            if (TavixIsLetterOrDigit(before) || before == '\'' || before == '.') return false;
        }
        std::size_t letters_end = at_;
        while (letters_end < text_.size() && TavixIsLetter(text_[letters_end])) ++letters_end;
        if (!ByteAt(letters_end, '.')) return false;
        for (const TavixAbbreviation& abbreviation : TavixAbbreviations) {
            if (text_.compare(at_, abbreviation.written.size(), abbreviation.written) != 0)
                continue;
            const std::size_t end = at_ + abbreviation.written.size();
            if (end < text_.size() && TavixIsLetterOrDigit(text_[end])) continue;
            if (!Fits(abbreviation.place, end)) continue;
            out_ += abbreviation.word;
            // A period that ends the text or its line ends a sentence too.
            if (end == text_.size() || text_[end] == '\n') out_.push_back('.');
            at_ = end;
            return true;
        }
        return false;
    }

    void ReadNumber() {
        const std::size_t scan = text_[at_] == '$' ? at_ + 1 : at_;
        const std::size_t end = TavixScanNumberToken(text_, scan);
        const std::string_view token = std::string_view(text_).substr(at_, end - at_);
        std::string words;
        if (token[0] == '$' || token.back() == '%') {
            bool converted = false;
            if (token[0] == '$') {
                converted = TavixVocalizeNumberToText(std::string(token), words);
            } else {
                converted = TavixPlainNumberToText(token.substr(0, token.size() - 1), words);
                if (converted) words += " percent";
            }
            out_ += converted ? std::string_view(words) : token;
            at_ = end;
            return;
        }
        std::size_t next = end;
        if (ReadTime(end, words, next) || ReadDate(end, words, next) ||
            ReadFraction(end, words, next) || ReadAreaCode(end, words) || ReadCode(token, words)) {
            out_ += words;
            at_ = ReadUnit(next, false);
            return;
        }
        if (!TavixPlainNumberToText(token, words)) {
            out_ += token;
            at_ = end;
            return;
        }
        const bool whole = token.find('.') == std::string_view::npos;
        bool ordinal = false;
        const std::size_t suffix = TavixNumberSuffixLength(text_, end, ordinal);
        if (whole && suffix > 0) {
            TavixInflectLastWord(words, ordinal);
            TavixCapitalize(words);
            out_ += words;
            at_ = end + suffix;
            return;
        }
        out_ += words;
        const std::string_view digits = token.substr(token[0] == '+' || token[0] == '-' ? 1 : 0);
        at_ = ReadUnit(end, digits == "1");
        if (whole && at_ == end) whole_end_ = end;
    }

    // H:MM, hours 0 to 23 and minutes 00 to 59, alone: 3:30 Three thirty, 8:05 Eight oh five,
    // 2:00 Two o'clock, 2:00 pm Two pm, 14:00 Fourteen hundred; 10:15:30 and 3:5 as before.
    bool ReadTime(std::size_t end, std::string& words, std::size_t& next) const {
        const std::size_t hour_digits = end - at_;
        if (!TavixIsDigit(text_[at_]) || hour_digits > 2 || !ByteAt(end, ':') ||
            TavixDigitRun(text_, end + 1) != 2 || (ByteAt(end + 3, ':') && DigitAt(end + 4)) ||
            (ByteAt(end + 3, '.') && DigitAt(end + 4)) ||
            (at_ >= 2 && text_[at_ - 1] == ':' && TavixIsDigit(text_[at_ - 2]))) {
            return false;
        }
        const unsigned hour = TavixSmallValue(std::string_view(text_).substr(at_, hour_digits));
        const unsigned minute = TavixSmallValue(std::string_view(text_).substr(end + 1, 2));
        if (hour > 23 || minute > 59) return false;
        TavixIntegerToText(hour, words);
        if (minute == 0) {
            if (hour == 0 || hour > 12) {
                TavixAppendWord(words, "hundred");
            } else if (!MeridiemAt(end + 3)) {
                TavixAppendWord(words, "o'clock");
            }
        } else if (minute < 10) {
            TavixAppendWord(words, "oh");
            TavixAppendWord(words, TavixOnes[minute]);
        } else {
            TavixAppendWord(words, TavixThreeDigitsToText(minute));
        }
        TavixCapitalize(words);
        next = end + 3;
        return true;
    }

    // Whether am or pm, in any case and with or without periods, follows the position, glued
    // or after a space.
    bool MeridiemAt(std::size_t k) const {
        if (ByteAt(k, ' ')) ++k;
        for (const std::string_view form : {"am", "pm", "a.m.", "p.m."}) {
            if (k + form.size() > text_.size()) continue;
            bool same = true;
            for (std::size_t j = 0; j < form.size(); ++j)
                same &= TavixLowerCase(text_[k + j]) == form[j];
            const std::size_t after = k + form.size();
            if (same && (after == text_.size() || !TavixIsLetter(text_[after]))) return true;
        }
        return false;
    }

    // Whether a "/" and a number of digits stand before the position (the token is the last
    // part of a longer run of slashes: 12/1/2).
    bool AfterSlash() const {
        return at_ >= 2 && text_[at_ - 1] == '/' && TavixIsDigit(text_[at_ - 2]);
    }

    // Whether the number of digits that ends at the position ends the run of numbers and
    // slashes it stands in.
    bool SlashRunEnds(std::size_t k) const {
        return !((ByteAt(k, '/') || ByteAt(k, '.') || ByteAt(k, ':')) && DigitAt(k + 1));
    }

    // M/D/YYYY, or D/M/YYYY where the first number cannot be a month; the year said as a
    // number: 10/13/2023 October thirteenth two thousand twenty three, 25/12/2024 December
    // twenty fifth two thousand twenty four; 8/16/32 (as in UTF-8/16/32) as before.
    bool ReadDate(std::size_t end, std::string& words, std::size_t& next) const {
        if (!TavixIsDigit(text_[at_]) || end - at_ > 2 || !ByteAt(end, '/') || AfterSlash()) {
            return false;
        }
        const std::size_t second_digits = TavixDigitRun(text_, end + 1);
        const std::size_t second_end = end + 1 + second_digits;
        if (second_digits == 0 || second_digits > 2 || !ByteAt(second_end, '/')) return false;
        const std::size_t year_digits = TavixDigitRun(text_, second_end + 1);
        const std::size_t year_end = second_end + 1 + year_digits;
        if (year_digits != 4 || !SlashRunEnds(year_end)) return false;
        const std::string_view all = text_;
        unsigned month = TavixSmallValue(all.substr(at_, end - at_));
        unsigned day = TavixSmallValue(all.substr(end + 1, second_digits));
        if (month > 12) std::swap(month, day);
        if (month < 1 || month > 12 || day < 1 || day > 31) return false;
        std::string day_words;
        TavixIntegerToText(day, day_words);
        TavixInflectLastWord(day_words, true);
        std::string year_words;
        TavixIntegerToText(TavixSmallValue(all.substr(second_end + 1, 4)), year_words);
        words = std::string(TavixMonths[month - 1]);
        TavixAppendWord(words, day_words);
        TavixAppendWord(words, year_words);
        next = year_end;
        return true;
    }

    // N/D, a proper fraction of a denominator of the table, and W N/D after a whole number:
    // 1/2 One half, 3/4 Three quarters, 2/3 Two thirds, 1 1/2 One and one half; 24/7, 5/2,
    // 1/32 and 9/11 as before.
    bool ReadFraction(std::size_t end, std::string& words, std::size_t& next) const {
        const bool sign = text_[at_] == '+' || text_[at_] == '-';
        const std::size_t first = at_ + (sign ? 1 : 0);
        if (end - first > 2 || !ByteAt(end, '/') || AfterSlash()) return false;
        for (std::size_t k = first; k < end; ++k) {
            if (!TavixIsDigit(text_[k])) return false;
        }
        const std::size_t denominator_digits = TavixDigitRun(text_, end + 1);
        const std::size_t denominator_end = end + 1 + denominator_digits;
        if (denominator_digits == 0 || denominator_digits > 2 || !SlashRunEnds(denominator_end)) {
            return false;
        }
        const unsigned numerator =
            TavixSmallValue(std::string_view(text_).substr(first, end - first));
        const unsigned denominator =
            TavixSmallValue(std::string_view(text_).substr(end + 1, denominator_digits));
        const TavixFractionName* name = nullptr;
        for (const TavixFractionName& row : TavixFractionNames) {
            if (row.denominator == denominator) name = &row;
        }
        if (name == nullptr || numerator == 0 || numerator >= denominator) return false;
        const bool after_whole = !sign && whole_end_ + 1 == at_ && text_[whole_end_] == ' ';
        words = after_whole ? "and " : text_[at_] == '-' ? "minus " : "";
        std::string numerator_words;
        TavixIntegerToText(numerator, numerator_words);
        TavixAppendWord(words, numerator_words);
        TavixAppendWord(words, numerator == 1 ? name->one : name->many);
        if (!after_whole) TavixCapitalize(words);
        next = denominator_end;
        return true;
    }

    // (DDD) DDD-DDDD, the area code of a phone number, digit by digit: (212) 555-0199 (Two one
    // two) Five hundred fifty five...; (212) alone as before.
    bool ReadAreaCode(std::size_t end, std::string& words) const {
        if (at_ == 0 || text_[at_ - 1] != '(' || end - at_ != 3 || TavixDigitRun(text_, at_) != 3 ||
            !ByteAt(end, ')')) {
            return false;
        }
        std::size_t k = end + 1;
        if (ByteAt(k, ' ')) ++k;
        if (TavixDigitRun(text_, k) != 3 || !ByteAt(k + 3, '-') ||
            TavixDigitRun(text_, k + 4) != 4) {
            return false;
        }
        words = TavixDigitByDigit(std::string_view(text_).substr(at_, 3));
        TavixCapitalize(words);
        return true;
    }

    // A whole number of four digits or more that begins with 0 is a code, read digit by
    // digit: 0381 Zero three eight one, -0147 Minus zero one four seven; 007 Seven as before.
    bool ReadCode(std::string_view token, std::string& words) const {
        const bool sign = token[0] == '+' || token[0] == '-';
        const std::string_view digits = token.substr(sign ? 1 : 0);
        if (digits.size() < 4 || digits[0] != '0' || TavixDigitRun(digits, 0) != digits.size()) {
            return false;
        }
        words = token[0] == '-' ? "minus " : "";
        words += TavixDigitByDigit(digits);
        TavixCapitalize(words);
        return true;
    }

    // What follows a number's words from the position: a unit of the table, glued or after a
    // space, in its words (5kg Five kilograms, 2.3 kg Two point three kilograms, 1 ft One foot);
    // other lower-case letters glued to the number as a word of their own (10am Ten am,
    // 5x Five x, %.6g %.Six g); anything else as it is (3B ThreeB). Returns where the text goes
    // on.
    std::size_t ReadUnit(std::size_t at, bool one) {
        // After letters, a period or "%" the number is part of a name or a format (v6b, %.6g).
        const bool word_start = at_ == 0 || !(TavixIsLetter(text_[at_ - 1]) ||
                                              text_[at_ - 1] == '.' || text_[at_ - 1] == '%');
        const bool glued = at < text_.size() && TavixIsLetter(text_[at]);
        if (!glued && !(ByteAt(at, ' ') && at + 1 < text_.size() && TavixIsLetter(text_[at + 1]))) {
            return at;
        }
        const std::size_t begin = glued ? at : at + 1;
        std::size_t stop = begin;
        while (stop < text_.size() && TavixIsLetter(text_[stop])) ++stop;
        const std::string_view letters = std::string_view(text_).substr(begin, stop - begin);
        if (word_start && (stop == text_.size() || !TavixIsLetterOrDigit(text_[stop]))) {
            for (const TavixUnit& unit : TavixUnits) {
                if (unit.written != letters || (unit.glued_only && !glued)) continue;
                TavixAppendWord(out_, one ? unit.one : unit.many);
                return stop;
            }
        }
        if (glued && TavixIsLower(text_[at])) out_.push_back(' ');
        return at;
    }

    const std::string& text_;
    std::string& out_;
    std::size_t at_ = 0;
    // Where the last whole number read with nothing after it ends (the 1 of 1 1/2).
    std::size_t whole_end_ = static_cast<std::size_t>(-2);
};

}  // namespace

bool TavixVocalizePreprocess(const std::string& text, std::string& normalized) {
    normalized.clear();
    TavixPreprocessor(text, normalized).Run();
    return true;
}

bool TavixVocalizeNumberToText(const std::string& text, std::string& words) {
    words.clear();
    const std::string_view t = TavixTrim(text);
    if (!TavixIsMoneyText(t)) return TavixNotNumeric();
    if (t[0] != '.') {
        const std::string_view whole = t.substr(0, t.find('.'));
        if (static_cast<std::size_t>(std::count_if(whole.begin(), whole.end(), TavixIsDigit)) >
            TavixMaximumDigits) {
            return TavixRefuseLongNumber();
        }
    }
    const std::string n = TavixNormalizeNumber(t);
    // from_chars takes no "+"; the sign is only a sign.
    const std::size_t skip = !n.empty() && n[0] == '+' ? 1 : 0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(n.data() + skip, n.data() + n.size(), value);
    if (error != std::errc() || end != n.data() + n.size()) return false;

    const double amount = std::fabs(value);
    // Fifteen digits can still reach the limit by rounding: 999999999999999.99 parses as the
    // double 10^15. Checking before the cast also keeps the value within uint64_t.
    if (!(amount < static_cast<double>(TavixNamerLimit))) return TavixRefuseLongNumber();
    uint64_t dollars = static_cast<uint64_t>(std::floor(amount));
    // Rounds to the nearest cent. For 1.999 this gives 100, which the next step turns into 2
    // dollars and 0 cents.
    double cents = std::floor((amount - static_cast<double>(dollars)) * 100.0 + 0.5);
    if (cents > 99) {
        cents -= 100;
        dollars += 1;
    }
    // The carry can reach the first amount the namer cannot say.
    if (dollars >= TavixNamerLimit) return TavixRefuseLongNumber();

    TavixIntegerToText(dollars, words);
    if (value < 0.0) words.insert(0, "minus ");
    TavixAppendWord(words, dollars == 1 ? "dollar" : "dollars");
    words += " and ";
    // Zero cents would come back as an empty string, so "no" is said instead, as in "Five dollars
    // and no cents".
    words += cents != 0 ? TavixThreeDigitsToText(static_cast<uint32_t>(cents)) : std::string("no");
    words += " cent";
    if (cents != 1) words += 's';
    TavixCapitalize(words);
    return true;
}
