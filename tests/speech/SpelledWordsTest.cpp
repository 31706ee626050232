// How many words of ordinary prose the engine has to spell letter by letter: the corpora that
// tools/pronunciations/build_corpus.py makes from the machine's licence texts and
// documentation, converted line by line with the program's dictionaries. The program's own
// dictionary took its words from the prose corpus, the first half of the manual pages and word
// lists; the other half of the manual pages is prose it never saw.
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
constexpr double kMostSpelledPercent = 2.0;        // of all words of the prose corpus
constexpr double kMostPlainSpelledPercent = 1.0;   // of plain lower-case words never seen

struct WordCounts {
    long words = 0;
    long spelled = 0;
    long plain = 0;  // words of lower-case letters, with an apostrophe inside at most
    long plain_spelled = 0;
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
        const std::size_t colon = line.find(" : ");
        if (line.rfind("  ", 0) == 0 && colon != std::string::npos) {
            const std::string word = line.substr(2, colon - 2);
            const bool is_plain =
                !word.empty() && word.front() != '\'' && word.back() != '\'' &&
                std::all_of(word.begin(), word.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; });
            const bool was_spelled = line.compare(colon, std::string::npos, spelled) == 0;
            ++counts.words;
            counts.plain += is_plain;
            if (was_spelled) {
                ++counts.spelled;
                counts.plain_spelled += is_plain;
                ++counts.spelled_words[word];
            }
        }
        start = end + 1;
    }
}

WordCounts Convert(const std::string& path) {
    TavixPronunciationSystem pronunciations;
    WordCounts counts;
    {
        StreamCapture quiet;
        EXPECT_TRUE(TavixVocalizeLoadPronunciationSystem(kProgramDir + "/TavixPronunciations.dict",
                                                         kProgramDir + "/cmudict.dict",
                                                         pronunciations))
            << quiet.err();
    }
    std::ifstream corpus(path);
    EXPECT_TRUE(corpus) << path;
    std::string line, normalized, phonemes;
    while (std::getline(corpus, line)) {
        StreamCapture capture;
        const bool converted = TavixVocalizePreprocess(line, normalized) &&
                               TavixVocalizeTextToPhonemes(pronunciations, normalized, phonemes);
        counts.failed_lines += converted ? 0 : 1;
        CountTrace(capture.out(), counts);
    }
    return counts;
}

// Prints the share and the most frequent of the spelled words; returns the share in percent.
double Report(const std::string& name, const WordCounts& counts, long words, long spelled) {
    const double percent = 100.0 * spelled / std::max(1L, words);
    std::vector<std::pair<long, std::string>> frequent;
    for (const auto& [word, count] : counts.spelled_words) frequent.emplace_back(count, word);
    std::sort(frequent.rbegin(), frequent.rend());
    std::cout << name << ": " << spelled << " of " << words << " words spelled (" << percent
              << " %), " << counts.spelled_words.size() << " different; " << counts.failed_lines
              << " lines did not convert\n  most frequent:";
    for (std::size_t k = 0; k < frequent.size() && k < 15; ++k) {
        std::cout << " " << frequent[k].second << " (" << frequent[k].first << ")";
    }
    std::cout << std::endl;
    return percent;
}

TEST(SpelledWords, FewWordsOfProseAreSpelled) {
    const WordCounts counts = Convert(NARRIX_PROSE_CORPUS);
    ASSERT_GT(counts.words, 100000) << "the corpus is too small";
    const double percent = Report("prose", counts, counts.words, counts.spelled);
    RecordProperty("spelled_percent", std::to_string(percent));
    EXPECT_LE(percent, kMostSpelledPercent);
}

// Words such as iterator, subclasses or object's are in the dictionary; identifiers, quoted
// words and names are no plain words.
TEST(SpelledWords, FewPlainWordsOfUnseenProseAreSpelled) {
    const WordCounts counts = Convert(NARRIX_UNSEEN_CORPUS);
    ASSERT_GT(counts.plain, 100000) << "the corpus is too small";
    const double percent = Report("unseen prose, plain words", counts, counts.plain,
                                  counts.plain_spelled);
    RecordProperty("plain_spelled_percent", std::to_string(percent));
    EXPECT_LE(percent, kMostPlainSpelledPercent);
}

}  // namespace
