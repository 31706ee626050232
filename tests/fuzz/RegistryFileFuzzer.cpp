// The registry file reader on arbitrary contents: whatever it accepts, the writer writes back in
// a form the reader accepts again with the same keys, values and bytes.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "layer/machinery/RegistryFile.h"

namespace {

using NarrixLayer::HiveKey;

bool SameKeys(const HiveKey& a, const HiveKey& b) {
    if (a.name != b.name || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (a.values[i].name != b.values[i].name || a.values[i].type != b.values[i].type ||
            a.values[i].data != b.values[i].data) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.subkeys.size(); ++i) {
        if (!SameKeys(*a.subkeys[i], *b.subkeys[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    HiveKey first;
    std::string error;
    if (!NarrixLayer::ParseHive(text, first, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    const std::string written = NarrixLayer::FormatHive(first);
    HiveKey second;
    FUZZ_CHECK(NarrixLayer::ParseHive(written, second, error));
    FUZZ_CHECK(SameKeys(first, second));
    FUZZ_CHECK(NarrixLayer::FormatHive(second) == written);
    return 0;
}
