// Normalization, the money reader and phoneme conversion on arbitrary text. Whatever converts
// must give a phoneme string of single-spaced words that every voice map can encode.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TavixArpabet.h"
#include "TavixVocalize.h"

namespace {

TavixPronunciationSystem Pronunciations;
TavixVocalizeVoiceConfiguration Voice;

void LoadDictionary(const char* lines, TavixPronunciationDictionary& dictionary) {
    static ScratchFile file(".dict");
    const std::string text = lines;
    file.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!TavixVocalizeLoadPronunciations(file.path(), dictionary)) abort();
}

bool IsMoneyWords(const std::string& words) {
    if (words.empty() || words[0] < 'A' || words[0] > 'Z') return false;
    for (const char c : words) {
        if (c != ' ' && (c < 'a' || c > 'z') && (c < 'A' || c > 'Z')) return false;
    }
    return words.find("  ") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietEngineStreams();
    LoadDictionary("NARRIX N AE1 R IH0 K S\nHELLO HH AH1 L OW1\n", Pronunciations.tavix);
    LoadDictionary(
        "HELLO HH AH0 L OW1\nWORLD W ER1 L D\nDON'T D OW1 N T\nONE W AH1 N\nTWO T UW1\n"
        "HUNDRED HH AH1 N D R AH0 D\nDOLLARS D AA1 L ER0 Z\nAND AH0 N D\n42 F AO1 R T IY0\n"
        "ODD ah0\nSTRESS AH AH2 B1 ZH0\n",
        Pronunciations.general);
    // The reserved symbols and every symbol the conversion can write.
    int64_t id = 0;
    for (const char* reserved : {"^", "_", "$"}) Voice.phoneme_id_map[reserved] = {id++};
    for (const std::string& symbol : TavixEmittedSymbols()) Voice.phoneme_id_map[symbol] = {id++};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string words;
    if (TavixVocalizeNumberToText(text, words)) FUZZ_CHECK(IsMoneyWords(words));

    std::string normalized;
    FUZZ_CHECK(TavixVocalizePreprocess(text, normalized));
    std::vector<int64_t> ids;
    for (const std::string* input : {&text, static_cast<const std::string*>(&normalized)}) {
        std::string phonemes;
        if (!TavixVocalizeTextToPhonemes(Pronunciations, *input, phonemes)) continue;
        FUZZ_CHECK(!phonemes.empty() && phonemes.front() != ' ' && phonemes.back() != ' ');
        FUZZ_CHECK(phonemes.find("  ") == std::string::npos);
        FUZZ_CHECK(TavixVocalizePhonemesToIDs(Voice, phonemes, ids));
    }
    return 0;
}
