// Pronunciation dictionaries and text-to-phoneme conversion.
//
// A dictionary file is read in blocks; its data lines become the entries of a
// TavixPronunciationTable. Words are looked up in the program's own dictionary, then in the
// general one, and spelled letter by letter when neither has them.
#include <algorithm>
#include <array>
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

bool TavixIsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool TavixIsWordCharacter(unsigned char c) {
    return TavixIsLetter(c) || (c >= '0' && c <= '9') || c == '\'';
}

std::string TavixUpperCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

// Adds one line of a dictionary file; false when the line cannot be stored (a field longer
// than the table takes), which ends the file like a read error. `joined` is scratch space.
bool TavixAddDictionaryLine(std::string_view line, std::string& joined,
                            TavixPronunciationTable::Builder& builder) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size() && TavixIsSpace(line[at])) ++at;
    if (at == line.size() || line[at] == '#' || line.substr(at, 3) == ";;;") return true;

    const std::size_t headword_start = at;
    while (at < line.size() && !TavixIsSpace(line[at])) ++at;
    const std::string_view headword = line.substr(headword_start, at - headword_start);
    while (at < line.size() && TavixIsSpace(line[at])) ++at;
    if (at == line.size()) return true;
    std::size_t end = line.size();
    while (TavixIsSpace(line[end - 1])) --end;
    std::string_view symbols = line.substr(at, end - at);

    // The table keeps symbols joined by single spaces, as most files already have them.
    bool joined_by_spaces = true;
    for (std::size_t k = 0; k < symbols.size() && joined_by_spaces; ++k) {
        joined_by_spaces =
            !TavixIsSpace(symbols[k]) || (symbols[k] == ' ' && !TavixIsSpace(symbols[k + 1]));
    }
    if (!joined_by_spaces) {
        joined.clear();
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            if (!TavixIsSpace(symbols[k])) {
                joined.push_back(symbols[k]);
            } else if (!TavixIsSpace(symbols[k - 1])) {
                joined.push_back(' ');
            }
        }
        symbols = joined;
    }
    std::string key = TavixUpperCase(headword);
    const std::size_t variant = key.find('(');
    if (variant != std::string::npos) key.resize(variant);
    return builder.Add(key, symbols);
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

// The word's letters spelled one by one, separated by single spaces.
bool TavixSpellWord(std::string_view word, std::string& phonemes) {
    phonemes.clear();
    TavixPronunciationSymbols row;
    std::string letter;
    for (const char c : word) {
        if (!TavixIsLetter(static_cast<unsigned char>(c))) continue;
        if (!TavixLetterPronunciation(c, row) || !TavixPronunciationToPhonemes(row, letter)) {
            return TavixCannotVocalize(word);
        }
        if (!phonemes.empty()) phonemes += TavixWordGap;
        phonemes += letter;
    }
    if (phonemes.empty()) return TavixCannotVocalize(word);
    return true;
}

}  // namespace

bool TavixVocalizeLoadPronunciations(const std::string& path,
                                     TavixPronunciationDictionary& dictionary) {
    TavixFileReader file(path);
    if (!file.readable()) return TavixReportFailure("unable to open pronunciation file: ", path);
    // The entries take no more room than the lines they come from.
    TavixPronunciationTable::Builder builder(static_cast<std::size_t>(file.size_hint()));
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::string block, joined;
    // Lines are taken from the block as they complete; a line end of the last read, or the end
    // of the file, completes the last one.
    bool stored = true;
    while (stored) {
        const bool more = file.ReadInto(block, kBlock) > 0;
        std::size_t start = 0;
        for (;;) {
            const void* found = std::memchr(block.data() + start, '\n', block.size() - start);
            if (found == nullptr) break;
            const std::size_t end = static_cast<const char*>(found) - block.data();
            stored = TavixAddDictionaryLine(std::string_view(block).substr(start, end - start),
                                            joined, builder);
            start = end + 1;
            if (!stored) break;
        }
        block.erase(0, start);
        if (!more) {
            if (stored && !block.empty()) TavixAddDictionaryLine(block, joined, builder);
            break;
        }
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
    bool first_word = true;
    std::string word_phonemes;
    for (std::size_t position = 0; position < text.size();) {
        if (!TavixIsWordCharacter(static_cast<unsigned char>(text[position]))) {
            ++position;
            continue;
        }
        const std::size_t start = position;
        while (position < text.size() &&
               TavixIsWordCharacter(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
        const std::string_view word = std::string_view(text).substr(start, position - start);
        const std::string key = TavixUpperCase(word);

        const char* source = "Tavix";
        auto found = pronunciations.tavix.entries.find(key);
        if (found == pronunciations.tavix.entries.end()) {
            source = "General";
            found = pronunciations.general.entries.find(key);
            if (found == pronunciations.general.entries.end()) source = nullptr;
        }
        if (source != nullptr) {
            if (!TavixPronunciationToPhonemes((*found).symbols, word_phonemes)) return false;
            std::cout << "  " << word << " : " << source << '\n';
        } else {
            if (!TavixSpellWord(word, word_phonemes)) return false;
            std::cout << "  " << word << " : fallback spelling\n";
        }
        if (!first_word) phonemes += TavixWordGap;
        phonemes += word_phonemes;
        first_word = false;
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
    for (const std::string_view letter : TavixLetters) {
        if (TavixPronunciationToPhonemes(TavixPronunciationSymbols(letter), phonemes)) {
            written += phonemes;
        }
    }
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
