#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

const std::string kProgramDir = NARRIX_PROGRAM_DIR;

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

Entries EntriesOf(const TavixPronunciationDictionary& dictionary) {
    Entries entries;
    for (const TavixPronunciationTable::Entry entry : dictionary.entries) {
        entries.emplace_back(std::string(entry.headword), entry.symbols.ToVector());
    }
    return entries;
}

bool Load(const std::string& path, TavixPronunciationDictionary& dictionary) {
    StreamCapture quiet;
    return TavixVocalizeLoadPronunciations(path, dictionary);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

struct FileCase {
    const char* name;
    std::string bytes;
    Entries entries;
};

TEST(Pronunciations, FilesLoadAsTheLineFormatSays) {
    const std::string long_word(100000, 'q');
    std::string long_symbols;
    for (int k = 0; k < 50000; ++k) long_symbols += " B";
    // 200 lines in falling order, each headword twice: sorting must keep the first of each.
    std::string shuffled;
    Entries shuffled_entries;
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 99; k >= 0; --k) {
            const std::string word = "w" + std::to_string(1000 + k);
            shuffled += (pass == 0 ? word : Upper(word)) + (pass == 0 ? " K\n" : " B\n");
        }
    }
    for (int k = 0; k < 100; ++k)
        shuffled_entries.push_back({"W" + std::to_string(1000 + k), {"K"}});
    const FileCase cases[] = {
        {"empty file", "", {}},
        {"comments and blank lines only",
         ";;; comment\n  # comment\n\n \t \v\f\r\n\r\n\t;;;x y\n#HELLO HH\n",
         {}},
        {"the format's examples",
         "HELLO HH AH0 L OW1\nhello HH EH0 L OW1\nread R IY1 D\nread(2) R EH1 D\nLONELY\n;; X\n",
         {{";;", {"X"}}, {"HELLO", {"HH", "AH0", "L", "OW1"}}, {"READ", {"R", "IY1", "D"}}}},
        {"CR LF line ends, no line end at the last line",
         "HELLO HH AH0 L OW1\r\nread R IY1 D\r\n\r\nWORLD W ER1 L D",
         {{"HELLO", {"HH", "AH0", "L", "OW1"}},
          {"READ", {"R", "IY1", "D"}},
          {"WORLD", {"W", "ER1", "L", "D"}}}},
        {"tabs, runs of spaces and leading white space",
         "  \tHELLO\t\tHH  AH0 \t L\vOW1 \t\n",
         {{"HELLO", {"HH", "AH0", "L", "OW1"}}}},
        {"a variant before its plain line wins",
         "read(2) R EH1 D\nread R IY1 D\n",
         {{"READ", {"R", "EH1", "D"}}}},
        {"headwords differing in case give one entry, the first",
         "Polish P OW1 L IH0 SH\npolish P AA1 L IH0 SH\n",
         {{"POLISH", {"P", "OW1", "L", "IH0", "SH"}}}},
        {"a trailing comment joins the symbols",
         "WORD W ER1 D # spoken\n",
         {{"WORD", {"W", "ER1", "D", "#", "spoken"}}}},
        {"a headword starting with ( becomes the empty key", "(2) T UW1\n", {{"", {"T", "UW1"}}}},
        {"odd symbols are stored as written",
         "ODD ah0 AH3 ? \xC9\x99 1\n",
         {{"ODD", {"ah0", "AH3", "?", "\xC9\x99", "1"}}}},
        {"lines out of order are sorted by bytes, the first for a headword wins",
         "ZED Z EH1 D\nalpha AE1 L F AH0\nMIKE M AY1 K\nALPHA B IY1\nZ\xC3\xA9 Z\nZED Z IY1\n",
         {{"ALPHA", {"AE1", "L", "F", "AH0"}},
          {"MIKE", {"M", "AY1", "K"}},
          {"ZED", {"Z", "EH1", "D"}},
          {"Z\xC3\xA9", {"Z"}}}},
        {"NUL bytes are ordinary bytes, not white space",
         std::string("A\0B X\0Y\n\0\n", 11),
         {{std::string("A\0B", 3), {std::string("X\0Y", 3)}}}},
        {"invalid UTF-8 passes unchanged, only a to z fold",
         "\xC3\x28x K\n\xFF\xFEz\xE9 Z\n\xE0\x80 \x80\xBF\n",
         {{"\xC3", {"K"}}, {"\xE0\x80", {"\x80\xBF"}}, {"\xFF\xFEZ\xE9", {"Z"}}}},
        {"a CR alone ends no line, it only separates fields",
         "A X\rB Y\r\n",
         {{"A", {"X", "B", "Y"}}}},
        {"a 100,000-character headword", long_word + " K\n", {{std::string(100000, 'Q'), {"K"}}}},
        {"many lines out of order", shuffled, shuffled_entries},
        {"a line of 50,000 symbols",
         "MANY" + long_symbols + "\n",
         {{"MANY", std::vector<std::string>(50000, "B")}}},
    };
    TempDir dir;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Entries& expected = c.entries;
        const std::string path = dir.write("case.dict", c.bytes);
        TavixPronunciationDictionary dictionary;
        StreamCapture capture;
        ASSERT_TRUE(TavixVocalizeLoadPronunciations(path, dictionary));
        EXPECT_EQ(capture.out(), "Loaded " + std::to_string(expected.size()) +
                                     " pronunciations from " + path + "\n");
        EXPECT_EQ(capture.err(), "");
        EXPECT_EQ(EntriesOf(dictionary), expected);
        EXPECT_EQ(dictionary.entries.size(), expected.size());
        for (const auto& [headword, symbols] : expected) {
            const auto found = dictionary.entries.find(headword);
            ASSERT_NE(found, dictionary.entries.end()) << headword.substr(0, 20);
            EXPECT_EQ((*found).symbols.ToVector(), symbols);
        }
    }
}

