// Number and text normalization: numbers, sums of money and percentages become English words.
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

constexpr std::array<std::string_view, 10> TavixOnes = {"",     "one", "two",   "three", "four",
                                                        "five", "six", "seven", "eight", "nine"};
constexpr std::array<std::string_view, 10> TavixTeens = {
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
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
    for (std::size_t k = first_digit; k < s.size(); ++k) {
        if (!TavixIsDigit(s[k])) return false;
    }
    if (s.size() - first_digit > TavixMaximumDigits) return TavixRefuseLongNumber();
    uint64_t value = 0;
    for (std::size_t k = first_digit; k < s.size(); ++k)
        value = value * 10 + static_cast<uint64_t>(s[k] - '0');
    TavixIntegerToText(value, words);
    if (negative) words.insert(0, "minus ");
    TavixCapitalize(words);
    return true;
}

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
    TavixCapitalize(words);
}

}  // namespace

bool TavixVocalizePreprocess(const std::string& text, std::string& normalized) {
    normalized.clear();
    std::string words;
    std::size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        const bool digit_follows = position + 1 < text.size() && TavixIsDigit(text[position + 1]);
        std::size_t scan = position;
        if (c == '$' && position + 1 < text.size()) {
            scan = position + 1;
        } else if (!TavixIsDigit(c) && !((c == '+' || c == '-') && digit_follows)) {
            normalized.push_back(c);
            ++position;
            continue;
        }
        const std::size_t end = TavixScanNumberToken(text, scan);
        const std::string_view token = std::string_view(text).substr(position, end - position);
        bool converted = false;
        if (token[0] == '$') {
            converted = TavixVocalizeNumberToText(std::string(token), words);
        } else if (token.back() == '%') {
            converted = TavixPlainNumberToText(token.substr(0, token.size() - 1), words);
            if (converted) words += " percent";
        } else {
            converted = TavixPlainNumberToText(token, words);
        }
        std::size_t next = end;
        bool ordinal = false;
        const std::size_t suffix = TavixNumberSuffixLength(text, end, ordinal);
        if (converted && suffix > 0 && token.find('.') == std::string_view::npos &&
            token.back() != '%' && token[0] != '$') {
            TavixInflectLastWord(words, ordinal);
            next = end + suffix;
        }
        normalized += converted ? std::string_view(words) : token;
        position = next;
    }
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
    if (!(amount < static_cast<double>(TavixNamerLimit))) return TavixRefuseLongNumber();
    uint64_t dollars = static_cast<uint64_t>(std::floor(amount));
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
    words += cents != 0 ? TavixThreeDigitsToText(static_cast<uint32_t>(cents)) : std::string("no");
    words += " cent";
    if (cents != 1) words += 's';
    TavixCapitalize(words);
    return true;
}
