/*
 * Checks how text becomes a phoneme string by way of two dictionaries, one tried before the other,
 * with letter-by-letter spelling for words found in neither. The conversion and failure tables run
 * against one small system that the fixture loads afresh for every test, and compare the exact
 * trace and error text along with the result. The symbol table test fills a system of its own, so
 * it depends on none of the fixture's entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

class TextToPhonemes : public ::testing::Test {
protected:
    void SetUp() override {
        StreamCapture quiet;
        // WORLD stands in both dictionaries with different sounds; the expected wˈəɹld shows that
        // the entry in tavix wins over the one in general.
        ASSERT_TRUE(TavixVocalizeLoadPronunciations(dir_.write("own.dict",
                                                               "NARRIX N AE1 R IH0 K S\n"
                                                               "WORLD W ER1 L D\n"
                                                               "BROKEN B R OW1 K AH0 N # note\n"),
                                                    system_.tavix));
        // Loading succeeds in spite of the unusable symbols in LOWER, THREE and EMPTY, and of the
        // # in BROKEN above. They are rejected only when a text uses the word, which the failure
        // cases rely on.
        ASSERT_TRUE(TavixVocalizeLoadPronunciations(dir_.write("general.dict",
                                                               "HELLO HH AH0 L OW1\n"
                                                               "WORLD W AO1 R L D\n"
                                                               "TESTING T EH1 S T IH0 NG\n"
                                                               "DON'T D OW1 N T\n"
                                                               "WELL W EH1 L\n"
                                                               "KNOWN N OW1 N\n"
                                                               "'HI' HH AY1\n"
                                                               "42 F AO1 R T IY0 T UW1\n"
                                                               "STRESSES AH AH0 AH2 B1 ER2\n"
                                                               "LOWER ah0\n"
                                                               "THREE AH3\n"
                                                               "EMPTY B 1\n"),
                                                    system_.general));
    }

    TempDir dir_;
    TavixPronunciationSystem system_;
};

struct ConversionCase {
    std::string text;
    std::string phonemes;
    std::string trace;
};

// Lookup ignores case, but apostrophes belong to the word: 'hi' has an entry of its own, while
// 'hello' misses HELLO and is spelled. Hyphens and non-ASCII bytes end a word, so well-known gives
// two. Spelling skips digits, so R2D2 sounds as R and D. A stress digit puts its mark right before
// its own symbol, even a consonant: B1 becomes ˈb.
TEST_F(TextToPhonemes, ConvertsWordsAsLookedUpOrSpelled) {
    const ConversionCase cases[] = {
        {"Hello, world!", "həlˈoʊ wˈəɹld", "  Hello : General\n  world : Tavix\n"},
        {"testing", "tˈɛstɪŋ", "  testing : General\n"},
        {"XYZ", "ˈɛks wˈaɪ zˈi", "  XYZ : fallback spelling\n"},
        {"R2D2", "ˈɑɹ dˈi", "  R2D2 : fallback spelling\n"},
        {"don't well-known", "dˈoʊnt wˈɛl nˈoʊn",
         "  don't : General\n  well : General\n  known : General\n"},
        {"'hi' 'hello'", "hˈaɪ ˈeɪtʃ ˈi ˈɛl ˈɛl ˈoʊ",
         "  'hi' : General\n  'hello' : fallback spelling\n"},
        {"café", "sˈi ˈeɪ ˈɛf", "  caf : fallback spelling\n"},
        {"HELLO hello HeLLo", "həlˈoʊ həlˈoʊ həlˈoʊ",
         "  HELLO : General\n  hello : General\n  HeLLo : General\n"},
        {"stresses", "ʌəˌʌˈbˌəɹ", "  stresses : General\n"},
        {"\t 42 ... Narrix\n", "fˈɔɹtitˈu nˈæɹɪks", "  42 : General\n  Narrix : Tavix\n"},
        {"x\xC3\xA9\xFF\x80y", "ˈɛks wˈaɪ", "  x : fallback spelling\n  y : fallback spelling\n"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.text);
        StreamCapture capture;
        // The leftover value shows that the result replaces the string and is not appended to it.
        std::string phonemes = "stale";
        EXPECT_TRUE(TavixVocalizeTextToPhonemes(system_, c.text, phonemes));
        EXPECT_EQ(phonemes, c.phonemes);
        EXPECT_EQ(capture.out(), c.trace);
        EXPECT_EQ(capture.err(), "");
    }
}

TEST_F(TextToPhonemes, ARPAbetSymbolsAndLettersMapAsTabled) {
    // One word per symbol of the mapping table, then every letter spelled.
    const std::pair<const char*, const char*> symbols[] = {
        {"B", "b"},    {"CH", "tʃ"},  {"D", "d"},    {"DH", "ð"},   {"F", "f"},  {"G", "ɡ"},
        {"HH", "h"},   {"JH", "dʒ"},  {"K", "k"},    {"L", "l"},    {"M", "m"},  {"N", "n"},
        {"NG", "ŋ"},   {"P", "p"},    {"R", "ɹ"},    {"S", "s"},    {"SH", "ʃ"}, {"T", "t"},
        {"TH", "θ"},   {"V", "v"},    {"W", "w"},    {"Y", "j"},    {"Z", "z"},  {"ZH", "ʒ"},
        {"AA1", "ˈɑ"}, {"AE2", "ˌæ"}, {"AH0", "ə"},  {"AH1", "ˈʌ"}, {"AO", "ɔ"}, {"AW", "aʊ"},
        {"AY", "aɪ"},  {"EH", "ɛ"},   {"ER0", "əɹ"}, {"EY", "eɪ"},  {"IH", "ɪ"}, {"IY", "i"},
        {"OW", "oʊ"},  {"OY", "ɔɪ"},  {"UH", "ʊ"},   {"UW", "u"},
    };
    std::string dictionary, text, expected;
    for (const auto& [symbol, phonemes] : symbols) {
        // The length of the dictionary so far makes each word unique: W0 for B, then W5 after the
        // five bytes of the first line.
        const std::string word = "W" + std::to_string(dictionary.size());
        dictionary += word + " " + symbol + "\n";
        text += word + " ";
        expected += std::string(phonemes) + " ";
    }
    expected +=
        "ˈeɪ bˈi sˈi dˈi ˈi ˈɛf dʒˈi ˈeɪtʃ ˈaɪ dʒˈeɪ kˈeɪ ˈɛl ˈɛm ˈɛn ˈoʊ pˈi kjˈu ˈɑɹ ˈɛs tˈi "
        "jˈu vˈi dˈʌbəljˈu ˈɛks wˈaɪ zˈi ˈeɪ bˈi";
    // The closing a and b must sound like A and B, as spelling ignores case too.
    text += "ABCDEFGHIJKLMNOPQRSTUVWXYZab";
    // With tavix left empty, the W words can come only from general, and the word of letters has
    // to be spelled.
    TavixPronunciationSystem system;
    StreamCapture capture;
    ASSERT_TRUE(
        TavixVocalizeLoadPronunciations(dir_.write("table.dict", dictionary), system.general));
    std::string phonemes;
    ASSERT_TRUE(TavixVocalizeTextToPhonemes(system, text, phonemes)) << capture.err();
    EXPECT_EQ(phonemes, expected);
}

struct FailureCase {
    std::string text;
    std::string error;
    std::string trace;  // the lines written before the failure
};

// Conversion stops at the first word that fails: the words before it are already traced, the
// failing word and later ones are not. 123 has no letter to spell, while 42 above is saved by its
// entry. Unlike words, symbols are case-sensitive, so ah0 fails, and 3 is no stress digit, so AH3
// fails.
TEST_F(TextToPhonemes, FailsTheWholeTextOnce) {
    const FailureCase cases[] = {
        {"", "TavixVocalizer: no speakable text found.\n", ""},
        {" ,.!? -- \xC3\xA9 ", "TavixVocalizer: no speakable text found.\n", ""},
        {"hello 123 world", "TavixVocalizer: cannot vocalize word: 123\n", "  hello : General\n"},
        {"hello ' world", "TavixVocalizer: cannot vocalize word: '\n", "  hello : General\n"},
        {"hello broken world", "TavixVocalizer: unsupported ARPAbet symbol: #\n",
         "  hello : General\n"},
        {"lower", "TavixVocalizer: unsupported ARPAbet symbol: ah0\n", ""},
        {"three", "TavixVocalizer: unsupported ARPAbet symbol: AH3\n", ""},
        {"empty", "TavixVocalizer: unsupported ARPAbet symbol: 1\n", ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.text);
        StreamCapture capture;
        std::string phonemes;
        EXPECT_FALSE(TavixVocalizeTextToPhonemes(system_, c.text, phonemes));
        EXPECT_EQ(capture.err(), c.error);
        EXPECT_EQ(capture.out(), c.trace);
    }
}

}  // namespace
