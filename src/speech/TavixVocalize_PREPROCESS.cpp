// Number and text normalization.
//
// STUB: stands in until normalization is built; copies the text unchanged.
#include <iostream>

#include "TavixVocalize.h"

bool TavixVocalizePreprocess(const std::string& text, std::string& normalized) {
    normalized = text;
    return true;
}

bool TavixVocalizeNumberToText(const std::string& text, std::string& words) {
    words.clear();
    std::cerr << "TavixVocalizer: selected text is not numeric." << std::endl;
    (void)text;
    return false;
}
