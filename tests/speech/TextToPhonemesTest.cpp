/*
 * Feeds texts to the conversion and checks what comes back: a phoneme string, a trace on standard
 * output naming the source of each part, and one message on standard error when the text fails.
 * Both fixtures write two small dictionaries to a temporary folder and load them before the test
 * body runs: `tavix`, which wins when both hold a word, and `general`. Words that neither holds
 * are split into parts or spelled. Entries and expected strings belong together, so changing one
 * dictionary line can alter several cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

// BROKEN, LOWER, THREE and EMPTY carry symbols that the conversion rejects. Their lines still load
// with a true result, so a bad symbol comes to light when its word is converted, not when the
// dictionary is read.
class TextToPhonemes : public ::testing::Test {
protected:
    void SetUp() override {
        // Holds whatever the loads print, and is gone before a test body starts a capture of its
        // own.
        StreamCapture quiet;
        // A fatal failure in SetUp makes GoogleTest skip the test body. The `#` after BROKEN does
        // not start a comment; it is kept as a symbol, and that makes the word fail later.
        ASSERT_TRUE(TavixVocalizeLoadPronunciations(dir_.write("own.dict",
                                                               "NARRIX N AE1 R IH0 K S\n"
                                                               "WORLD W ER1 L D\n"
                                                               "BROKEN B R OW1 K AH0 N # note\n"),
                                                    system_.tavix));
        // WORLD stands in both dictionaries with different vowels, ER1 in the own one and AO1
        // here, so the expected `wˈəɹld` tells which entry was taken.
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
    // The whole of standard output: one line for each word or part, in reading order, spelled as
    // in the text.
    std::string trace;
};

// HELLO is `HH AH0 L OW1`, which gives h, ə, l and ˈoʊ, joined without gaps to `həlˈoʊ`. A stress
// digit 1 or 2 becomes a mark directly before that symbol's own sound, not at the start of the
// syllable. One space separates words, and also the letters of a spelled word.
TEST_F(TextToPhonemes, ConvertsWordsAsLookedUpOrSpelled) {
    // XYZ is spelled as one part with one trace line, while R2D2 falls apart at each change
    // between letter and digit and gives four. In `stresses`, AH without a digit is ʌ but AH0 is
    // ə, and B1 marks a consonant. The bytes FF 80 are not valid UTF-8 and end a word, as a space
    // would.
    const ConversionCase cases[] = {
        {"Hello, world!", "həlˈoʊ wˈəɹld", "  Hello : General\n  world : Tavix\n"},
        {"testing", "tˈɛstɪŋ", "  testing : General\n"},
        {"XYZ", "ˈɛks wˈaɪ zˈi", "  XYZ : fallback spelling\n"},
        {"R2D2", "ˈɑɹ tˈu dˈi tˈu",
         "  R : fallback spelling\n  2 : fallback spelling\n  D : fallback spelling\n"
         "  2 : fallback spelling\n"},
        {"don't well-known", "dˈoʊnt wˈɛl nˈoʊn",
         "  don't : General\n  well : General\n  known : General\n"},
        {"'hi' 'hello'", "hˈaɪ həlˈoʊ", "  'hi' : General\n  hello : General\n"},
        {"café", "sˈi ˈeɪ ˈɛf ˈi", "  café : fallback spelling\n"},
        {"HELLO hello HeLLo", "həlˈoʊ həlˈoʊ həlˈoʊ",
         "  HELLO : General\n  hello : General\n  HeLLo : General\n"},
        {"stresses", "ʌəˌʌˈbˌəɹ", "  stresses : General\n"},
        {"\t 42 ... Narrix\n", "fˈɔɹtitˈu nˈæɹɪks", "  42 : General\n  Narrix : Tavix\n"},
        {"x\xC3\xA9\xFF\x80y", "ˈɛks ˈi wˈaɪ",
         "  x\xC3\xA9 : fallback spelling\n  y : fallback spelling\n"},
        {"hello 123 world", "həlˈoʊ wˈʌn tˈu θɹˈi wˈəɹld",
         "  hello : General\n  123 : fallback spelling\n  world : Tavix\n"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.text);
        StreamCapture capture;
        // The leftover value shows that the result replaces the string instead of being appended
        // to it.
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
        // The dictionary's length so far makes the name unique: `W0 B` with its newline is 5
        // bytes, so the next word is W5, and `W5 CH` makes the one after it W11. Letter and digits
        // are not split here, because the lookup of the word as written comes first.
        const std::string word = "W" + std::to_string(dictionary.size());
        dictionary += word + " " + symbol + "\n";
        text += word + " ";
        expected += std::string(phonemes) + " ";
    }
    // The run of letters is in no dictionary, so it is spelled. Its last two, a and b, show that
    // small letters sound like capitals.
    expected +=
        "ˈeɪ bˈi sˈi dˈi ˈi ˈɛf dʒˈi ˈeɪtʃ ˈaɪ dʒˈeɪ kˈeɪ ˈɛl ˈɛm ˈɛn ˈoʊ pˈi kjˈu ˈɑɹ ˈɛs tˈi "
        "jˈu vˈi dˈʌbəljˈu ˈɛks wˈaɪ zˈi ˈeɪ bˈi";
    text += "ABCDEFGHIJKLMNOPQRSTUVWXYZab";
    // A separate system with nothing in `tavix`, so the fixture's entries cannot answer for a
    // symbol of the table.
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
    // Compared with the whole of standard error, so a second message would fail the case.
    std::string error;
    std::string trace;  // the lines written before the failure
};

// The first word that cannot be voiced ends the conversion. In `hello broken world`, hello is
// already traced, broken gets no line because its symbols are mapped before the line is written,
// and world is not reached. What `phonemes` holds after a failure is not checked.
TEST_F(TextToPhonemes, FailsTheWholeTextOnce) {
    // The signs ×, — and ‘ and a cut-off C3 byte are skipped as no words at all. An apostrophe,
    // straight or typographic, does count as a word, and fails because these dictionaries have no
    // entry for it. A 3 is no stress digit, so the message shows AH3 whole.
    const FailureCase cases[] = {
        {"", "TavixVocalizer: no speakable text found.\n", ""},
        {" ,.!? -- \xC3\x97 \xE2\x80\x94 \xE2\x80\x98 \xC3",
         "TavixVocalizer: no speakable text found.\n", ""},
        {"hello ' world", "TavixVocalizer: cannot vocalize word: '\n", "  hello : General\n"},
        {"hello '' world", "TavixVocalizer: cannot vocalize word: ''\n", "  hello : General\n"},
        {"hello \xE2\x80\x99 world", "TavixVocalizer: cannot vocalize word: \xE2\x80\x99\n",
         "  hello : General\n"},
        {"helloBroken world", "TavixVocalizer: unsupported ARPAbet symbol: #\n",
         "  hello : General\n"},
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

// Words neither dictionary holds as written: looked up again without their quotation marks, as
// their base letters, then in parts; a part neither holds is spelled, or read digit by digit.
class WordsInParts : public ::testing::Test {
protected:
    void SetUp() override {
        StreamCapture quiet;
        // The entry for a lone apostrophe, sounding as h, lets words of apostrophes convert here,
        // while they fail with the other fixture's dictionaries.
        ASSERT_TRUE(TavixVocalizeLoadPronunciations(dir_.write("own.dict",
                                                               "'  HH\n"
                                                               "TIMEOUT T AY1 M AW2 T\n"
                                                               "MCDONALD M AH0 K D AA1 N AH0 L D\n"
                                                               "GPU JH IY2 P IY2 Y UW1\n"),
                                                    system_.tavix));
        // USERNAME has EY2 where NAME has EY1, so the stress mark shows whether a name was found
        // whole or in two parts.
        ASSERT_TRUE(TavixVocalizeLoadPronunciations(dir_.write("general.dict",
                                                               "KEY K IY1\n"
                                                               "ERROR EH1 R ER0\n"
                                                               "ERROR'S EH1 R ER0 Z\n"
                                                               "FIVE F AY1 V\n"
                                                               "MINUS M AY1 N AH0 S\n"
                                                               "ONE W AH1 N\n"
                                                               "SERVER S ER1 V ER0\n"
                                                               "GET G EH1 T\n"
                                                               "USER Y UW1 Z ER0\n"
                                                               "NAME N EY1 M\n"
                                                               "USERNAME Y UW1 Z ER0 N EY2 M\n"
                                                               "42 F AO1 R T IY0 T UW1\n"
                                                               "'HI' HH AY1\n"
                                                               "DON'T D OW1 N T\n"
                                                               "ARTIST'S AA1 R T AH0 S T S\n"
                                                               "CAFE K AH0 F EY1\n"
                                                               "NAIVE N AY2 IY1 V\n"
                                                               "AESOP IY1 S AA0 P\n"
                                                               "STRASSE S T R AA1 S AH0\n"
                                                               "DIALOG D AY1 AH0 L AO0 G\n"
                                                               "MAILBOX M EY1 L B AA2 K S\n"
                                                               "PROXY P R AA1 K S IY0\n"
                                                               "HANDSHAKE HH AE1 N D SH EY2 K\n"
                                                               "CASE K EY1 S\n"
                                                               "IO AY1 OW1\n"),
                                                    system_.general));
    }

    TempDir dir_;
    TavixPronunciationSystem system_;
};

// `getUserNameKey` is not held, so get is split off. The rest, UserNameKey, is not held either, so
// User goes next, then Name and Key; USERNAME is not tried as a mere beginning of the rest. In
// `getUserName` it is the whole rest and is found.
TEST_F(WordsInParts, ReadsEachPartAsLookedUpOrSpelled) {
    // A plural's ending follows the last sound of the singular: z after the ɡ of dialog, s after
    // the k of handshake, ɪz after the s of case. For proxies, ies is turned back into y. The
    // digits 0042 are not split into 00 and 42. In the last case the literal is broken before
    // `error` because its e would be read as part of the `\x97` escape.
    const ConversionCase cases[] = {
        // Split where a lower-case letter meets an upper-case one, and before the capital of a
        // word after capitals; a plural "s" after capitals stays with them.
        {"KeyError", "kˈi ˈɛɹəɹ", "  Key : General\n  Error : General\n"},
        {"fiveMinus One", "fˈaɪv mˈaɪnəs wˈʌn",
         "  five : General\n  Minus : General\n  One : General\n"},
        {"abcOne", "ˈeɪ bˈi sˈi wˈʌn", "  abc : fallback spelling\n  One : General\n"},
        {"HTTPServer", "ˈeɪtʃ tˈi tˈi pˈi sˈəɹvəɹ",
         "  HTTP : fallback spelling\n  Server : General\n"},
        {"CPUs", "sˈi pˈi jˈu ˈɛs", "  CPUs : fallback spelling\n"},
        // After each piece the rest is looked up whole.
        {"getUserName getUserNameKey", "ɡˈɛt jˈuzəɹnˌeɪm ɡˈɛt jˈuzəɹ nˈeɪm kˈi",
         "  get : General\n  UserName : General\n  get : General\n  User : General\n"
         "  Name : General\n  Key : General\n"},
        {"McDonald", "məkdˈɑnəld", "  McDonald : Tavix\n"},
        // Letters and digits apart; digits neither dictionary holds read one by one.
        {"abc123", "ˈeɪ bˈi sˈi wˈʌn tˈu θɹˈi",
         "  abc : fallback spelling\n  123 : fallback spelling\n"},
        {"0042 42", "zˈiɹoʊ zˈiɹoʊ fˈɔɹ tˈu fˈɔɹtitˈu",
         "  0042 : fallback spelling\n  42 : General\n"},
        // Quotation marks: apostrophes at the ends of a word that is not held with them.
        {"'timeout' 'hi'", "tˈaɪmˌaʊt hˈaɪ", "  timeout : Tavix\n  'hi' : General\n"},
        {"''KeyError's''", "kˈi ˈɛɹəɹz", "  Key : General\n  Error's : General\n"},
        // A word of apostrophes alone reads as one apostrophe.
        {"key ' ''' \xE2\x80\x99 key", "kˈi h h h kˈi",
         "  key : General\n  ' : Tavix\n  ''' : Tavix\n  \xE2\x80\x99 : Tavix\n"
         "  key : General\n"},
        // The typographic apostrophe, and Latin letters with diacritics as their base letters.
        {"don\xE2\x80\x99t artist\xE2\x80\x99s", "dˈoʊnt ˈɑɹtəsts",
         "  don\xE2\x80\x99t : General\n  artist\xE2\x80\x99s : General\n"},
        {"café CAFÉ naïve Æsop Straße", "kəfˈeɪ kəfˈeɪ nˌaɪˈiv ˈisɑp stɹˈɑsə",
         "  café : General\n  CAFÉ : General\n  naïve : General\n  Æsop : General\n"
         "  Straße : General\n"},
        {"keyÉrror", "kˈi ˈɛɹəɹ", "  key : General\n  Érror : General\n"},
        // Plurals and possessives of words the dictionaries hold, as the word and its ending.
        {"dialogs DIALOG's mailboxes proxies", "dˈaɪəlɔɡz dˈaɪəlɔɡz mˈeɪlbˌɑksɪz pɹˈɑksiz",
         "  dialogs : General\n  DIALOG's : General\n  mailboxes : General\n"
         "  proxies : General\n"},
        {"handshakes cases GPUs 'dialogs'", "hˈændʃˌeɪks kˈeɪsɪz dʒˌipˌijˈuz dˈaɪəlɔɡz",
         "  handshakes : General\n  cases : General\n  GPUs : Tavix\n  dialogs : General\n"},
        {"getDialogs getUserNames", "ɡˈɛt dˈaɪəlɔɡz ɡˈɛt jˈuzəɹnˌeɪmz",
         "  get : General\n  Dialogs : General\n  get : General\n  UserNames : General\n"},
        // Not plurals: a singular of two letters, an ending the singular does not take.
        {"IOs dialoges", "ˈaɪ ˈoʊ ˈɛs dˈi ˈaɪ ˈeɪ ˈɛl ˈoʊ dʒˈi ˈi ˈɛs",
         "  IOs : fallback spelling\n  dialoges : fallback spelling\n"},
        {"Þorn", "tˈi ˈeɪtʃ ˈoʊ ˈɑɹ ˈɛn", "  Þorn : fallback spelling\n"},
        {"key\xC3\x97"
         "error \xC3"
         "key",
         "kˈi ˈɛɹəɹ kˈi", "  key : General\n  error : General\n  key : General\n"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.text);
        StreamCapture capture;
        std::string phonemes = "stale";
        EXPECT_TRUE(TavixVocalizeTextToPhonemes(system_, c.text, phonemes)) << capture.err();
        EXPECT_EQ(phonemes, c.phonemes);
        EXPECT_EQ(capture.out(), c.trace);
        EXPECT_EQ(capture.err(), "");
    }
}

// A word of many thousand pieces (a key or a code written out) is read piece by piece.
TEST_F(WordsInParts, AWordOfManyPiecesIsReadPieceByPiece) {
    std::string text, expected;
    for (int k = 0; k < 5000; ++k) {
        // Three pieces a round: the capital parts Error from key, and the digit stands apart from
        // the letters on both sides. The dictionaries hold ONE but not 1, so the digit is read by
        // the fallback.
        text += "keyError1";
        expected += std::string(k > 0 ? " " : "") + "kˈi ˈɛɹəɹ wˈʌn";
    }
    StreamCapture capture;
    std::string phonemes;
    ASSERT_TRUE(TavixVocalizeTextToPhonemes(system_, text, phonemes)) << capture.err();
    EXPECT_EQ(phonemes, expected);
    const std::string trace = capture.out();
    // One trace line for each piece: 5000 rounds of three.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 15000);
}

}  // namespace
