#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "TextPieces.h"

namespace {

std::vector<std::string> Cut(std::string_view text, std::size_t limit) {
    std::vector<std::string> pieces;
    for (const std::string_view piece : CutIntoPieces(text, limit)) pieces.emplace_back(piece);
    return pieces;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

TEST(TextPieces, Utf16LengthCountsUnitsAndEachStrayByte) {
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("caf\xC3\xA9"), 4u);       // é: one unit
    EXPECT_EQ(Utf16Length("\xE2\x80\x94"), 1u);      // an em dash
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // an emoji: a surrogate pair
    EXPECT_EQ(Utf16Length("\xFF\x80\xC3"), 3u);      // bytes of no valid sequence
    EXPECT_EQ(Utf16Length("\xED\xA0\x80"), 3u);      // an encoded surrogate is not valid
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98"), 3u);      // cut off
}

TEST(TextPieces, ATextWithinTheLimitIsOnePieceAsItStands) {
    EXPECT_EQ(Cut("  One. Two.\n\n", 13), (std::vector<std::string>{"  One. Two.\n\n"}));
    EXPECT_EQ(Cut("", 5), (std::vector<std::string>{""}));
}

TEST(TextPieces, CutsAtTheBestEndWithinTheLimit) {
    struct Case {
        const char* text;
        std::size_t limit;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        // A paragraph end beats a later sentence end, which beats a later word end.
        {"One two.\n\nThree four. Five six seven", 26, {"One two.", "Three four. Five six seven"}},
        {"One two. Three four five six", 20, {"One two.", "Three four five six"}},
        {"One two three four five", 16, {"One two three", "four five"}},
        // Closing quotes and brackets after the stop still end the sentence; white space with
        // one line feed only is no paragraph end; CR LF line ends make one.
        {"He said \"Go.\" And then (so.) They ran off",
         30,
         {"He said \"Go.\" And then (so.)", "They ran off"}},
        {"One two.\nThree four five", 16, {"One two.", "Three four five"}},
        {"One\r\n\r\ntwo three four", 14, {"One", "two three four"}},
        // A word longer than the limit is cut at the limit, never inside a character.
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 4, {"a\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}},
        // White space at a cut and at either end belongs to no piece.
        {"  one   two  \n\n  three  ", 9, {"one   two", "three"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cut(c.text, c.limit), c.pieces) << c.text << " / " << c.limit;
    }
}

std::vector<std::string> Sentences(std::string_view text, std::size_t limit) {
    std::vector<std::string> pieces;
    for (const std::string_view piece : CutIntoSentences(text, limit)) pieces.emplace_back(piece);
    return pieces;
}

// Every sentence and paragraph is a piece of its own; stops that end no sentence do not cut.
TEST(TextPieces, SentencesArePiecesOfTheirOwn) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        // One sentence stays as it stands, white space and all.
        {"  Hello there.\n", {"  Hello there.\n"}},
        {"", {""}},
        {" One. Two!  Three?\n\nFour\n\n five ", {"One.", "Two!", "Three?", "Four", "five"}},
        {"He said \"Go.\" (So he went.) Then", {"He said \"Go.\"", "(So he went.)", "Then"}},
        // A line end within a paragraph is no cut; an ellipsis ends a sentence.
        {"one line\nand the next. Wait... Yes", {"one line\nand the next.", "Wait...", "Yes"}},
        // Titles, initials, abbreviations with inner stops and a next word in lower case.
        {"Mr. Smith met Dr. J. Watson. Then e.g. U.S. Army. It is 5 p.m. now. Also etc. and so",
         {"Mr. Smith met Dr. J. Watson.", "Then e.g. U.S. Army.", "It is 5 p.m. now.",
          "Also etc. and so"}},
        {"So do I. You too.", {"So do I.", "You too."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sentences(c.text, 100), c.pieces) << c.text;
    }
    // A sentence longer than the limit is cut as CutIntoPieces cuts it.
    EXPECT_EQ(Sentences("Short. One two three four five", 16),
              (std::vector<std::string>{"Short.", "One two three", "four five"}));
}

// Over random texts, cut both ways: every piece fits, no piece is empty or starts or ends with
// white space, and the pieces hold the text's characters in order, only white space left out.
TEST(TextPieces, PiecesFitAndKeepEveryCharacter) {
    const std::vector<std::string> atoms = {"a",        "word",
                                            "Word",     " ",
                                            "  ",       "\n",
                                            "\n\n",     ".",
                                            "!",        "\"",
                                            "\xC3\xA9", "\xF0\x9F\x98\x80",
                                            "\xFF",     "supercalifragilistic"};
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        std::string text;
        const int atoms_in_text = 1 + static_cast<int>(random() % 120);
        for (int k = 0; k < atoms_in_text; ++k) text += atoms[random() % atoms.size()];
        const std::size_t limit = 2 + random() % 40;
        const bool sentences = round % 2 == 1;
        const std::vector<std::string> pieces =
            sentences ? Sentences(text, limit) : Cut(text, limit);
        if (pieces.size() == 1 && pieces[0] == text) {
            EXPECT_LE(Utf16Length(text), limit) << text;
            continue;
        }
        std::string joined;
        for (const std::string& piece : pieces) {
            ASSERT_FALSE(piece.empty()) << text;
            EXPECT_LE(Utf16Length(piece), limit) << piece;
            EXPECT_FALSE(IsSpace(piece.front()) || IsSpace(piece.back())) << piece;
            joined += piece;
        }
        std::string characters;
        for (const char c : text) {
            if (!IsSpace(c)) characters.push_back(c);
        }
        std::string joined_characters;
        for (const char c : joined) {
            if (!IsSpace(c)) joined_characters.push_back(c);
        }
        EXPECT_EQ(joined_characters, characters) << text;
    }
}

// Read a few bytes at a time, a text gives the pieces CutIntoSentences gives it whole, at their
// places in it; one line end at its very end can be left out.
TEST(TextPieces, ReadSentencesAreThoseOfTheWholeText) {
    const std::vector<std::string> atoms = {"a",
                                            "Word",
                                            "  ",
                                            "\n",
                                            "\n\n",
                                            ".",
                                            "?",
                                            "\"",
                                            "Mr.",
                                            "e.g.",
                                            "I",
                                            "\xC3\xA9",
                                            "\xF0\x9F\x98\x80",
                                            std::string(70, ' ')};
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int atoms_in_text = 1 + static_cast<int>(random() % 200);
        for (int k = 0; k < atoms_in_text; ++k) text += atoms[random() % atoms.size()];
        if (round % 3 == 0) text += "\n";
        const std::size_t limit = 2 + random() % 60;
        const bool drop_line_end = round % 2 == 0;
        std::string whole = text;
        if (drop_line_end && !whole.empty() && whole.back() == '\n') whole.pop_back();
        std::vector<std::string> expected;
        std::vector<std::size_t> places;
        for (const std::string_view piece : CutIntoSentences(whole, limit)) {
            expected.emplace_back(piece);
            places.push_back(static_cast<std::size_t>(piece.data() - whole.data()));
        }
        std::size_t read = 0;
        SentenceReader reader(
            [&](std::string& into, std::size_t size) {
                const std::size_t count =
                    std::min({size, text.size() - read, std::size_t{1} + random() % 9});
                into.append(text, read, count);
                read += count;
                return count;
            },
            limit, drop_line_end);
        std::vector<std::string> pieces;
        std::vector<std::size_t> offsets;
        while (const std::optional<std::string> piece = reader.Next()) {
            pieces.push_back(*piece);
            offsets.push_back(reader.offset());
        }
        EXPECT_EQ(pieces, expected) << text << " / " << limit;
        EXPECT_EQ(offsets, places) << text << " / " << limit;
    }
}

