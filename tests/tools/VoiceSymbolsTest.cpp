// Every voice the project ships or builds maps every symbol the text conversion can write.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixArpabet.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// The code points of a UTF-8 text, each as its own UTF-8 text.
std::set<std::string> CodePoints(const std::string& text) {
    std::set<std::string> points;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        points.insert(text.substr(at, length));
        at += length;
    }
    return points;
}

// What the conversion writes for every ARPAbet symbol of its table, without a stress digit and
// with each of 0, 1 and 2, for every letter the spelling fallback names, and between words.
std::set<std::string> WhatTheConversionWrites() {
    TempDir dir;
    std::string lines, text;
    int word = 0;
    for (const TavixArpabetRow& row : TavixArpabet) {
        for (const char* stress : {"", "0", "1", "2"}) {
            const std::string headword = "W" + std::to_string(word++);
            lines += headword + " " + std::string(row.symbol) + stress + "\n";
            text += headword + " ";
        }
    }
    text += "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";  // in no dictionary
    TavixPronunciationSystem system;
    StreamCapture capture;
    EXPECT_TRUE(TavixVocalizeLoadPronunciations(dir.write("symbols.dict", lines), system.tavix));
    EXPECT_TRUE(TavixVocalizeLoadPronunciations(dir.write("none.dict", ""), system.general));
    std::string phonemes;
    EXPECT_TRUE(TavixVocalizeTextToPhonemes(system, text, phonemes)) << capture.err();
    EXPECT_NE(capture.out().find("  abcdefghijklmnopqrstuvwxyz : fallback spelling\n"),
              std::string::npos);
    return CodePoints(phonemes);
}

// The voice configurations: the test models the build makes, the default voice it builds, and
// the voices in the program folder and the checkout's models folder (another voice may stand in
// for the default one there).
std::vector<std::string> VoiceConfigurations() {
    std::vector<std::string> voices;
    for (const char* model : {"echo", "renamed", "silent", "tone"}) {
        voices.push_back(std::string(NARRIX_TEST_MODELS) + "/" + model + ".onnx.json");
    }
    const std::string name = "/en_US-hfc_male-medium.onnx.json";
    voices.push_back(std::string(NARRIX_VOICE_DIR) + name);
    for (const std::string& folder : {std::string(NARRIX_PROGRAM_DIR) + "/models",
                                      std::string(NARRIX_SOURCE_DIR) + "/models"}) {
        if (fs::exists(folder + name)) voices.push_back(folder + name);
    }
    return voices;
}

TEST(VoiceSymbols, EveryVoiceMapsEverySymbolTheConversionWrites) {
    const std::set<std::string> written = WhatTheConversionWrites();
    // The list the builders and the fuzzer take is exactly what the conversion writes.
    const std::vector<std::string> listed = TavixEmittedSymbols();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), written);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());

    std::set<std::string> needed = written;
    needed.insert({"^", "_", "$"});  // the frame of every phoneme-ID sequence
    for (const std::string& path : VoiceConfigurations()) {
        TavixVocalizeVoiceConfiguration voice;
        StreamCapture capture;
        ASSERT_TRUE(TavixVocalizeLoadJSON(path, voice)) << path << capture.err();
        for (const std::string& symbol : needed) {
            EXPECT_EQ(voice.phoneme_id_map.count(symbol), 1u)
                << path << " does not map \"" << symbol << "\"";
        }
    }
}

}  // namespace