TEST(Pronunciations, LookupIsExact) {
    TempDir dir;
    TavixPronunciationDictionary dictionary;
    ASSERT_TRUE(Load(dir.write("d.dict", "HELLO HH\nHELLOS Z\nHELM M\n"), dictionary));
    for (const char* absent : {"HELL", "HELLOSS", "hello", "", "HELLO "}) {
        EXPECT_EQ(dictionary.entries.find(absent), dictionary.entries.end()) << absent;
    }
    EXPECT_TRUE(dictionary.entries.contains("HELLOS"));
    EXPECT_EQ((*dictionary.entries.find("HELM")).headword, "HELM");
}

TEST(Pronunciations, AReloadReplacesAndAFailedLoadKeeps) {
    TempDir dir;
    TavixPronunciationDictionary dictionary;
    ASSERT_TRUE(Load(dir.write("first.dict", "ONE W AH1 N\nTWO T UW1\n"), dictionary));
    ASSERT_TRUE(Load(dir.write("second.dict", "THREE TH R IY1\n"), dictionary));
    EXPECT_EQ(EntriesOf(dictionary), (Entries{{"THREE", {"TH", "R", "IY1"}}}));

    const std::string missing = dir.file("missing.dict");
    StreamCapture capture;
    EXPECT_FALSE(TavixVocalizeLoadPronunciations(missing, dictionary));
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: unable to open pronunciation file: " + missing + "\n");
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(EntriesOf(dictionary), (Entries{{"THREE", {"TH", "R", "IY1"}}}));

    // A file that cannot be read is one that cannot be opened: the same line, no exception.
    const std::string folder = dir.file("folder.dict");
    std::filesystem::create_directory(folder);
    capture.clear();
    EXPECT_FALSE(TavixVocalizeLoadPronunciations(folder, dictionary));
    EXPECT_EQ(capture.err(), "TavixVocalizer: unable to open pronunciation file: " + folder + "\n");
    EXPECT_EQ(EntriesOf(dictionary), (Entries{{"THREE", {"TH", "R", "IY1"}}}));
}

// The loader takes a line's parts from masks of 64-byte blocks of the text, or byte by byte for
// a longer line: lines of every length from 1 to 90 bytes, starting at every place of a block,
// with tabs, runs of spaces, CR LF, variants and lower case anywhere, and a line many blocks
// long load as the format says.
TEST(Pronunciations, LinesAtEveryPlaceOfTheTextLoadAlike) {
    const char* const gaps[] = {" ", "  ", "\t", " \t ", "\v", "   "};
    const char* const symbols[] = {"AH0", "K", "IY1", "ZH", "\xC9\x99", "#"};
    std::string text;
    Entries expected;
    for (int k = 0; text.size() < 300000; ++k) {
        std::string word = "w" + std::to_string(k);
        if (k % 3 != 0) word = Upper(word);
        std::string line = std::string(k % 4 == 0 ? "\t " : "") + word + (k % 5 == 0 ? "(2)" : "");
        std::vector<std::string> pronunciation;
        // Symbols until the line reaches its length, which runs through 1 to 90 bytes.
        const std::size_t length = 1 + static_cast<std::size_t>(k * 7) % 90;
        for (int n = 0; line.size() < length || pronunciation.empty(); ++n) {
            line += gaps[(k + n) % 6];
            line += symbols[(k * 3 + n) % 6];
            pronunciation.push_back(symbols[(k * 3 + n) % 6]);
        }
        line += k % 7 == 0 ? " \r\n" : k % 2 == 0 ? "\r\n" : "\n";
        if (k % 11 == 0) line += k % 2 == 0 ? ";;; comment\n" : "\n  \t\n";
        text += line;
        expected.push_back({Upper(word), pronunciation});
    }
    const std::string long_symbols = std::string(200000, 'X');
    text += "LONG\t" + long_symbols + "  Y";  // the last line, without a line end
    expected.push_back({"LONG", {long_symbols, "Y"}});
    std::sort(expected.begin(), expected.end());
    TempDir dir;
    TavixPronunciationDictionary dictionary;
    ASSERT_TRUE(Load(dir.write("blocks.dict", text), dictionary));
    EXPECT_EQ(EntriesOf(dictionary), expected);
}

