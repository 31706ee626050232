#include "TextPieces.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The bytes and UTF-16 units of the character at the start of text: a valid UTF-8 sequence, or
// one byte that begins none.
struct Character {
    std::size_t bytes;
    std::size_t units;
};

Character CharacterAt(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return {1, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return {1, 1};
    }
    if (text.size() < length) return {1, 1};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) return {1, 1};
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {1, 1};
    }
    return {length, length == 4 ? 2u : 1u};
}

enum class Cut { None, Word, Sentence, Paragraph };

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

// Words that end in a stop without ending the sentence: titles before a name, and the Latin
// abbreviations written in running text.
bool IsAbbreviation(std::string_view word) {
    static constexpr std::string_view kAbbreviations[] = {"Mr", "Mrs", "Ms", "Dr",  "Prof", "St",
                                                          "Jr", "Sr",  "Mt", "vs",  "cf"};
    for (const std::string_view abbreviation : kAbbreviations) {
        if (word == abbreviation) return true;
    }
    return false;
}

// Whether the stop at `stop` (text[stop] is '.') ends a word that is no abbreviation: not an
// initial ("J.", though "I." is a word), not a word with stops inside it ("e.g.", "U.S."; an
// ellipsis ends a sentence), not a title ("Mr.").
bool StopEndsASentence(std::string_view text, std::size_t stop) {
    std::size_t first = stop;
    while (first > 0 && !IsSpace(text[first - 1])) --first;
    while (first < stop && (text[first] == '"' || text[first] == '\'' || text[first] == '(' ||
                            text[first] == '[')) {
        ++first;
    }
    const std::string_view word = text.substr(first, stop - first);
    if (word.empty()) return true;  // "..." after a space
    if (word.size() == 1 && word[0] != '.' && word[0] != 'I') return false;
    if (word.find('.') != std::string_view::npos &&
        word.find_first_not_of('.') != std::string_view::npos) {
        return word.back() == '.';
    }
    return !IsAbbreviation(word);
}

// What kind of end the white space starting at `at` makes for the text before it. A sentence
// ends at a stop, a question or an exclamation mark (closing quotes and brackets may follow),
// unless the next word begins in lower case or the stop ends an abbreviation.
Cut CutBefore(std::string_view text, std::size_t at) {
    std::size_t line_feeds = 0, next = at;
    for (; next < text.size() && IsSpace(text[next]); ++next) line_feeds += text[next] == '\n';
    if (line_feeds >= 2) return Cut::Paragraph;
    std::size_t last = at;
    while (last > 0 && (text[last - 1] == '"' || text[last - 1] == '\'' || text[last - 1] == ')' ||
                        text[last - 1] == ']')) {
        --last;
    }
    if (last == 0 || (next < text.size() && IsLowerAscii(text[next]))) return Cut::Word;
    const char mark = text[last - 1];
    if (mark == '!' || mark == '?') return Cut::Sentence;
    if (mark == '.' && StopEndsASentence(text, last - 1)) return Cut::Sentence;
    return Cut::Word;
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character c = CharacterAt(text.substr(at));
        at += c.bytes;
        units += c.units;
    }
    return units;
}

std::vector<std::string_view> CutIntoPieces(std::string_view text, std::size_t limit) {
    if (Utf16Length(text) <= limit) return {text};
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        while (start < text.size() && IsSpace(text[start])) ++start;
        if (start == text.size()) break;
        // The furthest end within the limit, and each white space after a character up to it.
        std::size_t reach = start, units = 0;
        while (reach < text.size()) {
            const Character c = CharacterAt(text.substr(reach));
            if (units + c.units > limit) break;
            units += c.units;
            reach += c.bytes;
        }
        if (reach == start) reach += CharacterAt(text.substr(start)).bytes;  // a tiny limit
        if (reach == text.size()) {
            std::size_t end = text.size();
            while (IsSpace(text[end - 1])) --end;
            pieces.push_back(text.substr(start, end - start));
            break;
        }
        // The last end of each kind before the reach, found walking back from it.
        std::size_t best[4] = {reach, 0, 0, 0};
        for (std::size_t at = reach; at > start && best[static_cast<int>(Cut::Paragraph)] == 0;
             --at) {
            if (!IsSpace(text[at]) || IsSpace(text[at - 1])) continue;
            const int kind = static_cast<int>(CutBefore(text, at));
            if (best[kind] == 0) best[kind] = at;
        }
        std::size_t end = best[static_cast<int>(Cut::None)];
        for (const Cut kind : {Cut::Word, Cut::Sentence, Cut::Paragraph}) {
            if (best[static_cast<int>(kind)] != 0) end = best[static_cast<int>(kind)];
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

std::vector<std::string_view> CutIntoSentences(std::string_view text, std::size_t limit) {
    std::vector<std::string_view> pieces;
    const auto add = [&](std::string_view sentence) {
        for (const std::string_view piece : CutIntoPieces(sentence, limit)) pieces.push_back(piece);
    };
    std::size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    for (std::size_t at = start + 1; at < text.size(); ++at) {
        if (!IsSpace(text[at]) || IsSpace(text[at - 1])) continue;
        std::size_t next = at;
        while (next < text.size() && IsSpace(text[next])) ++next;
        if (next == text.size()) break;
        if (CutBefore(text, at) >= Cut::Sentence) {
            add(text.substr(start, at - start));
            start = next;
        }
    }
    if (pieces.empty()) return CutIntoPieces(text, limit);  // one sentence: as it stands
    std::size_t end = text.size();
    while (end > start && IsSpace(text[end - 1])) --end;
    add(text.substr(start, end - start));
    return pieces;
}
