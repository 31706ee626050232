// Pronunciation dictionaries and text-to-phoneme conversion.
//
// A dictionary file is read whole; its data lines become the entries of a TavixPronunciationTable
// in the file's own text. Words are looked up in the program's own dictionary, then in the
// general one. A word neither holds is looked up again without the quotation marks at its ends,
// then as the plural of a word they hold, then in parts, split where a lower-case letter meets
// an upper-case one and where letters meet digits; a part neither holds is spelled letter by
// letter, or read digit by digit.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>

#include "TavixArpabet.h"
#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr std::array<bool, 256> TavixSpaces = [] {
    std::array<bool, 256> spaces{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) spaces[c] = true;
    return spaces;
}();

bool TavixIsSpace(char c) { return TavixSpaces[static_cast<unsigned char>(c)]; }

// Readable bytes after the end of a dictionary's text, for the masks of its last 64-byte blocks.
constexpr std::size_t kTavixTextRoom = 128;

bool TavixIsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool TavixIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool TavixIsWordCharacter(unsigned char c) {
    return TavixIsLetter(c) || TavixIsDigit(c) || c == '\'';
}

// The Latin letters from U+00C0 to U+017F, each folded to its base letter (or two letters, for
// ligatures and the like) in its own case; the two signs among them, multiplication and
// division, fold to nothing.
// clang-format off
constexpr std::array<std::string_view, 192> TavixLatinFolds = {
    // U+00C0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    // U+0140
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};
// clang-format on

// A character of a word: what it is read as (ASCII letters, digits or the apostrophe) and how
// many bytes it takes in the text. An ASCII word character is read as itself, the right single
// quotation mark U+2019 (the typographic apostrophe) as the apostrophe, a Latin letter with a
// diacritic as its base letter. Every other byte reads as nothing: it separates words.
struct TavixCharacter {
    std::string_view read;
    std::size_t length;
};

TavixCharacter TavixCharacterAt(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (TavixIsWordCharacter(lead)) return {text.substr(at, 1), 1};
    const auto continuation = [&](std::size_t k) {
        return at + k < text.size() && (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
    };
    if (lead >= 0xC3 && lead <= 0xC5 && continuation(1)) {
        const unsigned code =
            (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
        return {TavixLatinFolds[code - 0xC0], 2};
    }
    if (text.substr(at, 3) == "\xE2\x80\x99") return {"'", 3};
    return {{}, 1};
}

std::string TavixUpperCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

// Where the parts of a data line are, as offsets in the text: the headword from `headword` to
// `cut` (its first "(", or its end) and on to `headword_end`, the symbols from `symbols` to
// `last`; `spaced` when they are joined by single spaces already, `upper` when the headword has
// no letter to fold.
struct TavixDataLine {
    std::size_t headword, cut, headword_end, symbols, last;
    bool spaced, upper;
};

// Finds the parts of the line [begin, end) byte by byte; false for a line that holds no entry
// (blank, a comment, or a headword without symbols). A carriage return at the end of a line is
// white space like any other there, so it needs no rule of its own.
bool TavixScanLine(const char* text, std::size_t begin, std::size_t end, TavixDataLine& line) {
    std::size_t at = begin;
    while (at < end && TavixIsSpace(text[at])) ++at;
    if (at == end || text[at] == '#' || (end - at >= 3 && std::memcmp(text + at, ";;;", 3) == 0)) {
        return false;
    }
    line.headword = at;
    while (at < end && !TavixIsSpace(text[at])) ++at;
    line.headword_end = at;
    const void* variant = std::memchr(text + line.headword, '(', at - line.headword);
    line.cut = variant != nullptr ? static_cast<std::size_t>(static_cast<const char*>(variant) - text)
                                  : at;
    while (at < end && TavixIsSpace(text[at])) ++at;
    if (at == end) return false;
    line.symbols = at;
    line.last = end;
    while (TavixIsSpace(text[line.last - 1])) --line.last;
    line.upper = false;
    line.spaced = true;
    for (std::size_t k = line.symbols; k < line.last && line.spaced; ++k) {
        line.spaced = !TavixIsSpace(text[k]) || (text[k] == ' ' && !TavixIsSpace(text[k + 1]));
    }
    return true;
}

// Bit k of each mask stands for byte k of a 64-byte stretch of text.
struct TavixByteMasks {
    uint64_t line_end;     // line feed
    uint64_t space;        // white space
    uint64_t other_space;  // white space but the space itself
    uint64_t unusual;      // "(" and "a" to "z", which a headword seldom holds

    // The masks of the 64 bytes from `shift` bytes into these onwards, the rest from `next`.
    TavixByteMasks From(unsigned shift, const TavixByteMasks& next) const {
        if (shift == 0) return *this;
        const auto join = [shift](uint64_t low, uint64_t high) {
            return low >> shift | high << (64 - shift);
        };
        return {join(line_end, next.line_end), join(space, next.space),
                join(other_space, next.other_space), join(unusual, next.unusual)};
    }
    // The same when the bytes that `next` would give are of no interest.
    TavixByteMasks From(unsigned shift) const {
        return {line_end >> shift, space >> shift, other_space >> shift, unusual >> shift};
    }
};

#ifdef __SSE2__
uint64_t TavixMask64(const __m128i (&parts)[4]) {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(parts[k]))) << 16 * k;
    }
    return mask;
}
#endif

