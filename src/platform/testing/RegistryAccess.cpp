// The test side's view of the registry.
#include <unistd.h>

#include <cstdlib>

#include "../layer/advapi32/Registry.h"
#include "TestSide.h"

namespace NarrixTestSide {

void IsolateRegistry() {
    // Worked out once, so later calls reset the same file even if TMPDIR changes. With TMPDIR
    // unset or empty and process id 4321, it is /tmp/narrix-test-registry-4321; the id keeps test
    // processes running side by side apart.
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
               "/narrix-test-registry-" + std::to_string(getpid());
    }();
    // Registered after the path exists, so it runs before the path is destroyed.
    static const bool removed_at_exit = std::atexit([] { unlink(path.c_str()); }) == 0;
    (void)removed_at_exit;
    NarrixLayer::ResetHive(path, true);
}

}  // namespace NarrixTestSide

namespace NarrixTest {

// Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
RegistryData DwordData(DWORD value) {
    return {REG_DWORD,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}};
}

// Each UTF-16 unit is stored low byte first, then two zero bytes end the text: "A" becomes 41 00
// 00 00, and an empty text is just 00 00.
RegistryData TextData(const std::u16string& text) {
    RegistryData value{REG_SZ, {}};
    for (const char16_t unit : text) {
        value.data.push_back(static_cast<uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    value.data.insert(value.data.end(), {0, 0});
    return value;
}

void UseEmptyRegistry(const std::string& path) {
    NarrixTestSide::InstallHooks();
    NarrixLayer::ResetHive(path, true);
}

void UseRegistryFile(const std::string& path) {
    NarrixTestSide::InstallHooks();
    NarrixLayer::ResetHive(path, false);
}

std::string RegistryFile() { return NarrixLayer::HiveFile(); }

bool SetRegistryValue(const std::u16string& key, const std::u16string& name,
                      const RegistryData& value) {
    NarrixTestSide::InstallHooks();
    return NarrixLayer::PutHiveValue(key, name, value.type, value.data);
}

std::optional<RegistryData> GetRegistryValue(const std::u16string& key,
                                             const std::u16string& name) {
    const std::optional<NarrixLayer::HiveValue> value = NarrixLayer::FindHiveValue(key, name);
    // A missing value gives nothing, which differs from a value that exists with no data.
    if (!value) return std::nullopt;
    return RegistryData{value->type, value->data};
}

bool RegistryKeyExists(const std::u16string& key) { return NarrixLayer::HiveKeyExists(key); }

}  // namespace NarrixTest
