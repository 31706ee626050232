// The registry hive behind ADVAPI32 and its file. Layer-internal: the program sees Advapi32.h.
//
// The file is UTF-8 text, one item a line:
//   narrix-registry 1                      first line, the format's version
//   # ...                                  comments and blank lines are skipped
//   ["Software\\Narrix"]                   a key (its path below HKEY_CURRENT_USER; "" is the
//                                          root); the keys on its path exist too
//   "VisualTip" = REG_DWORD 0x00000001     a value of the key above: name, type, data
// Names and texts are quoted with the escapes \\ \" \n \r \t \0 and \uXXXX (any UTF-16 unit,
// unpaired surrogates too); everything else is UTF-8. The type is a REG_ name or a decimal
// number. The data is 0x followed by 8 or 16 hex digits (a 4- or 8-byte little-endian number),
// a quoted text (its UTF-16 units and a terminating NUL), or hex: followed by the bytes (any
// size, none too). The writer uses the number forms for REG_DWORD and REG_QWORD of their own
// size, text for the string types when the data is terminated text, and bytes for the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Types.h"

namespace NarrixLayer {

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxKeyDepth = 512;  // levels below the root

struct HiveValue {
    std::u16string name;
    std::u16string folded;  // FoldCase(name)
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct HiveKey {
    std::u16string name;
    std::u16string folded;
    HiveKey* parent = nullptr;
    bool is_volatile = false;
    std::vector<HiveValue> values;  // in creation order
    std::vector<std::unique_ptr<HiveKey>> subkeys;

    HiveKey* FindSubkey(std::u16string_view folded_name);
    HiveValue* FindValue(std::u16string_view folded_name);
    std::size_t Depth() const;
    // Appends a new subkey of that name.
    HiveKey& AddSubkey(std::u16string_view name, bool is_volatile);
};

// The file's text for the hive; volatile keys are left out.
std::string FormatHive(const HiveKey& root);
// Fills root (empty before) from the text; false with "line N: what is wrong" in error.
bool ParseHive(std::string_view text, HiveKey& root, std::string& error);
// Takes what another copy of the hive holds into root: its keys and values that root lacks are
// added, and values root holds too take their type and data from it. Nothing of root goes, and
// no key of root moves (handles to them stay good); volatile keys of root are left as they are.
void MergeHive(const HiveKey& from, HiveKey& root);

// ---------------------------------------------------------------------------------------------
// The file

// NARRIX_REGISTRY, else $XDG_CONFIG_HOME/narrix/registry, else ~/.config/narrix/registry; empty
// when there is no home folder either.
std::string DefaultHiveFile();
// A symbolic link at path stands for the file it leads to, in loading and in saving.
//
// Fills root (empty before) from the file; a missing or empty file gives an empty hive. A file
// that cannot be read (anything but a regular file too: it is never opened to wait on), or is
// damaged, is reported on stderr. A damaged file is renamed aside (to path.damaged, or
// .damaged.2 and on, never over another file) and the hive starts empty. False when the hive
// must not be saved over the file: it could not be read or set aside.
bool LoadHiveFile(const std::string& path, HiveKey& root);
// Saves a change of the hive, which other processes may save to the same file meanwhile: under
// an exclusive lock on the file (taken again on the new file should another process's save
// replace it while this one waits), what the file holds now is merged into root (MergeHive),
// then `change` (if any) is made in root, and the hive is written to path.new.PID, synced,
// renamed over the file and the folder synced, creating missing folders, and keeping the file's
// mode. So every change a process was told is saved stays saved, whichever process saves next.
// A damaged file found then is set aside and reported as at loading. ERROR_SUCCESS, or with the
// reason: ERROR_ACCESS_DENIED where the file is read-only or may not be written, else
// ERROR_REGISTRY_IO_FAILED (also for anything but a regular file, which is never replaced);
// after a failure the change may or may not have been made. What saves of processes that are
// gone left behind is removed, here and at loading.
DWORD SaveHiveFile(const std::string& path, HiveKey& root, const std::function<void()>& change,
                   std::string& error);

}  // namespace NarrixLayer
