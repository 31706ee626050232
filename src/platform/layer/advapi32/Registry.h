// The test side's access to the registry (Registry.cpp). Key paths are below HKEY_CURRENT_USER,
// names separated by "\".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../machinery/RegistryFile.h"

namespace NarrixLayer {

// Drops the hive and every open key handle; the next registry call loads the file at path
// (empty: the default place). With discard_file the file is removed first, so the hive starts
// empty there.
void ResetHive(const std::string& path, bool discard_file);
// The file the hive is kept in (after loading it if that has not happened yet).
std::string HiveFile();
// Stores the value, creating the keys on the path, and saves the hive; false when it cannot.
bool PutHiveValue(std::u16string_view key_path, std::u16string_view name, DWORD type,
                  const std::vector<BYTE>& data);
std::optional<HiveValue> FindHiveValue(std::u16string_view key_path, std::u16string_view name);
bool HiveKeyExists(std::u16string_view key_path);

}  // namespace NarrixLayer
