// Voice configuration file and phoneme-ID encoding.
//
// The reader is not a general JSON parser: each scalar setting is the leftmost place in the
// whole text where "key", optional white space, a colon, optional white space and a value of
// the setting's form stand, however deeply nested; only the phoneme map is scanned
// structurally. The scalar patterns are matched by hand rather than with a regular-expression
// engine, whose backtracking recursion overflows the stack on long values.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <string_view>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

// What a scalar lookup found.
enum class TavixJSONMatch {
    Absent,      // no place in the text matches
    Found,       // the value was stored
    OutOfRange,  // the leftmost match holds a value its field cannot take (nothing stored)
};

bool TavixIsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool TavixIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void TavixSkipWhitespace(const std::string& text, uint64_t& position) {
    while (position < text.size() && TavixIsSpace(static_cast<unsigned char>(text[position]))) {
        ++position;
    }
}

std::size_t TavixDigitRun(std::string_view text, std::size_t position) {
    std::size_t end = position;
    while (end < text.size() && TavixIsDigit(static_cast<unsigned char>(text[end]))) ++end;
    return end - position;
}

// Length of the value at the start of text, or 0 when none matches there.
using TavixValueMatcher = std::size_t (*)(std::string_view text);

// [0-9]+
std::size_t TavixMatchInteger(std::string_view text) { return TavixDigitRun(text, 0); }

// [-+]?[0-9]*\.?[0-9]+ with the greedy choices an ECMAScript engine makes: all digits, then a
// point and its digits when at least one digit follows it, else the digits alone; without
// leading digits, a point followed by digits.
std::size_t TavixMatchFloat(std::string_view text) {
    std::size_t position = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) position = 1;
    const std::size_t whole = TavixDigitRun(text, position);
    position += whole;
    if (position < text.size() && text[position] == '.') {
        const std::size_t fraction = TavixDigitRun(text, position + 1);
        if (fraction > 0) return position + 1 + fraction;
    }
    return whole > 0 ? position : 0;
}

// "[^"]*" : the capture is what lies between the quotes; the match length covers both quotes.
std::size_t TavixMatchString(std::string_view text) {
    if (text.empty() || text[0] != '"') return 0;
    const std::size_t close = text.find('"', 1);
    return close == std::string_view::npos ? 0 : close + 1;
}

// Leftmost match of "key"\s*:\s*VALUE; on success value views the matched value's text.
bool TavixJSONFind(const std::string& text, const std::string& key, TavixValueMatcher matcher,
                   std::string_view& value) {
    const std::string quoted = '"' + key + '"';
    for (std::size_t at = text.find(quoted); at != std::string::npos;
         at = text.find(quoted, at + 1)) {
        uint64_t position = at + quoted.size();
        TavixSkipWhitespace(text, position);
        if (position >= text.size() || text[position] != ':') continue;
        ++position;
        TavixSkipWhitespace(text, position);
        const std::string_view rest = std::string_view(text).substr(position);
        const std::size_t length = matcher(rest);
        if (length == 0) continue;
        value = rest.substr(0, length);
        return true;
    }
    return false;
}

TavixJSONMatch TavixJSONInteger(const std::string& text, const std::string& key, int32_t& value) {
    std::string_view digits;
    if (!TavixJSONFind(text, key, TavixMatchInteger, digits)) return TavixJSONMatch::Absent;
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return TavixJSONMatch::OutOfRange;
    }
    value = parsed;
    return TavixJSONMatch::Found;
}

TavixJSONMatch TavixJSONFloat(const std::string& text, const std::string& key, float& value) {
    std::string_view number;
    if (!TavixJSONFind(text, key, TavixMatchFloat, number)) return TavixJSONMatch::Absent;
    const bool negative = number[0] == '-';
    if (number[0] == '-' || number[0] == '+') number.remove_prefix(1);
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed,
                                              std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Without an exponent only a huge integer part overflows; anything else underflowed.
        const std::string_view whole = number.substr(0, number.find('.'));
        if (whole.find_first_not_of('0') != std::string_view::npos) {
            return TavixJSONMatch::OutOfRange;
        }
        parsed = 0.0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return TavixJSONMatch::OutOfRange;
    }
    if (std::fabs(parsed) > FLT_MAX) return TavixJSONMatch::OutOfRange;
    value = static_cast<float>(negative ? -parsed : parsed);
    return TavixJSONMatch::Found;
}

TavixJSONMatch TavixJSONString(const std::string& text, const std::string& key,
                               std::string& value) {
    std::string_view quoted;
    if (!TavixJSONFind(text, key, TavixMatchString, quoted)) return TavixJSONMatch::Absent;
    value.assign(quoted.substr(1, quoted.size() - 2));
    return TavixJSONMatch::Found;
}

