// How many words of ordinary prose the engine has to spell letter by letter: the corpus that
// tools/pronunciations/build_corpus.py makes from the machine's licence texts and
// documentation, converted line by line with the program's dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"

namespace {

const std::string kProgramDir = NARRIX_PROGRAM_DIR;
const std::string kCorpus = NARRIX_PROSE_CORPUS;
constexpr double kMostSpelledPercent = 2.0;

struct WordCounts {
    long words = 0;
    long spelled = 0;
    long failed_lines = 0;
    std::map<std::string, long> spelled_words;
};

// Counts the engine's trace lines ("  WORD : Tavix", "  WORD : fallback spelling", ...).
void CountTrace(const std::string& trace, WordCounts& counts) {
    const std::string spelled = " : fallback spelling";
    for (std::size_t start = 0; start < trace.size();) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(start, end - start);
        if (line.rfind("  ", 0) == 0 && line.find(" : ") != std::string::npos) {
            ++counts.words;
            if (line.size() > spelled.size() &&
                line.compare(line.size() - spelled.size(), spelled.size(), spelled) == 0) {
                ++counts.spelled;
                ++counts.spelled_words[line.substr(2, line.size() - 2 - spelled.size())];
            }
        }
        start = end + 1;
    }
}

TEST(SpelledWords, FewWordsOfProseAreSpelled) {
    TavixPronunciationSystem pronunciations;
    {
        StreamCapture quiet;
        ASSERT_TRUE(TavixVocalizeLoadPronunciationSystem(kProgramDir + "/TavixPronunciations.dict",
                                                         kProgramDir + "/cmudict.dict",
                                                         pronunciations))
            << quiet.err();
    }
    std::ifstream corpus(kCorpus);
    ASSERT_TRUE(corpus) << kCorpus;
    WordCounts counts;
    std::string line, normalized, phonemes;
    while (std::getline(corpus, line)) {
        StreamCapture capture;
        const bool converted = TavixVocalizePreprocess(line, normalized) &&
                               TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes);
        counts.failed_lines += converted ? 0 : 1;
        CountTrace(capture.out(), counts);
    }
    ASSERT_GT(counts.words, 100000) << "the corpus is too small";
    const double percent = 100.0 * counts.spelled / counts.words;
    std::vector<std::pair<long, std::string>> frequent;
    for (const auto& [word, count] : counts.spelled_words) frequent.emplace_back(count, word);
    std::sort(frequent.rbegin(), frequent.rend());
    std::cout << "spelled words: " << counts.spelled << " of " << counts.words
              << " words of prose (" << percent << " %), " << counts.spelled_words.size()
              << " different; " << counts.failed_lines
              << " lines did not convert\n  most frequent:";
    for (std::size_t k = 0; k < frequent.size() && k < 15; ++k) {
        std::cout << " " << frequent[k].second << " (" << frequent[k].first << ")";
    }
    std::cout << std::endl;
    RecordProperty("spelled_percent", std::to_string(percent));
    EXPECT_LE(percent, kMostSpelledPercent);
}

}  // namespace