TEST(Pronunciations, TheSystemLoadsTheGeneralDictionaryOnlyAfterItsOwn) {
    TempDir dir;
    const std::string own = dir.write("own.dict", "NARRIX N AE1 R IH0 K S\n");
    const std::string general = dir.write("general.dict", "HELLO HH AH0 L OW1\nWORLD W ER1 L D\n");
    TavixPronunciationSystem system;
    ASSERT_TRUE(Load(general, system.general));

    StreamCapture capture;
    EXPECT_FALSE(TavixVocalizeLoadPronunciationSystem(dir.file("none.dict"), own, system));
    EXPECT_EQ(system.general.entries.size(), 2u);
    EXPECT_TRUE(system.tavix.entries.empty());

    capture.clear();
    ASSERT_TRUE(TavixVocalizeLoadPronunciationSystem(own, general, system));
    EXPECT_EQ(capture.out(), "Loaded 1 pronunciations from " + own +
                                 "\nLoaded 2 pronunciations from " + general + "\n");
    EXPECT_TRUE(system.tavix.entries.contains("NARRIX"));
}

TEST(Pronunciations, TheGeneralDictionaryHoldsEveryHeadwordOnce) {
    TavixPronunciationDictionary dictionary;
    ASSERT_TRUE(Load(kProgramDir + "/cmudict.dict", dictionary));
    EXPECT_EQ(dictionary.entries.size(), 125005u);
    // The plain line comes before its variants; a variant never shadows it.
    EXPECT_EQ((*dictionary.entries.find("A")).symbols.ToVector(), std::vector<std::string>{"AH0"});
    EXPECT_EQ((*dictionary.entries.find("READ")).symbols.ToVector(),
              (std::vector<std::string>{"R", "EH1", "D"}));
    std::string previous;
    bool first = true;
    for (const TavixPronunciationTable::Entry entry : dictionary.entries) {
        ASSERT_TRUE(first || previous < entry.headword) << entry.headword;
        ASSERT_FALSE(entry.symbols.empty()) << entry.headword;
        previous = entry.headword;
        first = false;
    }
}

// The program's own dictionary: ARPAbet base symbols of the conversion table only, a stress
// digit 0, 1 or 2 on every vowel and on nothing else, a primary stress in every word (the
// apostrophe, a breath, has no vowel), one line per headword, and every entry spoken without
// error.
TEST(Pronunciations, TheProgramsOwnDictionaryIsWellFormed) {
    const std::set<std::string> vowels = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                          "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
    const std::set<std::string> consonants = {"B",  "CH", "D",  "DH", "F",  "G", "HH", "JH",
                                              "K",  "L",  "M",  "N",  "NG", "P", "R",  "S",
                                              "SH", "T",  "TH", "V",  "W",  "Y", "Z",  "ZH"};
    TavixPronunciationSystem system;
    const std::string own = kProgramDir + "/TavixPronunciations.dict";
    ASSERT_TRUE(Load(own, system.tavix));
    ASSERT_GE(system.tavix.entries.size(), 36u);
    EXPECT_TRUE(system.tavix.entries.contains("NARRIX"));

    const std::string text = ReadFileBytes(own);
    std::size_t data_lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        if (text.compare(start, 3, ";;;") != 0) ++data_lines;
        start = end + 1;
    }
    EXPECT_EQ(data_lines, system.tavix.entries.size()) << "a headword is listed twice";

    for (const TavixPronunciationTable::Entry entry : system.tavix.entries) {
        bool primary = false;
        for (const std::string_view symbol : entry.symbols) {
            const char last = symbol.back();
            const bool stressed = last == '0' || last == '1' || last == '2';
            const std::string base(symbol.substr(0, symbol.size() - (stressed ? 1 : 0)));
            EXPECT_TRUE(stressed ? vowels.count(base) == 1 : consonants.count(base) == 1)
                << entry.headword << ": " << symbol;
            primary = primary || last == '1';
        }
        EXPECT_TRUE(primary || entry.headword == "'") << entry.headword << " has no primary stress";
        std::string phonemes;
        StreamCapture capture;
        EXPECT_TRUE(TavixVocalizeTextToPhonemes(system, std::string(entry.headword), phonemes))
            << entry.headword << capture.err();
        EXPECT_EQ(capture.out(), "  " + std::string(entry.headword) + " : Tavix\n");
    }
}