TavixByteMasks TavixMasksOf64(const char* text) {
#ifdef __SSE2__
    __m128i line_end[4], space[4], other[4], unusual[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * k));
        // Tab to carriage return are 9 to 13; bytes from 0x80 compare as negative.
        const __m128i controls = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(8)),
                                               _mm_cmplt_epi8(bytes, _mm_set1_epi8(14)));
        line_end[k] = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
        other[k] = _mm_andnot_si128(line_end[k], controls);
        space[k] = _mm_or_si128(controls, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
        unusual[k] = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('(')),
                                  _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('a' - 1)),
                                                _mm_cmplt_epi8(bytes, _mm_set1_epi8('z' + 1))));
    }
    return {TavixMask64(line_end), TavixMask64(space), TavixMask64(other), TavixMask64(unusual)};
#else
    TavixByteMasks masks{0, 0, 0, 0};
    for (int k = 0; k < 64; ++k) {
        const uint64_t bit = uint64_t{1} << k;
        const char c = text[k];
        if (c == '\n') masks.line_end |= bit;
        if (TavixIsSpace(c)) masks.space |= bit;
        if (TavixIsSpace(c) && c != ' ' && c != '\n') masks.other_space |= bit;
        if (c == '(' || (c >= 'a' && c <= 'z')) masks.unusual |= bit;
    }
    return masks;
#endif
}

// The masks of any 64 bytes of a text from a start that only moves forward: each 64-byte block
// of the text is looked at once. The text must have 128 readable bytes after its end.
class TavixTextMasks {
public:
    explicit TavixTextMasks(const char* text) : text_(text) {}

    TavixByteMasks From(std::size_t start) {
        const std::size_t block = start / 64;
        if (block != block_) {
            current_ = block == block_ + 1 ? next_ : TavixMasksOf64(text_ + 64 * block);
            next_ = TavixMasksOf64(text_ + 64 * (block + 1));
            block_ = block;
        }
        const unsigned shift = static_cast<unsigned>(start % 64);
        // A line that ends in this block needs nothing of the next.
        if ((current_.line_end >> shift) != 0) return current_.From(shift);
        return current_.From(shift, next_);
    }

private:
    const char* text_;
    std::size_t block_ = static_cast<std::size_t>(-2);
    TavixByteMasks current_{}, next_{};
};

// The bits of the byte positions from `first` up to, not including, `last` (both at most 64).
uint64_t TavixBits(std::size_t first, std::size_t last) {
    const uint64_t below_last = last >= 64 ? ~uint64_t{0} : (uint64_t{1} << last) - 1;
    return below_last & ~((uint64_t{1} << first) - 1);
}

