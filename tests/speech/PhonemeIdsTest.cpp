/*
 * Checks how a UTF-8 phoneme string becomes the ID list for a voice's model. The list opens with
 * the IDs of "^" and "_", goes on with each phoneme's IDs followed by those of "_", and closes
 * with those of "$". One test compares complete lists from a shared voice; the other takes entries
 * away or breaks the text and compares the message and the IDs gathered up to that point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"

namespace {

TavixVocalizeVoiceConfiguration Map(std::map<std::string, std::vector<int64_t>> map) {
    TavixVocalizeVoiceConfiguration configuration;
    configuration.phoneme_id_map = std::move(map);
    return configuration;
}

// A phoneme may have several IDs, as "m" does, or an empty list, as "n" does. The keys written as
// two escapes are single two-byte characters.
const TavixVocalizeVoiceConfiguration kVoice = Map({{"^", {1}},
                                                    {"_", {0}},
                                                    {"$", {2}},
                                                    {" ", {3}},
                                                    {"h", {20}},
                                                    {"i", {21}},
                                                    {"\xC9\x99", {59}},
                                                    {"\xCB\x88", {120}},
                                                    {"m", {30, 31}},
                                                    {"n", {}}});

TEST(PhonemeIds, Encodes) {
    struct Case {
        std::string phonemes;
        std::vector<int64_t> ids;
    };
    // "hi" gives 1 0, then 20 0, then 21 0, then 2. In "mn" the padding follows the pair 30 31
    // once, and "n" adds nothing but its padding. Marker characters inside the text are looked up
    // like other phonemes.
    const Case cases[] = {
        {"", {1, 0, 2}},
        {"hi", {1, 0, 20, 0, 21, 0, 2}},
        {"h\xC9\x99", {1, 0, 20, 0, 59, 0, 2}},
        {"\xCB\x88hi h", {1, 0, 120, 0, 20, 0, 21, 0, 3, 0, 20, 0, 2}},
        {"^_$", {1, 0, 1, 0, 0, 0, 2, 0, 2}},
        {"mn", {1, 0, 30, 31, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        // The 99 must disappear, since a call replaces the list.
        std::vector<int64_t> ids = {99};
        StreamCapture capture;
        EXPECT_TRUE(TavixVocalizePhonemesToIDs(kVoice, c.phonemes, ids)) << c.phonemes;
        EXPECT_EQ(ids, c.ids) << c.phonemes;
        EXPECT_EQ(capture.err(), "");
    }
}

TEST(PhonemeIds, Failures) {
    struct Case {
        TavixVocalizeVoiceConfiguration voice;
        std::string phonemes;
        std::string message;
        // The IDs left in the list when encoding stops; a failure does not clear them.
        std::vector<int64_t> partial;
    };
    const std::string not_found = "TavixVocalizer: phoneme not found in model map: ";
    const std::string invalid = "TavixVocalizer: invalid UTF-8 phoneme string.\n";
    // Lookups go "^", "_", the phonemes, "$", so the first absent key decides message and partial
    // list: without "_" just {1} is left. The first byte sets a character's length without a look
    // at the second, so C3 and A are sought as one phoneme. A lone 80, an F8 start or a cut-off
    // character is invalid. The literal is split because A would otherwise be read as part of the
    // hex escape.
    const Case cases[] = {
        {Map({{"_", {0}}, {"$", {2}}}), "hi", not_found + "^\n", {}},
        {Map({{"^", {1}}, {"$", {2}}}), "hi", not_found + "_\n", {1}},
        {Map({{"^", {1}}, {"_", {0}}}), "", not_found + "$\n", {1, 0}},
        {kVoice, "hi x", not_found + "x\n", {1, 0, 20, 0, 21, 0, 3, 0}},
        {Map({{"^", {1}}, {"_", {0}}, {"$", {2}}, {"h", {20}}}),
         "h h",
         not_found + " \n",
         {1, 0, 20, 0}},
        {kVoice, "h\xC3", invalid, {1, 0, 20, 0}},
        {kVoice,
         "\xC3"
         "A",
         not_found + "\xC3"
                     "A\n",
         {1, 0}},
        {kVoice, "\x80", invalid, {1, 0}},
        {kVoice, "\xF8\x80\x80\x80", invalid, {1, 0}},
        {kVoice, "h\xE2\x82", invalid, {1, 0, 20, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> ids;
        StreamCapture capture;
        EXPECT_FALSE(TavixVocalizePhonemesToIDs(c.voice, c.phonemes, ids)) << c.phonemes;
        EXPECT_EQ(capture.err(), c.message) << c.phonemes;
        EXPECT_EQ(ids, c.partial) << c.phonemes;
    }
}

}  // namespace