// Compounds of words the dictionaries hold are entries of the own dictionary, said as their
// parts one after the other (an agent noun as its verb and -er), the stress marks aside.
TEST(Pronunciations, CompoundsAreSaidAsTheirParts) {
    TavixPronunciationSystem system;
    {
        StreamCapture quiet;
        ASSERT_TRUE(TavixVocalizeLoadPronunciationSystem(kProgramDir + "/TavixPronunciations.dict",
                                                         kProgramDir + "/cmudict.dict", system));
    }
    const auto unstressed = [&](const std::string& text) {
        std::string phonemes, kept;
        StreamCapture quiet;
        EXPECT_TRUE(TavixVocalizeTextToPhonemes(system, text, phonemes)) << text;
        for (std::size_t k = 0; k < phonemes.size(); ++k) {
            if (phonemes.compare(k, 2, "ˈ") == 0 || phonemes.compare(k, 2, "ˌ") == 0) {
                ++k;
            } else if (phonemes[k] != ' ') {
                kept += phonemes[k];
            }
        }
        return kept;
    };
    const std::pair<const char*, const char*> compounds[] = {
        {"docstring", "doc string"},   {"datetime", "date time"},
        {"bytestring", "byte string"}, {"subprocesses", "sub processes"},
        {"submodules", "sub modules"}, {"multicast", "multi cast"},
        {"breakpoint", "break point"}, {"startswith", "starts with"},
    };
    for (const auto& [compound, parts] : compounds) {
        std::string key = compound;
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return c - 'a' + 'A'; });
        EXPECT_TRUE(system.tavix.entries.contains(key)) << compound;
        EXPECT_EQ(unstressed(compound), unstressed(parts)) << compound;
    }
    EXPECT_EQ(unstressed("initializer"), unstressed("initialize") + "əɹ");
}

}  // namespace

namespace {

TEST(PronunciationTable, BuildsAnOrderedMapFromEntriesInAnyOrder) {
    TavixPronunciationTable::Builder builder;
    const std::pair<const char*, const char*> added[] = {
        {"ZULU", "Z UW1 L UW2"},      {"", "N AH1 N"}, {"ALPHA", "AE1 L F AH0"}, {"ZULU", "X"},
        {"\xC3\x89T\xC3\x89", "EY1"}, {"ALPHA", "Y"},  {"MIKE", "M AY1 K"},
    };
    for (const auto& [headword, symbols] : added) ASSERT_TRUE(builder.Add(headword, symbols));
    EXPECT_FALSE(builder.Add("NONE", ""));
    const TavixPronunciationTable table = std::move(builder).Finish();
    std::vector<std::pair<std::string, std::string>> entries;
    for (const TavixPronunciationTable::Entry entry : table) {
        entries.emplace_back(entry.headword, entry.symbols.text());
    }
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, std::string>>{{"", "N AH1 N"},
                                                                {"ALPHA", "AE1 L F AH0"},
                                                                {"MIKE", "M AY1 K"},
                                                                {"ZULU", "Z UW1 L UW2"},
                                                                {"\xC3\x89T\xC3\x89", "EY1"}}));
    EXPECT_EQ(table.end() - table.begin(), 5);
    EXPECT_EQ((*table.find("ZULU")).symbols.size(), 4u);
    EXPECT_EQ((*table.find("")).symbols.ToVector(), (std::vector<std::string>{"N", "AH1", "N"}));
}

// Entries are copied as they are added: the text they came from may change or go, and an arena
// reserved too small grows.
TEST(PronunciationTable, KeepsItsOwnCopyOfWhatWasAdded) {
    TavixPronunciationTable::Builder builder(4);
    std::string line = "AB CD";
    ASSERT_TRUE(builder.Add(std::string_view(line).substr(0, 2), std::string_view(line).substr(3)));
    line = "XY ZW";
    ASSERT_TRUE(builder.Add(std::string_view(line).substr(0, 2), std::string_view(line).substr(3)));
    line.assign(1000, '?');
    const TavixPronunciationTable table = std::move(builder).Finish();
    EXPECT_EQ((*table.find("AB")).symbols.text(), "CD");
    EXPECT_EQ((*table.find("XY")).symbols.text(), "ZW");
}

}  // namespace