// TavixScanLine for a line shorter than 64 bytes, from the masks of the 64 bytes from its
// beginning: the same parts, found without going through the bytes one by one.
bool TavixScanShortLine(const char* text, std::size_t begin, std::size_t end,
                        const TavixByteMasks& masks, TavixDataLine& line) {
    const std::size_t length = end - begin;
    const uint64_t in_line = TavixBits(0, length);
    const uint64_t space = masks.space & in_line;
    const uint64_t filled = ~masks.space & in_line;
    if (filled == 0) return false;
    const std::size_t headword = static_cast<std::size_t>(std::countr_zero(filled));
    const char first = text[begin + headword];
    if (first == '#' || (first == ';' && length - headword >= 3 &&
                         std::memcmp(text + begin + headword, ";;;", 3) == 0)) {
        return false;
    }
    const uint64_t space_after = space >> headword;
    if (space_after == 0) return false;
    const std::size_t headword_end =
        headword + static_cast<std::size_t>(std::countr_zero(space_after));
    const uint64_t filled_after = filled >> headword_end;
    if (filled_after == 0) return false;
    const std::size_t symbols =
        headword_end + static_cast<std::size_t>(std::countr_zero(filled_after));
    const std::size_t last = 64 - static_cast<std::size_t>(std::countl_zero(filled));
    line.headword = begin + headword;
    line.cut = line.headword_end = begin + headword_end;
    line.symbols = begin + symbols;
    line.last = begin + last;
    // Among the symbols, no white space but single spaces.
    line.spaced = ((masks.other_space | (space & (space >> 1))) & TavixBits(symbols, last)) == 0;
    line.upper = (masks.unusual & TavixBits(headword, headword_end)) == 0;
    // A headword to cut or fold: where its "(" is, if it has one.
    if (!line.upper) {
        const void* variant = std::memchr(text + line.headword, '(', headword_end - headword);
        if (variant != nullptr) {
            line.cut = static_cast<std::size_t>(static_cast<const char*>(variant) - text);
        }
    }
    return true;
}

// Turns a data line into an entry of the table's layout where it stands and adds it; false when
// the table cannot take it (the text has grown past its reach), which ends the file like a read
// error. The headword is folded, and blanked from its "(" on; the symbols close up to single
// spaces if they are not, and a line feed follows them. All of it within the line, so the lines
// after it are untouched.
bool TavixAddDataLine(char* text, const TavixDataLine& line,
                      TavixPronunciationTable::Builder& builder) {
    std::size_t written = line.last;
    if (!line.spaced) {
        written = line.symbols;
        bool after_space = false;
        for (std::size_t read = line.symbols; read < line.last; ++read) {
            const bool space = TavixIsSpace(text[read]);
            text[written] = space ? ' ' : text[read];
            written += !(space && after_space);
            after_space = space;
        }
    }
    text[written] = '\n';
    if (line.cut != line.headword_end) {
        std::memset(text + line.cut, ' ', line.headword_end - line.cut);
    }
    for (std::size_t k = line.headword; k < line.cut && !line.upper; ++k) {
        if (text[k] >= 'a' && text[k] <= 'z') text[k] = static_cast<char>(text[k] - 'a' + 'A');
    }
    return builder.AddAt(line.headword, line.cut - line.headword);
}

bool TavixLetterPronunciation(char letter, TavixPronunciationSymbols& pronunciation) {
    pronunciation = TavixPronunciationSymbols();
    const unsigned char c = static_cast<unsigned char>(letter);
    if (!TavixIsLetter(c)) return false;
    const std::size_t index = c >= 'a' ? c - 'a' : c - 'A';
    pronunciation = TavixPronunciationSymbols(TavixLetters[index]);
    return true;
}

bool TavixPronunciationToPhonemes(const TavixPronunciationSymbols& pronunciation,
                                  std::string& phonemes) {
    phonemes.clear();
    for (const std::string_view symbol : pronunciation) {
        std::string_view base = symbol;
        char stress = 0;
        if (!base.empty() && (base.back() == '0' || base.back() == '1' || base.back() == '2')) {
            stress = base.back();
            base.remove_suffix(1);
        }
        const TavixArpabetRow* row = nullptr;
        for (const TavixArpabetRow& candidate : TavixArpabet) {
            if (candidate.symbol == base) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr) return TavixReportFailure("unsupported ARPAbet symbol: ", symbol);
        if (stress == '1') phonemes += TavixPrimaryStress;
        if (stress == '2') phonemes += TavixSecondaryStress;
        phonemes += base == "AH" && stress == '0' ? TavixUnstressedAH : row->phonemes;
    }
    return true;
}

bool TavixCannotVocalize(std::string_view word) {
    return TavixReportFailure("cannot vocalize word: ", word);
}

// Appends the phonemes of a letter's or a digit's name, after a single space unless it is the
// first.
bool TavixAppendRow(std::string_view name, std::string& phonemes) {
    std::string row;
    if (!TavixPronunciationToPhonemes(TavixPronunciationSymbols(name), row)) return false;
    if (!phonemes.empty()) phonemes += TavixWordGap;
    phonemes += row;
    return true;
}

// The longest rest of a split word that is looked up whole. No word is longer, and a long run
// of pieces (a code or a key written out) then costs no copy and search of every rest.
constexpr std::size_t kTavixLongestRest = 64;

