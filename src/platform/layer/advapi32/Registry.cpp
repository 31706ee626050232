// The registry calls over the one hive of HKEY_CURRENT_USER.
#include "Registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "../machinery/RegistryFile.h"
#include "Advapi32.h"

namespace {

using NarrixLayer::HiveKey;
using NarrixLayer::HiveValue;

struct OpenKey {
    HiveKey* key;
    REGSAM access;
};

struct Hive {
    std::mutex lock;
    bool loaded = false;
    std::string path;           // chosen by a test, else found when loading
    bool may_save = true;       // false when the file could not be read or set aside
    bool save_failing = false;  // the last save failed and was reported
    std::unique_ptr<HiveKey> root = std::make_unique<HiveKey>();
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t next_handle = 0x1000;
};

Hive& TheHive() {
    static Hive* hive = new Hive();  // outlives every thread that may still use the registry
    return *hive;
}

// Under the lock.
HiveKey& Root(Hive& hive) {
    if (!hive.loaded) {
        hive.loaded = true;
        if (hive.path.empty()) hive.path = NarrixLayer::DefaultHiveFile();
        if (hive.path.empty()) {
            std::fprintf(stderr,
                         "narrix layer: no home folder for the registry file (set "
                         "NARRIX_REGISTRY); registry changes will not be saved\n");
            hive.may_save = false;
        } else {
            hive.may_save = NarrixLayer::LoadHiveFile(hive.path, *hive.root);
        }
    }
    return *hive.root;
}

// Under the lock: makes the change (if any) to key and saves it, merged with what other
// processes saved (volatile keys are never saved: the change is only made). ERROR_SUCCESS when
// the change may stand, else why it may not; the caller undoes a change that was made.
LSTATUS Save(Hive& hive, const HiveKey& key, const std::function<void()>& change = nullptr) {
    if (key.is_volatile) {
        if (change) change();
        return ERROR_SUCCESS;
    }
    if (!hive.may_save) return ERROR_REGISTRY_IO_FAILED;
    std::string error;
    const DWORD saved = NarrixLayer::SaveHiveFile(hive.path, *hive.root, change, error);
    if (saved == ERROR_SUCCESS) {
        hive.save_failing = false;
    } else if (!hive.save_failing) {
        std::fprintf(stderr, "narrix layer: cannot save the registry: %s\n", error.c_str());
        hive.save_failing = true;
    }
    return static_cast<LSTATUS>(saved);
}

REGSAM Granted(REGSAM desired) {
    REGSAM access = desired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (access & GENERIC_READ) access |= KEY_READ;
    if (access & GENERIC_WRITE) access |= KEY_WRITE;
    if (access & GENERIC_EXECUTE) access |= KEY_EXECUTE;
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
    return access;
}

// Under the lock: the key a handle names and the rights it carries.
std::optional<OpenKey> Resolve(Hive& hive, HKEY key) {
    if (key == HKEY_CURRENT_USER) return OpenKey{&Root(hive), KEY_ALL_ACCESS};
    const auto found = hive.handles.find(reinterpret_cast<uintptr_t>(key));
    if (found == hive.handles.end()) return std::nullopt;
    return found->second;
}

HKEY NewHandle(Hive& hive, HiveKey* key, REGSAM access) {
    const uintptr_t value = hive.next_handle;
    hive.next_handle += 4;
    hive.handles[value] = {key, Granted(access)};
    return reinterpret_cast<HKEY>(value);
}

// The names of a subkey path; null and empty are the key itself. One final backslash is allowed.
DWORD SplitPath(LPCWSTR sub_key, std::vector<std::u16string_view>& names) {
    names.clear();
    if (sub_key == nullptr || *sub_key == 0) return ERROR_SUCCESS;
    std::u16string_view path(sub_key);
    if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (path.back() == u'\\') path.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view name = path.substr(start, end - start);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > NarrixLayer::kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names.push_back(name);
        if (end == path.size()) return ERROR_SUCCESS;
        start = end + 1;
    }
}

// Under the lock: the key at the path below from, or null.
HiveKey* Walk(HiveKey* from, const std::vector<std::u16string_view>& names) {
    for (const std::u16string_view name : names) {
        if (from == nullptr) break;
        from = from->FindSubkey(NarrixLayer::FoldCase(name));
    }
    return from;
}

std::u16string_view ValueName(LPCWSTR name) {
    return name != nullptr ? std::u16string_view(name) : std::u16string_view();
}

// Creates the missing keys on the path below from; first_created is the topmost new one.
DWORD CreatePath(HiveKey* from, const std::vector<std::u16string_view>& names, bool make_volatile,
                 HiveKey*& key, HiveKey*& first_created) {
    first_created = nullptr;
    key = from;
    for (const std::u16string_view name : names) {
        HiveKey* subkey = key->FindSubkey(NarrixLayer::FoldCase(name));
        if (subkey == nullptr) {
            if (key->is_volatile && !make_volatile) return ERROR_CHILD_MUST_BE_VOLATILE;
            if (key->Depth() + 1 > NarrixLayer::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
            subkey = &key->AddSubkey(name, make_volatile);
            if (first_created == nullptr) first_created = subkey;
        }
        key = subkey;
    }
    return ERROR_SUCCESS;
}

void RemoveKey(HiveKey* key) {
    auto& siblings = key->parent->subkeys;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == key) {
            siblings.erase(it);
            return;
        }
    }
}

