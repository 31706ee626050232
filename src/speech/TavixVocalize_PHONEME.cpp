// Pronunciation dictionaries and text-to-phoneme conversion.
//
// STUB: stands in until the dictionaries and the conversion are built. The loader only checks
// that the file opens; the conversion hands the text on unchanged.
#include <fstream>
#include <iostream>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

bool TavixVocalizeLoadPronunciations(const std::string& path,
                                     TavixPronunciationDictionary& dictionary) {
    std::ifstream file(TavixPathFromUTF8(path));
    if (!file) {
        std::cerr << "TavixVocalizer: unable to open pronunciation file: " << path << std::endl;
        return false;
    }
    dictionary.entries.clear();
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

bool TavixVocalizeTextToPhonemes(const TavixPronunciationSystem&, const std::string& text,
                                 std::string& phonemes) {
    phonemes = text;
    if (phonemes.empty()) {
        std::cerr << "TavixVocalizer: no speakable text found." << std::endl;
        return false;
    }
    return true;
}