// Reads the words of one text into its phoneme string, and writes a trace line for each word
// or part of a word it reads.
class TavixWordReader {
public:
    TavixWordReader(const TavixPronunciationSystem& pronunciations, std::string& phonemes)
        : pronunciations_(pronunciations), phonemes_(phonemes) {}

    // Reads a word written as `written`, which reads as the ASCII text `read`; byte k of `read`
    // comes from the character of `written` that begins at starts[k], and starts[read.size()]
    // is the length of `written`.
    bool Read(std::string_view written, std::string_view read,
              const std::vector<std::size_t>& starts) {
        written_ = written;
        read_ = read;
        starts_ = &starts;
        return ReadPart(0, read.size());
    }

private:
    std::string_view Written(std::size_t begin, std::size_t end) const {
        return written_.substr((*starts_)[begin], (*starts_)[end] - (*starts_)[begin]);
    }

    // The entry of the key in `tavix`, else in `general`, and the trace label of its dictionary;
    // a null label when neither holds it.
    const char* Find(const std::string& key, TavixPronunciationSymbols& symbols) const {
        auto found = pronunciations_.tavix.entries.find(key);
        if (found != pronunciations_.tavix.entries.end()) {
            symbols = (*found).symbols;
            return "Tavix";
        }
        found = pronunciations_.general.entries.find(key);
        if (found != pronunciations_.general.entries.end()) {
            symbols = (*found).symbols;
            return "General";
        }
        return nullptr;
    }

    // A plural or a possessive neither dictionary holds whose singular one does, said as the
    // singular and the ending its last sound takes: dialogs and dialog's (DIALOG and Z),
    // mailboxes (MAILBOX and IH0 Z), proxies (PROXY and Z), CPUs (CPU and Z), handshakes
    // (HANDSHAKE and S). Singulars of fewer than three letters are not looked for (IOS, AWS).
    const char* FindPlural(const std::string& key, TavixPronunciationSymbols& symbols) {
        struct Ending {
            std::string_view plural, singular;
            bool after_hiss;  // only after a singular that ends in S, X, Z, CH or SH
        };
        static constexpr Ending Endings[] = {
            {"'S", "", false}, {"S", "", false}, {"ES", "", true}, {"IES", "Y", false}};
        for (const Ending& ending : Endings) {
            if (key.size() < ending.plural.size() + 3 || !key.ends_with(ending.plural)) continue;
            std::string singular = key.substr(0, key.size() - ending.plural.size());
            if (ending.after_hiss &&
                !(singular.ends_with('S') || singular.ends_with('X') || singular.ends_with('Z') ||
                  singular.ends_with("CH") || singular.ends_with("SH"))) {
                continue;
            }
            if (singular.back() == '\'') continue;
            singular += ending.singular;
            const char* source = Find(singular, symbols);
            if (source == nullptr) continue;
            std::string_view last;
            for (const std::string_view symbol : symbols) last = symbol;
            if (!last.empty() && (last.back() == '0' || last.back() == '1' || last.back() == '2')) {
                last.remove_suffix(1);
            }
            const bool hiss = last == "S" || last == "Z" || last == "SH" || last == "ZH" ||
                              last == "CH" || last == "JH";
            const bool voiceless =
                last == "P" || last == "T" || last == "K" || last == "F" || last == "TH";
            plural_ = std::string(symbols.text());
            plural_ += hiss ? " IH0 Z" : voiceless ? " S" : " Z";
            symbols = TavixPronunciationSymbols(plural_);
            return source;
        }
        return nullptr;
    }

    // The entry of a word as it is or as a plural.
    const char* FindWord(std::size_t begin, std::size_t end, TavixPronunciationSymbols& symbols) {
        const std::string key = TavixUpperCase(read_.substr(begin, end - begin));
        if (const char* source = Find(key, symbols)) return source;
        return FindPlural(key, symbols);
    }

    bool Emit(std::size_t begin, std::size_t end, const char* source) {
        std::cout << "  " << Written(begin, end) << " : " << source << '\n';
        if (!phonemes_.empty()) phonemes_ += TavixWordGap;
        phonemes_ += part_phonemes_;
        return true;
    }

    bool EmitFound(std::size_t begin, std::size_t end, const TavixPronunciationSymbols& symbols,
                   const char* source) {
        if (!TavixPronunciationToPhonemes(symbols, part_phonemes_)) return false;
        return Emit(begin, end, source);
    }

