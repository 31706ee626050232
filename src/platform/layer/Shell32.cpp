// DragQueryFileW over the global memory of a file-drop entry.
#include "Shell32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Internal.h"
#include "Kernel32.h"

namespace {

// The paths of the entry; empty for memory that does not hold a file drop.
std::vector<std::u16string> Paths(HDROP drop) {
    std::vector<std::u16string> paths;
    const SIZE_T size = GlobalSize(drop);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(drop));
    if (bytes == nullptr) return paths;
    DROPFILES header{};
    if (size >= sizeof header) std::memcpy(&header, bytes, sizeof header);
    // The offset is read from the entry itself, so it counts only when it lies past the header, 20
    // bytes here, and inside the block. Otherwise the list stays empty, and the lock is still
    // released below.
    if (size >= sizeof header && header.pFiles >= sizeof header && header.pFiles < size) {
        if (header.fWide) {
            std::u16string path;
            // Both bytes of a unit must lie inside the block, so an odd last byte is ignored. The
            // units a, 0, b, 0, 0 give the paths a and b: a zero closes the pending path, and a
            // zero with none pending ends the list.
            for (SIZE_T at = header.pFiles; at + 1 < size; at += 2) {
                char16_t unit = 0;
                std::memcpy(&unit, bytes + at, 2);
                if (unit != 0) {
                    path.push_back(unit);
                } else if (path.empty()) {
                    break;
                } else {
                    paths.push_back(std::exchange(path, {}));
                }
            }
        } else {
            std::string path;
            for (SIZE_T at = header.pFiles; at < size; ++at) {
                if (bytes[at] != 0) {
                    path.push_back(static_cast<char>(bytes[at]));
                } else if (path.empty()) {
                    break;
                } else {
                    paths.push_back(NarrixLayer::FromUTF8(path).value_or(u"?"));
                    path.clear();
                }
            }
        }
    }
    GlobalUnlock(drop);
    return paths;
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
    const std::vector<std::u16string> paths = Paths(drop);
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(paths.size());
    if (index >= paths.size()) return 0;
    const std::u16string& path = paths[index];
    if (file == nullptr) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
    // One unit of size is kept for the terminator: a path of 10 units in a buffer of 4 gives 3
    // units and a zero, and returns 3.
    const std::size_t count = std::min<std::size_t>(path.size(), size - 1);
    path.copy(file, count);
    file[count] = 0;
    return static_cast<UINT>(count);
}
