// The prose corpus the build makes (build/corpus/prose.txt: 200,000 words of the licence texts
// and README files on the machine, one line of prose a line), for texts of real English.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The corpus's lines, or nothing when it cannot be read.
inline std::vector<std::string> ProseLines() {
    std::ifstream corpus(NARRIX_PROSE_CORPUS);
    std::vector<std::string> lines;
    for (std::string line; std::getline(corpus, line);) lines.push_back(line);
    return lines;
}

inline std::size_t WordCount(const std::string& text) {
    std::size_t words = 0;
    bool in_word = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        words += !space && !in_word;
        in_word = !space;
    }
    return words;
}

// The corpus's first `words` words, with its line ends; empty when it holds fewer.
inline std::string ProseWords(std::size_t words) {
    std::ifstream corpus(NARRIX_PROSE_CORPUS);
    const std::string all((std::istreambuf_iterator<char>(corpus)), {});
    std::size_t seen = 0;
    bool in_word = false;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const bool space = all[k] == ' ' || all[k] == '\n' || all[k] == '\t' || all[k] == '\r';
        if (in_word && space && ++seen == words) return all.substr(0, k);
        in_word = !space;
    }
    return in_word && seen + 1 == words ? all : std::string();
}