    // Where the part splits first: where a lower-case letter meets an upper-case one, before
    // the capital of a word that follows capitals (HTTPServer, AFour; not the "s" of CPUs), or
    // where a letter meets a digit, never inside a character read as two letters; 0 when it
    // does not split.
    std::size_t SplitPoint(std::size_t begin, std::size_t end) const {
        const auto lower = [&](std::size_t k) { return read_[k] >= 'a' && read_[k] <= 'z'; };
        const auto upper = [&](std::size_t k) { return read_[k] >= 'A' && read_[k] <= 'Z'; };
        const auto letter = [&](std::size_t k) { return lower(k) || upper(k); };
        const auto digit = [&](std::size_t k) { return read_[k] >= '0' && read_[k] <= '9'; };
        for (std::size_t k = begin + 1; k < end; ++k) {
            if ((*starts_)[k] == (*starts_)[k - 1]) continue;
            const bool word_after_capitals = upper(k - 1) && upper(k) && k + 1 < end &&
                                             lower(k + 1) && !(read_[k + 1] == 's' && k + 2 == end);
            if ((lower(k - 1) && upper(k)) || word_after_capitals || (letter(k - 1) && digit(k)) ||
                (digit(k - 1) && letter(k))) {
                return k;
            }
        }
        return 0;
    }

    bool ReadPart(std::size_t begin, std::size_t end) {
        TavixPronunciationSymbols symbols;
        const std::string key = TavixUpperCase(read_.substr(begin, end - begin));
        if (const char* source = Find(key, symbols)) return EmitFound(begin, end, symbols, source);
        // Apostrophes at the ends are quotation marks; a word of apostrophes alone reads as one.
        std::size_t inner_begin = begin, inner_end = end;
        while (inner_begin < inner_end && read_[inner_begin] == '\'') ++inner_begin;
        while (inner_end > inner_begin && read_[inner_end - 1] == '\'') --inner_end;
        if (inner_begin == inner_end) {
            const char* source = end - begin > 1 ? Find("'", symbols) : nullptr;
            if (source == nullptr) return TavixCannotVocalize(Written(begin, end));
            return EmitFound(begin, end, symbols, source);
        }
        if (inner_begin != begin || inner_end != end) return ReadPart(inner_begin, inner_end);
        if (const char* source = FindPlural(key, symbols)) {
            return EmitFound(begin, end, symbols, source);
        }
        // The part up to its first split point, then the rest as a whole (when it is no longer
        // than a headword can sensibly be), else split again.
        for (std::size_t rest = begin;;) {
            const std::size_t split = SplitPoint(rest, end);
            if (split == 0) return Spell(rest, end);
            if (!ReadPart(rest, split)) return false;
            rest = split;
            const char* source =
                end - rest <= kTavixLongestRest ? FindWord(rest, end, symbols) : nullptr;
            if (source != nullptr) return EmitFound(rest, end, symbols, source);
        }
    }

    // The part's letters spelled one by one; a part without letters read digit by digit.
    bool Spell(std::size_t begin, std::size_t end) {
        part_phonemes_.clear();
        const std::string_view part = read_.substr(begin, end - begin);
        const bool has_letter = std::any_of(part.begin(), part.end(), [](char c) {
            return TavixIsLetter(static_cast<unsigned char>(c));
        });
        TavixPronunciationSymbols row;
        for (const char c : part) {
            const unsigned char byte = static_cast<unsigned char>(c);
            std::string_view name;
            if (has_letter) {
                if (!TavixIsLetter(byte)) continue;
                if (!TavixLetterPronunciation(c, row))
                    return TavixCannotVocalize(Written(begin, end));
                name = row.text();
            } else {
                if (!TavixIsDigit(byte)) continue;
                name = TavixDigits[byte - '0'];
            }
            if (!TavixAppendRow(name, part_phonemes_))
                return TavixCannotVocalize(Written(begin, end));
        }
        if (part_phonemes_.empty()) return TavixCannotVocalize(Written(begin, end));
        return Emit(begin, end, "fallback spelling");
    }

    const TavixPronunciationSystem& pronunciations_;
    std::string& phonemes_;
    std::string_view written_, read_;
    const std::vector<std::size_t>* starts_ = nullptr;
    std::string part_phonemes_;
    std::string plural_;  // the symbols of the last plural found
};

}  // namespace

