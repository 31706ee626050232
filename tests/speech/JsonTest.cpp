/*
 * Pins down how the voice configuration loader reads JSON text, including forms that strict JSON
 * forbids, and how the configuration is displayed. Most tests pass text to Load, which writes it
 * to a temporary file, runs the loader and returns the flag, the resulting configuration and the
 * error output together. The expectations show a loader that searches for scalar keys by name at
 * any depth and then walks the phoneme map entry by entry. It fills the configuration as it goes,
 * so a failed load can leave some fields changed.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

// A valid configuration around the given phoneme map body.
std::string WithMap(const std::string& map_body) {
    return R"({"sample_rate": 22050, "noise_scale": 0.667, "length_scale": 1, "noise_w": 0.8,)"
           R"( "phoneme_id_map": {)" +
           map_body + "}}";
}

// Keeps the configuration even when ok is false, so that tests can inspect what a failed load had
// already stored.
struct LoadResult {
    bool ok;
    TavixVocalizeVoiceConfiguration configuration;
    std::string err;
};

// The loader modifies start in place. Since start is a by-value copy, a caller can supply earlier
// field values without having its own object changed.
LoadResult Load(const std::string& text, TavixVocalizeVoiceConfiguration start = {}) {
    TempDir dir;
    const std::string path = dir.write("voice.json", text);
    StreamCapture capture;
    const bool ok = TavixVocalizeLoadJSON(path, start);
    return {ok, start, capture.err()};
}

TEST(VoiceConfiguration, ReadsScalarsWhereverTheyStand) {
    // The same settings appear once inside nested objects and once at the top level, and both must
    // load identically. The nested text also has "espeak" as a value and then as a key, and an
    // unrelated "quality" entry that must be ignored.
    const std::string nested = R"({"audio": {"sample_rate": 16000, "quality": "x"},
        "inference": {"noise_scale": 0.5, "length_scale": 1, "noise_w": 0.25},
        "num_speakers": 3, "phoneme_type": "espeak", "espeak": {"voice": "en-us"},
        "phoneme_id_map": {"a": [5]}})";
    const std::string flat = R"({"sample_rate":16000,"noise_scale":0.5,"length_scale":1,
        "noise_w":0.25,"num_speakers":3,"phoneme_type":"espeak","voice":"en-us",
        "phoneme_id_map":{"a":[5]}})";
    for (const std::string& text : {nested, flat}) {
        const LoadResult r = Load(text);
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.configuration.sample_rate, 16000);
        EXPECT_EQ(r.configuration.num_speakers, 3);
        EXPECT_EQ(r.configuration.noise_scale, 0.5f);
        EXPECT_EQ(r.configuration.length_scale, 1.0f);
        EXPECT_EQ(r.configuration.noise_w, 0.25f);
        EXPECT_EQ(r.configuration.phoneme_type, "espeak");
        EXPECT_EQ(r.configuration.voice, "en-us");
        EXPECT_EQ(r.configuration.phoneme_id_map,
                  (std::map<std::string, std::vector<int64_t>>{{"a", {5}}}));
    }
}

TEST(VoiceConfiguration, NumberForms) {
    struct Case {
        const char* written;
        float expected;
    };
    // Reading stops at the first character that cannot continue a plain decimal, and the rest is
    // ignored. So 6.67e-1 gives 6.67 because exponents are not read, and 1.2.3 gives 1.2. A
    // leading plus, a leading dot and a trailing dot are accepted although JSON forbids them.
    const Case cases[] = {
        {"1", 1.0f},       {"0.667", 0.667f}, {"6.67e-1", 6.67f}, {".5", 0.5f},
        {"-0.25", -0.25f}, {"+2", 2.0f},      {"3.", 3.0f},       {"1.2.3", 1.2f},
    };
    for (const Case& c : cases) {
        const LoadResult r = Load(std::string(R"({"sample_rate": 8000, "noise_scale": )") +
                                  c.written + R"(, "length_scale": 1, "noise_w": 1,
                                  "phoneme_id_map": {}})");
        ASSERT_TRUE(r.ok) << c.written << ": " << r.err;
        EXPECT_EQ(r.configuration.noise_scale, c.expected) << c.written;
    }
}

TEST(VoiceConfiguration, LeftmostMatchOfTheRightFormWins) {
    // An occurrence whose value has the wrong form is passed over, not treated as an error. For
    // sample_rate the quoted 22050 and the signed -1 are skipped, 11025 matches despite the space
    // before its colon, and the later 8000 is never used. In the same way voice skips the number 7
    // and takes "b". When both noise_w and noise_w_scale are present, noise_w supplies the value.
    const LoadResult r = Load(R"({"sample_rate": "22050", "sample_rate": -1, "sample_rate" : 11025,
        "sample_rate": 8000, "noise_scale": "x", "noise_scale": 0.1, "length_scale": 2,
        "noise_w": 0.8, "noise_w_scale": 0.5, "voice": 7, "voice": "b", "phoneme_id_map": {}})");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.configuration.sample_rate, 11025);
    EXPECT_EQ(r.configuration.noise_scale, 0.1f);
    EXPECT_EQ(r.configuration.noise_w, 0.8f);
    EXPECT_EQ(r.configuration.voice, "b");
}

TEST(VoiceConfiguration, DefaultsAndKeptFields) {
    TavixVocalizeVoiceConfiguration start;
    start.phoneme_type = "kept type";
    start.voice = "kept voice";
    start.num_speakers = 9;
    // The text omits num_speakers, phoneme_type and voice. The first is reset to 1 even though
    // start held 9, while the two strings keep their earlier values. noise_w_scale stands in
    // because noise_w is absent.
    const LoadResult r = Load(R"({"sample_rate": 1, "noise_scale": 1, "length_scale": 1,
        "noise_w_scale": 0.5, "phoneme_id_map": {}})",
                              start);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.configuration.num_speakers, 1);
    EXPECT_EQ(r.configuration.noise_w, 0.5f);
    EXPECT_EQ(r.configuration.phoneme_type, "kept type");
    EXPECT_EQ(r.configuration.voice, "kept voice");
}

TEST(VoiceConfiguration, StringValueEndsAtTheFirstQuote) {
    // Scalar strings are not unescaped. The text en\"us is cut at the quote after the backslash,
    // leaving en and one backslash, whereas escapes in phoneme map keys are decoded.
    const LoadResult r = Load(R"({"voice": "en\"us", "sample_rate": 1, "noise_scale": 1,
        "length_scale": 1, "noise_w": 1, "phoneme_id_map": {}})");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.configuration.voice, "en\\");
}

TEST(VoiceConfiguration, PhonemeMapForms) {
    using Map = std::map<std::string, std::vector<int64_t>>;
    struct Case {
        const char* body;
        Map expected;
    };
    const Case cases[] = {
        {"", {}},
        {R"("a":[1] "b":[2])", {{"a", {1}}, {"b", {2}}}},
        {R"(,,"a":[1],,"b":[2],)", {{"a", {1}}, {"b", {2}}}},
        {R"("a": [1 2,,3,])", {{"a", {1, 2, 3}}}},
        {R"("a": [-1], "b": [], "c": [+4])", {{"a", {-1}}, {"b", {}}, {"c", {4}}}},
        {R"("a": [1], "a": [2, 3])", {{"a", {2, 3}}}},
        {"\"\\u0259\": [1], \"\xC9\x99\": [2]", {{"\xC9\x99", {2}}}},
        {R"("\"\/\\\b\f\n\r\t": [7])", {{"\"/\\\b\f\n\r\t", {7}}}},
        {R"("\u0041\u00e6\uFFFF": [1])", {{"A\xC3\xA6\xEF\xBF\xBF", {1}}}},
        {R"("\ud83d\ude00": [1])", {{"\xED\xA0\xBD\xED\xB8\x80", {1}}}},
        {"\"\x01 raw\": [1]", {{"\x01 raw", {1}}}},
        {R"("a": [99999999999999999999, -99999999999999999999])",
         {{"a", {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}}}},
    };
    for (const Case& c : cases) {
        const LoadResult r = Load(WithMap(c.body));
        ASSERT_TRUE(r.ok) << c.body << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.body;
        EXPECT_EQ(r.configuration.phoneme_id_map, c.expected) << c.body;
    }
}

TEST(VoiceConfiguration, Failures) {
    struct Case {
        std::string text;
        std::string message;  // the whole standard error output
    };
    // Leaves the object open after a trailing comma, so each map case only appends the
    // phoneme_id_map text it wants to break.
    const std::string scalars = R"({"sample_rate": 1, "noise_scale": 1, "length_scale": 1,
        "noise_w": 1, )";
    // An empty message means the load fails silently, as it does for a missing noise or length
    // scale and for broken map structure. Bad keys, bad IDs, a missing map and a missing
    // sample_rate each print a line. A negative sample_rate counts as not found because the sign
    // does not match. An out-of-range match ends the load at once: sample_rate 0 fails despite the
    // valid 8000 after it, and an oversized noise_w does not fall back to noise_w_scale. The long
    // length_scale, about 3.4e41, fits a double but not a float.
    const Case cases[] = {
        {"", "TavixVocalizer: sample_rate not found.\n"},
        {R"({"sample_rate": -5, "noise_scale": 1})", "TavixVocalizer: sample_rate not found.\n"},
        {R"({"sample_rate": 1, "length_scale": 1, "noise_w": 1, "phoneme_id_map": {}})", ""},
        {R"({"sample_rate": 1, "noise_scale": 1, "noise_w": 1, "phoneme_id_map": {}})", ""},
        {R"({"sample_rate": 1, "noise_scale": 1, "length_scale": 1, "phoneme_id_map": {}})", ""},
        {scalars + "}", "TavixVocalizer: phoneme_id_map was not found.\n"},
        {scalars + R"("phoneme_id_map": [1]})", ""},
        {scalars + R"("phoneme_id_map": {"a": 1}})", ""},
        {scalars + R"("phoneme_id_map": {"a": {"b": [1]}}})", ""},
        {scalars + R"("phoneme_id_map": {"a" [1]}})", ""},
        {scalars + R"("phoneme_id_map": {"a": [1], )", ""},
        {scalars + R"("phoneme_id_map": {"a": [1, 2)", ""},
        {scalars + R"("phoneme_id_map": {a: [1]}})", "TavixVocalizer: invalid phoneme map key.\n"},
        {scalars + R"("phoneme_id_map": {"\x": [1]}})",
         "TavixVocalizer: invalid phoneme map key.\n"},
        {scalars + R"("phoneme_id_map": {"\u12G4": [1]}})",
         "TavixVocalizer: invalid phoneme map key.\n"},
        {scalars + R"("phoneme_id_map": {"\u12)", "TavixVocalizer: invalid phoneme map key.\n"},
        {scalars + R"("phoneme_id_map": {"\)", "TavixVocalizer: invalid phoneme map key.\n"},
        {scalars + R"("phoneme_id_map": {"abc)", "TavixVocalizer: invalid phoneme map key.\n"},
        {scalars + R"("phoneme_id_map": {"a": [1, x]}})", "TavixVocalizer: invalid phoneme ID.\n"},
        {scalars + R"("phoneme_id_map": {"a": [-]}})", "TavixVocalizer: invalid phoneme ID.\n"},
        // Numbers that do not fit their field fail the load cleanly; no samples a second
        // cannot be played or stored.
        {R"({"sample_rate": 99999999999})", "TavixVocalizer: sample_rate is out of range.\n"},
        {R"({"sample_rate": 0, "sample_rate": 8000})",
         "TavixVocalizer: sample_rate is out of range.\n"},
        {R"({"sample_rate": 1, "num_speakers": 2147483648})",
         "TavixVocalizer: num_speakers is out of range.\n"},
        {R"({"sample_rate": 1, "noise_scale": )" + std::string(400, '9') + "}",
         "TavixVocalizer: noise_scale is out of range.\n"},
        {R"({"sample_rate": 1, "noise_scale": 1, "length_scale": )"
         R"(340282366920938463463374607431768211456000, "length_scale": 1})",
         "TavixVocalizer: length_scale is out of range.\n"},
        {R"({"sample_rate": 1, "noise_scale": 1, "length_scale": 1, "noise_w_scale": 1,)"
         R"( "noise_w": -)" +
             std::string(310, '1') + ".5}",
         "TavixVocalizer: noise_w is out of range.\n"},
    };
    for (const Case& c : cases) {
        const LoadResult r = Load(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        // Comparing the whole error output also proves that a load stops at its first fault and
        // prints nothing further.
        EXPECT_EQ(r.err, c.message) << c.text;
    }
}

TEST(VoiceConfiguration, TinyNumbersReadAsZero) {
    // The value is 1e-401, below the smallest double. Underflow is accepted as zero, while
    // overflow in the same field is an error.
    const LoadResult r = Load(R"({"sample_rate": 1, "noise_scale": 0.)" + std::string(400, '0') +
                              R"(1, "length_scale": 1, "noise_w": 1, "phoneme_id_map": {}})");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.configuration.noise_scale, 0.0f);
}

TEST(VoiceConfiguration, FailedLoadKeepsWhatWasStored) {
    // The bare 7 stands where a quoted key is expected, so the load fails only after the scalars
    // and the entries a and b are stored. Callers cannot assume that a failed load left their
    // configuration untouched.
    const LoadResult r = Load(R"({"sample_rate": 16000, "noise_scale": 0.5, "length_scale": 2,
        "noise_w": 1, "phoneme_id_map": {"a": [1], "b": [2], 7})");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.configuration.sample_rate, 16000);
    EXPECT_EQ(r.configuration.length_scale, 2.0f);
    EXPECT_EQ(r.configuration.phoneme_id_map.size(), 2u);
}

TEST(VoiceConfiguration, LongValuesDoNotExhaustTheStack) {
    // About four million characters per string, plus a million digits in noise_scale below. A
    // matcher that recursed once per character would overflow the stack here. The size check then
    // shows that the value was not truncated.
    const std::string huge(1 << 22, 'x');
    const LoadResult r =
        Load(R"({"voice": ")" + huge + R"(", "phoneme_type": ")" + huge +
             R"(", "sample_rate": 1, "noise_scale": 0.)" + std::string(1 << 20, '1') +
             R"(, "length_scale": 1, "noise_w": 1, "phoneme_id_map": {}})");
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.configuration.voice.size(), huge.size());
}

TEST(VoiceConfiguration, MissingFile) {
    TavixVocalizeVoiceConfiguration configuration;
    StreamCapture capture;
    EXPECT_FALSE(TavixVocalizeLoadJSON("/nonexistent/voice.json", configuration));
    EXPECT_EQ(capture.err(), "TavixVocalizer: unable to open JSON file: /nonexistent/voice.json\n");
}

// A file that cannot be read is one that cannot be opened: the same line, and no exception.
TEST(VoiceConfiguration, AFolderCannotBeOpened) {
    TempDir dir;
    // On Linux a file stream can open a folder and fail only at the first read, so checking the
    // open alone would not catch this case.
    std::filesystem::create_directory(dir.path() / "voice.json");
    TavixVocalizeVoiceConfiguration configuration;
    StreamCapture capture;
    EXPECT_FALSE(TavixVocalizeLoadJSON(dir.file("voice.json"), configuration));
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: unable to open JSON file: " + dir.file("voice.json") + "\n");
}

TEST(VoiceConfiguration, Display) {
    TavixVocalizeVoiceConfiguration configuration;
    configuration.sample_rate = 22050;
    configuration.num_speakers = 1;
    configuration.noise_scale = 0.667f;
    configuration.length_scale = 1.0f;
    configuration.noise_w = 0.5f;
    configuration.phoneme_type = "espeak";
    configuration.voice = "en-us";
    // Two keys with three IDs between them: the display counts keys, hence the 2 entries expected
    // below.
    configuration.phoneme_id_map = {{"a", {1}}, {"b", {2, 3}}};
    StreamCapture capture;
    TavixVocalizeDisplayJSON(configuration);
    EXPECT_EQ(capture.out(),
              "Voice Configuration\n"
              "Sample Rate       : 22050\n"
              "Speakers          : 1\n"
              "Noise Scale       : 0.667\n"
              "Length Scale      : 1\n"
              "Noise W Scale     : 0.5\n"
              "Phoneme Type      : espeak\n"
              "eSpeak Voice      : en-us\n"
              "Phoneme Map       : 2 entries\n");
    EXPECT_EQ(capture.err(), "");
}

}  // namespace
