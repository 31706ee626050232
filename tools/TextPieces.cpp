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

// What kind of end the white space starting at `at` makes for the text before it.
Cut CutBefore(std::string_view text, std::size_t at) {
    std::size_t line_feeds = 0;
    for (std::size_t k = at; k < text.size() && IsSpace(text[k]); ++k) {
        line_feeds += text[k] == '\n';
    }
    if (line_feeds >= 2) return Cut::Paragraph;
    std::size_t last = at;
    while (last > 0 && (text[last - 1] == '"' || text[last - 1] == '\'' || text[last - 1] == ')' ||
                        text[last - 1] == ']')) {
        --last;
    }
    if (last > 0 && (text[last - 1] == '.' || text[last - 1] == '!' || text[last - 1] == '?')) {
        return Cut::Sentence;
    }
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
