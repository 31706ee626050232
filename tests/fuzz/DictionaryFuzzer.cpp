// The dictionary loader on arbitrary file contents, checked against a plain ordered map filled
// line by line the way the format describes.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TavixVocalize.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::map<std::string, std::vector<std::string>> ReferenceLoad(const std::string& text) {
    std::map<std::string, std::vector<std::string>> entries;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::string field;
        for (const char c : line + ' ') {
            if (!IsSpace(c)) {
                field += c;
            } else if (!field.empty()) {
                fields.push_back(field);
                field.clear();
            }
        }
        if (fields.empty() || fields[0][0] == '#' || fields[0].rfind(";;;", 0) == 0) continue;
        if (fields.size() < 2) continue;
        std::string key = fields[0].substr(0, fields[0].find('('));
        for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        entries.emplace(key, std::vector<std::string>(fields.begin() + 1, fields.end()));
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietEngineStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchFile file(".dict");
    TavixPronunciationDictionary dictionary;
    FUZZ_CHECK(TavixVocalizeLoadPronunciations(file.Write(data, size), dictionary));

    const auto expected = ReferenceLoad(std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(dictionary.entries.size() == expected.size());
    auto reference = expected.begin();
    for (const TavixPronunciationTable::Entry entry : dictionary.entries) {
        FUZZ_CHECK(entry.headword == reference->first);
        FUZZ_CHECK(entry.symbols.ToVector() == reference->second);
        const auto found = dictionary.entries.find(reference->first);
        FUZZ_CHECK(found != dictionary.entries.end() && (*found).headword == reference->first);
        const std::string longer = reference->first + '\x01';
        FUZZ_CHECK(dictionary.entries.contains(longer) == (expected.count(longer) == 1));
        ++reference;
    }
    return 0;
}