// True when the lookup did not hit a value out of range; reports the one that did.
bool TavixJSONInRange(TavixJSONMatch match, const char* key) {
    if (match != TavixJSONMatch::OutOfRange) return true;
    return TavixReportFailure(key, " is out of range.");
}

bool TavixInvalidKey() { return TavixReportFailure("invalid phoneme map key."); }

int TavixHexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void TavixAppendUTF8(std::string& out, uint32_t code) {
    if (code <= 0x7F) {
        out.push_back(static_cast<char>(code));
    } else if (code <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Reads a quoted key starting at the opening quote; leaves position after the closing quote.
bool TavixReadMapKey(const std::string& text, uint64_t& position, std::string& key) {
    ++position;
    while (true) {
        if (position >= text.size()) return TavixInvalidKey();
        const char c = text[position];
        if (c == '"') {
            ++position;
            return true;
        }
        if (c != '\\') {
            key.push_back(c);
            ++position;
            continue;
        }
        if (position + 1 >= text.size()) return TavixInvalidKey();
        const char escape = text[position + 1];
        position += 2;
        switch (escape) {
            case '"':
                key.push_back('"');
                break;
            case '/':
                key.push_back('/');
                break;
            case '\\':
                key.push_back('\\');
                break;
            case 'b':
                key.push_back('\b');
                break;
            case 'f':
                key.push_back('\f');
                break;
            case 'n':
                key.push_back('\n');
                break;
            case 'r':
                key.push_back('\r');
                break;
            case 't':
                key.push_back('\t');
                break;
            case 'u': {
                if (text.size() - position < 4) return TavixInvalidKey();
                uint32_t code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int digit = TavixHexValue(static_cast<unsigned char>(text[position + k]));
                    if (digit < 0) return TavixInvalidKey();
                    code = code * 16 + static_cast<uint32_t>(digit);
                }
                position += 4;
                TavixAppendUTF8(key, code);
                break;
            }
            default:
                return TavixInvalidKey();
        }
    }
}

// An optional sign and the longest run of digits, saturating at the 64-bit limits. Returns the
// bytes consumed, 0 when no digit follows.
std::size_t TavixReadPhonemeID(std::string_view text, int64_t& value) {
    std::size_t position = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        position = 1;
    }
    const std::size_t digits = TavixDigitRun(text, position);
    if (digits == 0) return 0;
    // Accumulate the magnitude as unsigned; the negative limit is one beyond the positive one.
    const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
    uint64_t magnitude = 0;
    for (std::size_t k = position; k < position + digits; ++k) {
        const uint64_t digit = static_cast<uint64_t>(text[k] - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return position + digits;
}

bool TavixScanPhonemeMap(const std::string& text, TavixVocalizeVoiceConfiguration& configuration) {
    static const std::string kMapKey = "\"phoneme_id_map\"";
    const std::size_t key_at = text.find(kMapKey);
    if (key_at == std::string::npos) return TavixReportFailure("phoneme_id_map was not found.");
    const std::size_t brace = text.find('{', key_at + kMapKey.size());
    if (brace == std::string::npos) return false;
    configuration.phoneme_id_map.clear();
    uint64_t position = brace + 1;

    while (true) {
        if (position >= text.size()) return false;
        TavixSkipWhitespace(text, position);
        if (position >= text.size()) return false;
        const char c = text[position];
        if (c == '}') {
            ++position;
            return true;
        }
        if (c == ',') {
            ++position;
            if (position >= text.size()) return false;
            continue;
        }
        if (c != '"') return TavixInvalidKey();

        std::string key;
        if (!TavixReadMapKey(text, position, key)) return false;
        TavixSkipWhitespace(text, position);
        if (position >= text.size() || text[position] != ':') return false;
        ++position;
        TavixSkipWhitespace(text, position);
        if (position >= text.size() || text[position] != '[') return false;
        ++position;

        std::vector<int64_t> ids;
        while (position < text.size()) {
            TavixSkipWhitespace(text, position);
            if (position >= text.size()) return false;
            if (text[position] == ']') {
                ++position;
                break;
            }
            if (text[position] == ',') {
                ++position;
                continue;
            }
            int64_t id = 0;
            const std::size_t used =
                TavixReadPhonemeID(std::string_view(text).substr(position), id);
            if (used == 0) return TavixReportFailure("invalid phoneme ID.");
            ids.push_back(id);
            position += used;
        }
        configuration.phoneme_id_map[key] = std::move(ids);
    }
}

bool TavixAppendMappedPhoneme(const TavixVocalizeVoiceConfiguration& configuration,
                              const std::string& symbol, std::vector<int64_t>& ids) {
    const auto found = configuration.phoneme_id_map.find(symbol);
    if (found == configuration.phoneme_id_map.end()) {
        return TavixReportFailure("phoneme not found in model map: ", symbol);
    }
    ids.insert(ids.end(), found->second.begin(), found->second.end());
    return true;
}

bool TavixInvalidPhonemeString() { return TavixReportFailure("invalid UTF-8 phoneme string."); }

}  // namespace

bool TavixVocalizeLoadJSON(const std::string& path,
                           TavixVocalizeVoiceConfiguration& configuration) {
    // A file that cannot be read whole is one that cannot be opened.
    TavixFileReader file(path);
    std::string text;
    if (file.readable()) {
        text.reserve(static_cast<std::size_t>(file.size_hint()) + 1);
        file.ReadRest(text);
    }
    if (!file.readable() || file.failed()) {
        return TavixReportFailure("unable to open JSON file: ", path);
    }

    TavixJSONMatch match = TavixJSONInteger(text, "sample_rate", configuration.sample_rate);
    if (match == TavixJSONMatch::Absent) return TavixReportFailure("sample_rate not found.");
    // Audio at no samples per second can be neither played nor stored.
    if (match == TavixJSONMatch::Found && configuration.sample_rate == 0) {
        match = TavixJSONMatch::OutOfRange;
    }
    if (!TavixJSONInRange(match, "sample_rate")) return false;

    match = TavixJSONInteger(text, "num_speakers", configuration.num_speakers);
    if (match == TavixJSONMatch::Absent) configuration.num_speakers = 1;
    if (!TavixJSONInRange(match, "num_speakers")) return false;

    match = TavixJSONFloat(text, "noise_scale", configuration.noise_scale);
    if (match == TavixJSONMatch::Absent || !TavixJSONInRange(match, "noise_scale")) return false;

    match = TavixJSONFloat(text, "length_scale", configuration.length_scale);
    if (match == TavixJSONMatch::Absent || !TavixJSONInRange(match, "length_scale")) return false;

    match = TavixJSONFloat(text, "noise_w", configuration.noise_w);
    const char* noise_w_key = "noise_w";
    if (match == TavixJSONMatch::Absent) {
        match = TavixJSONFloat(text, "noise_w_scale", configuration.noise_w);
        noise_w_key = "noise_w_scale";
    }
    if (match == TavixJSONMatch::Absent || !TavixJSONInRange(match, noise_w_key)) return false;

    TavixJSONString(text, "phoneme_type", configuration.phoneme_type);
    TavixJSONString(text, "voice", configuration.voice);

    return TavixScanPhonemeMap(text, configuration);
}

void TavixVocalizeDisplayJSON(const TavixVocalizeVoiceConfiguration& configuration) {
    std::cout << "Voice Configuration" << std::endl;
    std::cout << "Sample Rate       : " << configuration.sample_rate << std::endl;
    std::cout << "Speakers          : " << configuration.num_speakers << std::endl;
    std::cout << "Noise Scale       : " << static_cast<double>(configuration.noise_scale)
              << std::endl;
    std::cout << "Length Scale      : " << static_cast<double>(configuration.length_scale)
              << std::endl;
    std::cout << "Noise W Scale     : " << static_cast<double>(configuration.noise_w) << std::endl;
    std::cout << "Phoneme Type      : " << configuration.phoneme_type << std::endl;
    std::cout << "eSpeak Voice      : " << configuration.voice << std::endl;
    std::cout << "Phoneme Map       : " << configuration.phoneme_id_map.size() << " entries"
              << std::endl;
}

bool TavixVocalizePhonemesToIDs(const TavixVocalizeVoiceConfiguration& configuration,
                                const std::string& phonemes, std::vector<int64_t>& ids) {
    static const std::string kBegin = "^", kPad = "_", kEnd = "$";
    ids.clear();
    if (!TavixAppendMappedPhoneme(configuration, kBegin, ids) ||
        !TavixAppendMappedPhoneme(configuration, kPad, ids)) {
        return false;
    }
    std::string symbol;
    for (std::size_t position = 0; position < phonemes.size();) {
        const unsigned char lead = static_cast<unsigned char>(phonemes[position]);
        std::size_t length = 0;
        if (lead <= 0x7F) {
            length = 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4;
        } else {
            return TavixInvalidPhonemeString();
        }
        if (length > phonemes.size() - position) return TavixInvalidPhonemeString();
        symbol.assign(phonemes, position, length);
        if (!TavixAppendMappedPhoneme(configuration, symbol, ids) ||
            !TavixAppendMappedPhoneme(configuration, kPad, ids)) {
            return false;
        }
        position += length;
    }
    return TavixAppendMappedPhoneme(configuration, kEnd, ids);
}

float TavixVocalizeLengthScaleForRate(float voice_length_scale, int percent) {
    percent = std::clamp(percent, kTavixSlowestRate, kTavixFastestRate);
    if (percent == kTavixNormalRate) return voice_length_scale;
    return voice_length_scale * static_cast<float>(kTavixNormalRate) / static_cast<float>(percent);
}