// Stores the value in key and saves; on a failed save the value is as it was. The value is
// stored once the hive holds what other processes saved, so that it is the one that stands.
LSTATUS StoreValue(Hive& hive, HiveKey& key, std::u16string_view name, DWORD type, const BYTE* data,
                   std::size_t size) {
    const std::u16string folded = NarrixLayer::FoldCase(name);
    bool stored = false;
    std::optional<HiveValue> previous;
    const LSTATUS saved = Save(hive, key, [&] {
        HiveValue* existing = key.FindValue(folded);
        if (existing != nullptr) {
            previous = *existing;
        } else {
            key.values.push_back({std::u16string(name), folded, 0, {}});
            existing = &key.values.back();
        }
        existing->type = type;
        existing->data.assign(data, data + size);
        stored = true;
    });
    if (saved == ERROR_SUCCESS || !stored) return saved;
    if (previous) {
        *key.FindValue(folded) = std::move(*previous);
    } else {
        key.values.pop_back();
    }
    return saved;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (const DWORD refused = NarrixLayer::Refusal("RegOpenKeyExW")) return refused;
    if ((options & ~REG_OPTION_OPEN_LINK) != 0) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string_view> names;
    if (const DWORD error = SplitPath(sub_key, names)) return error;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    const std::optional<OpenKey> parent = Resolve(hive, key);
    if (!parent) return ERROR_INVALID_HANDLE;
    HiveKey* found = Walk(parent->key, names);
    if (found == nullptr) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(hive, found, desired);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR /*class_name*/,
                        DWORD options, REGSAM desired, const LPSECURITY_ATTRIBUTES /*security*/,
                        PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (const DWORD refused = NarrixLayer::Refusal("RegCreateKeyExW")) return refused;
    if (sub_key == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    if (options & (REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE)) return ERROR_NOT_SUPPORTED;
    if ((options & ~(REG_OPTION_VOLATILE | REG_OPTION_OPEN_LINK)) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::u16string_view> names;
    if (const DWORD error = SplitPath(sub_key, names)) return error;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    const std::optional<OpenKey> parent = Resolve(hive, key);
    if (!parent) return ERROR_INVALID_HANDLE;
    HiveKey* target = nullptr;
    HiveKey* first_created = nullptr;
    DWORD error =
        CreatePath(parent->key, names, options & REG_OPTION_VOLATILE, target, first_created);
    if (error == ERROR_SUCCESS && first_created != nullptr) error = Save(hive, *first_created);
    if (error != ERROR_SUCCESS) {
        if (first_created != nullptr) RemoveKey(first_created);
        return static_cast<LSTATUS>(error);
    }
    *result = NewHandle(hive, target, desired);
    if (disposition != nullptr) {
        *disposition = first_created != nullptr ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
    if (const DWORD refused = NarrixLayer::Refusal("RegQueryValueExW")) return refused;
    if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    const std::optional<OpenKey> open = Resolve(hive, key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const HiveValue* value = open->key->FindValue(NarrixLayer::FoldCase(ValueName(value_name)));
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value->type;
    if (size == nullptr) return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(value->data.size());
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed != 0) std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
    if (const DWORD refused = NarrixLayer::Refusal("RegSetValueExW")) return refused;
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    if (data == nullptr && size != 0) return ERROR_NOACCESS;
    const std::u16string_view name = ValueName(value_name);
    if (name.size() > NarrixLayer::kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    const std::optional<OpenKey> open = Resolve(hive, key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return StoreValue(hive, *open->key, name, type, data, size);
}

LSTATUS RegCloseKey(HKEY key) {
    if (const DWORD refused = NarrixLayer::Refusal("RegCloseKey")) return refused;
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    return hive.handles.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                     : ERROR_INVALID_HANDLE;
}

namespace NarrixLayer {

void ResetHive(const std::string& path, bool discard_file) {
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    hive.handles.clear();
    hive.root = std::make_unique<HiveKey>();
    hive.loaded = false;
    hive.may_save = true;
    hive.save_failing = false;
    hive.path = path;
    if (discard_file) {
        const std::string file = path.empty() ? DefaultHiveFile() : path;
        if (!file.empty()) unlink(file.c_str());
    }
}

std::string HiveFile() {
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    Root(hive);
    return hive.path;
}

bool PutHiveValue(std::u16string_view key_path, std::u16string_view name, DWORD type,
                  const std::vector<BYTE>& data) {
    const std::u16string path(key_path);
    std::vector<std::u16string_view> names;
    if (SplitPath(path.c_str(), names) != ERROR_SUCCESS) return false;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    HiveKey* key = nullptr;
    HiveKey* first_created = nullptr;
    if (CreatePath(&Root(hive), names, false, key, first_created) != ERROR_SUCCESS ||
        StoreValue(hive, *key, name, type, data.data(), data.size()) != ERROR_SUCCESS) {
        if (first_created != nullptr) RemoveKey(first_created);
        return false;
    }
    return true;
}

std::optional<HiveValue> FindHiveValue(std::u16string_view key_path, std::u16string_view name) {
    const std::u16string path(key_path);
    std::vector<std::u16string_view> names;
    if (SplitPath(path.c_str(), names) != ERROR_SUCCESS) return std::nullopt;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    HiveKey* key = Walk(&Root(hive), names);
    const HiveValue* value = key != nullptr ? key->FindValue(FoldCase(name)) : nullptr;
    if (value == nullptr) return std::nullopt;
    return *value;
}

bool HiveKeyExists(std::u16string_view key_path) {
    const std::u16string path(key_path);
    std::vector<std::u16string_view> names;
    if (SplitPath(path.c_str(), names) != ERROR_SUCCESS) return false;
    Hive& hive = TheHive();
    std::lock_guard<std::mutex> lock(hive.lock);
    return Walk(&Root(hive), names) != nullptr;
}

}  // namespace NarrixLayer
