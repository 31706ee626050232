// Pronunciation dictionaries and text-to-phoneme conversion.
//
// A dictionary file is read whole; its data lines become the entries of a
// TavixPronunciationTable, written over the file's text in the same memory. Words are looked up in
// the program's own dictionary, then in the general one, and spelled letter by letter when neither
// has them.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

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

// The bytes of the file until the end or the first read error. The file's size, when known,
// sizes the first read, so that the text is allocated once.
std::string TavixReadAll(std::ifstream& file, const std::string& path) {
    std::error_code unknown;
    const auto size = std::filesystem::file_size(TavixPathFromUTF8(path), unknown);
    std::size_t chunk = unknown ? std::size_t{1} << 16 : static_cast<std::size_t>(size) + 1;
    std::string text;
    while (true) {
        const std::size_t old_size = text.size();
        text.resize(old_size + chunk);
        const std::streamsize got =
            file.rdbuf()->sgetn(text.data() + old_size, static_cast<std::streamsize>(chunk));
        text.resize(old_size + static_cast<std::size_t>(got > 0 ? got : 0));
        // A short read is the end of the file or a read error.
        if (got < static_cast<std::streamsize>(chunk)) return text;
        chunk = std::size_t{1} << 16;
    }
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

// ARPAbet base symbols and the voice's phoneme characters. AH with stress digit 0 is "ə".
struct TavixArpabetRow {
    std::string_view symbol;
    std::string_view phonemes;
};
constexpr std::array<TavixArpabetRow, 39> TavixArpabet = {{
    {"B", "b"},   {"CH", "tʃ"}, {"D", "d"},  {"DH", "ð"},  {"F", "f"},   {"G", "ɡ"},  {"HH", "h"},
    {"JH", "dʒ"}, {"K", "k"},   {"L", "l"},  {"M", "m"},   {"N", "n"},   {"NG", "ŋ"}, {"P", "p"},
    {"R", "ɹ"},   {"S", "s"},   {"SH", "ʃ"}, {"T", "t"},   {"TH", "θ"},  {"V", "v"},  {"W", "w"},
    {"Y", "j"},   {"Z", "z"},   {"ZH", "ʒ"}, {"AA", "ɑ"},  {"AE", "æ"},  {"AH", "ʌ"}, {"AO", "ɔ"},
    {"AW", "aʊ"}, {"AY", "aɪ"}, {"EH", "ɛ"}, {"ER", "əɹ"}, {"EY", "eɪ"}, {"IH", "ɪ"}, {"IY", "i"},
    {"OW", "oʊ"}, {"OY", "ɔɪ"}, {"UH", "ʊ"}, {"UW", "u"},
}};

// The letter names, A to Z, as pronunciations.
constexpr std::array<std::string_view, 26> TavixLetters = {
    "EY1",
    "B IY1",
    "S IY1",
    "D IY1",
    "IY1",
    "EH1 F",
    "JH IY1",
    "EY1 CH",
    "AY1",
    "JH EY1",
    "K EY1",
    "EH1 L",
    "EH1 M",
    "EH1 N",
    "OW1",
    "P IY1",
    "K Y UW1",
    "AA1 R",
    "EH1 S",
    "T IY1",
    "Y UW1",
    "V IY1",
    "D AH1 B AH0 L Y UW1",
    "EH1 K S",
    "W AY1",
    "Z IY1",
};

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
        if (row == nullptr) {
            std::cerr << "TavixVocalizer: unsupported ARPAbet symbol: " << symbol << std::endl;
            return false;
        }
        if (stress == '1') phonemes += "ˈ";
        if (stress == '2') phonemes += "ˌ";
        phonemes += base == "AH" && stress == '0' ? std::string_view("ə") : row->phonemes;
    }
    return true;
}

bool TavixCannotVocalize(std::string_view word) {
    std::cerr << "TavixVocalizer: cannot vocalize word: " << word << std::endl;
    return false;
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
        if (!phonemes.empty()) phonemes.push_back(' ');
        phonemes += letter;
    }
    if (phonemes.empty()) return TavixCannotVocalize(word);
    return true;
}

}  // namespace

bool TavixVocalizeLoadPronunciations(const std::string& path,
                                     TavixPronunciationDictionary& dictionary) {
    std::ifstream file(TavixPathFromUTF8(path), std::ios::binary);
    if (!file) {
        std::cerr << "TavixVocalizer: unable to open pronunciation file: " << path << std::endl;
        return false;
    }
    // Lines are counted first so that the records are allocated once.
    std::string text = TavixReadAll(file, path);
    std::size_t lines = 0;
    for (const char* at = text.data(); at != nullptr; ++lines) {
        at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at));
        if (at != nullptr) ++at;
    }
    TavixPronunciationTable::Builder builder(std::move(text), lines);
    const std::string_view rest = builder.Text();
    std::string joined;
    for (std::size_t start = 0; start < rest.size();) {
        const void* found = std::memchr(rest.data() + start, '\n', rest.size() - start);
        const std::size_t end =
            found == nullptr ? rest.size() : static_cast<const char*>(found) - rest.data();
        if (!TavixAddDictionaryLine(rest.substr(start, end - start), joined, builder)) break;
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
        if (!first_word) phonemes.push_back(' ');
        phonemes += word_phonemes;
        first_word = false;
    }
    if (phonemes.empty()) {
        std::cerr << "TavixVocalizer: no speakable text found." << std::endl;
        return false;
    }
    return true;
}