// Sentences longer than the reader holds, and white space that runs on: whatever the source's
// blocks, the same pieces, each within the limit, holding every character; the white space
// alone is held, not kept.
TEST(TextPieces, ReadingLongSentencesAndWhiteSpace) {
    std::string text = "Begin. ";
    for (int k = 0; k < 5000; ++k)
        text += "Word" + std::to_string(k) + (k % 100 == 99 ? "\n" : " ");
    text += std::string(300000, ' ') + "\n" + std::string(200000, ' ') + "\nEnd.";
    const auto read = [&](std::size_t block) {
        std::size_t at = 0;
        SentenceReader reader(
            [&](std::string& into, std::size_t size) {
                const std::size_t count = std::min({size, block, text.size() - at});
                into.append(text, at, count);
                at += count;
                return count;
            },
            1000, true);
        std::vector<std::string> pieces;
        while (const std::optional<std::string> piece = reader.Next()) pieces.push_back(*piece);
        return pieces;
    };
    const std::vector<std::string> pieces = read(7);
    EXPECT_EQ(read(100000), pieces);
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces.front(), "Begin.");
    EXPECT_EQ(pieces.back(), "End.");
    std::string joined;
    for (const std::string& piece : pieces) {
        EXPECT_LE(Utf16Length(piece), 1000u);
        for (const char c : piece + ' ') joined += IsSpace(c) ? ' ' : c;
    }
    std::string words;
    for (const char c : text) words += IsSpace(c) ? ' ' : c;
    const auto squeeze = [](std::string spaced) {
        std::string squeezed;
        for (const char c : spaced) {
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed.push_back(c);
        }
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        return squeezed;
    };
    EXPECT_EQ(squeeze(joined), squeeze(words));
}

}  // namespace