bool TavixVocalizeLoadPronunciations(const std::string& path,
                                     TavixPronunciationDictionary& dictionary) {
    TavixFileReader file(path, kTavixPronunciationFileLimit);
    const auto too_large = [&] {
        return TavixReportFailure("pronunciation file is larger than 256 MiB: ", path);
    };
    if (file.too_large()) return too_large();
    if (!file.readable()) return TavixReportFailure("unable to open pronunciation file: ", path);
    // The whole file, read at once, becomes the table's text, its data lines the entries where
    // they stand. A read error ends the text where it happened.
    std::string text;
    text.reserve(static_cast<std::size_t>(file.size_hint()) + 2 + kTavixTextRoom);
    TavixPrefaultPages(text.data(), text.capacity());
    file.ReadRest(text);
    if (file.too_large()) return too_large();  // it grew past the limit while it was read
    // Every line then ends with a line feed, the last one's the one an entry there may need;
    // after the lines, the room the masks read into.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    const std::size_t size = text.size();
    text.append(kTavixTextRoom, '\0');
    TavixPronunciationTable::Builder builder =
        TavixPronunciationTable::Builder::Over(std::move(text));
    // Room for as many entries as lines of 16 bytes: a dictionary's lines are longer.
    builder.ReserveEntries(size / 16 + 16);
    char* const data = builder.text();
    TavixTextMasks masks(data);
    TavixDataLine line;
    for (std::size_t start = 0; start < size;) {
        const TavixByteMasks ahead = masks.From(start);
        std::size_t end;
        bool holds_entry;
        if (ahead.line_end != 0) {
            end = start + static_cast<std::size_t>(std::countr_zero(ahead.line_end));
            holds_entry = TavixScanShortLine(data, start, end, ahead, line);
        } else {
            end = static_cast<std::size_t>(
                static_cast<const char*>(std::memchr(data + start, '\n', size - start)) - data);
            holds_entry = TavixScanLine(data, start, end, line);
        }
        if (holds_entry && !TavixAddDataLine(data, line, builder)) break;
        start = end + 1;
    }
    dictionary.entries = std::move(builder).Finish();
    std::cout << "Loaded " << dictionary.entries.size() << " pronunciations from " << path
              << std::endl;
    return true;
}

bool TavixVocalizeLoadPronunciationSystem(const std::string& tavix_path,
                                          const std::string& general_path,
                                          TavixPronunciationSystem& system) {
    return TavixVocalizeLoadPronunciations(tavix_path, system.tavix) &&
           TavixVocalizeLoadPronunciations(general_path, system.general);
}

bool TavixVocalizeTextToPhonemes(const TavixPronunciationSystem& pronunciations,
                                 const std::string& text, std::string& phonemes) {
    phonemes.clear();
    TavixWordReader reader(pronunciations, phonemes);
    std::string read;
    std::vector<std::size_t> starts;
    for (std::size_t position = 0; position < text.size();) {
        TavixCharacter character = TavixCharacterAt(text, position);
        if (character.read.empty()) {
            position += character.length;
            continue;
        }
        const std::size_t start = position;
        read.clear();
        starts.clear();
        while (!character.read.empty()) {
            read += character.read;
            starts.insert(starts.end(), character.read.size(), position - start);
            position += character.length;
            if (position == text.size()) break;
            character = TavixCharacterAt(text, position);
        }
        starts.push_back(position - start);
        if (!reader.Read(std::string_view(text).substr(start, position - start), read, starts)) {
            return false;
        }
    }
    if (phonemes.empty()) return TavixReportFailure("no speakable text found.");
    return true;
}

std::vector<std::string> TavixEmittedSymbols() {
    std::string written;
    std::string phonemes;
    for (const TavixArpabetRow& row : TavixArpabet) {
        for (const char* stress : {"", "0", "1", "2"}) {
            const std::string symbol = std::string(row.symbol) + stress;
            if (TavixPronunciationToPhonemes(TavixPronunciationSymbols(symbol), phonemes)) {
                written += phonemes;
            }
        }
    }
    const auto add_name = [&](std::string_view name) {
        if (TavixPronunciationToPhonemes(TavixPronunciationSymbols(name), phonemes)) {
            written += phonemes;
        }
    };
    for (const std::string_view letter : TavixLetters) add_name(letter);
    for (const std::string_view digit : TavixDigits) add_name(digit);
    written += TavixWordGap;
    // One entry per code point, by its UTF-8 lead byte.
    std::vector<std::string> symbols;
    for (std::size_t at = 0; at < written.size();) {
        const unsigned char lead = static_cast<unsigned char>(written[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string symbol = written.substr(at, length);
        if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) {
            symbols.push_back(std::move(symbol));
        }
        at += length;
    }
    return symbols;
}
