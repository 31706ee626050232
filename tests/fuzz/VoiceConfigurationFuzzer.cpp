// The voice configuration loader on arbitrary file contents, and phoneme IDs with what it read.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TavixVocalize.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietEngineStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file(".json");
    TavixVocalizeVoiceConfiguration configuration;
    if (!TavixVocalizeLoadJSON(file.Write(data, size), configuration)) return 0;
    TavixVocalizeDisplayJSON(configuration);
    std::vector<int64_t> ids;
    std::string all;
    for (const auto& entry : configuration.phoneme_id_map) all += entry.first;
    TavixVocalizePhonemesToIDs(configuration, all, ids);
    return 0;
}
