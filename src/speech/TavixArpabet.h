// The tables of the text-to-phoneme conversion, and what they let it write. Not part of the
// engine's interface: the conversion, the tests that check every voice against it and the
// tools that build voices take them from here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// ARPAbet base symbols and the voice's phoneme characters. AH with stress digit 0 is
// TavixUnstressedAH instead.
struct TavixArpabetRow {
    std::string_view symbol;
    std::string_view phonemes;
};
inline constexpr std::array<TavixArpabetRow, 39> TavixArpabet = {{
    {"B", "b"},   {"CH", "tʃ"}, {"D", "d"},  {"DH", "ð"},  {"F", "f"},   {"G", "ɡ"},  {"HH", "h"},
    {"JH", "dʒ"}, {"K", "k"},   {"L", "l"},  {"M", "m"},   {"N", "n"},   {"NG", "ŋ"}, {"P", "p"},
    {"R", "ɹ"},   {"S", "s"},   {"SH", "ʃ"}, {"T", "t"},   {"TH", "θ"},  {"V", "v"},  {"W", "w"},
    {"Y", "j"},   {"Z", "z"},   {"ZH", "ʒ"}, {"AA", "ɑ"},  {"AE", "æ"},  {"AH", "ʌ"}, {"AO", "ɔ"},
    {"AW", "aʊ"}, {"AY", "aɪ"}, {"EH", "ɛ"}, {"ER", "əɹ"}, {"EY", "eɪ"}, {"IH", "ɪ"}, {"IY", "i"},
    {"OW", "oʊ"}, {"OY", "ɔɪ"}, {"UH", "ʊ"}, {"UW", "u"},
}};
inline constexpr std::string_view TavixUnstressedAH = "ə";

// The marks written before a symbol with stress digit 1 and 2.
inline constexpr std::string_view TavixPrimaryStress = "ˈ";
inline constexpr std::string_view TavixSecondaryStress = "ˌ";

// The gap between words and between spelled letters.
inline constexpr std::string_view TavixWordGap = " ";

// The letter names, A to Z, as pronunciations.
inline constexpr std::array<std::string_view, 26> TavixLetters = {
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

// The digit names, 0 to 9, as pronunciations: a run of digits that no dictionary holds is read
// digit by digit.
inline constexpr std::array<std::string_view, 10> TavixDigits = {
    "Z IY1 R OW0", "W AH1 N",   "T UW1",         "TH R IY1", "F AO1 R",
    "F AY1 V",     "S IH1 K S", "S EH1 V AH0 N", "EY1 T",    "N AY1 N",
};

// Every code point the conversion can write, each as its UTF-8 text, in the order first met:
// those of every ARPAbet symbol without a stress digit and with each of 0, 1 and 2, those of
// every letter and digit name, and the word gap. A voice's phoneme map must hold all of them.
std::vector<std::string> TavixEmittedSymbols();
