// DragQueryFileW over the global memory of a file-drop entry. A program reads a drop path by
// path, so the drop is read whole once per contents: where its paths start is kept with the
// stamp of the memory it was read from, and each later call on the same contents reads only
// the path it asks for.
#include "FileDrops.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../kernel32/GlobalMemory.h"
#include "../machinery/Internal.h"
#include "Shell32.h"

namespace {

struct DropIndex {
    uint64_t stamp = 0;  // of the contents read; 0: none that can be used again
    bool wide = false;
    std::vector<SIZE_T> starts;  // of each path, in bytes from the start of the memory
};

std::mutex IndexLock;
DropIndex LastIndex;  // under IndexLock
std::atomic<uint64_t> Readings{0};

bool IsTerminator(const BYTE* at, SIZE_T unit) { return at[0] == 0 && (unit == 1 || at[1] == 0); }

// Where the paths start; none for memory that does not hold a file drop. A path that runs to
// the end of the memory without its terminator is left out.
DropIndex IndexDrop(const BYTE* bytes, SIZE_T size) {
    DropIndex index;
    DROPFILES header{};
    if (bytes == nullptr || size < sizeof header) return index;
    std::memcpy(&header, bytes, sizeof header);
    if (header.pFiles < sizeof header || header.pFiles >= size) return index;
    index.wide = header.fWide != 0;
    const SIZE_T unit = index.wide ? 2 : 1;
    SIZE_T start = header.pFiles;
    for (SIZE_T at = start; at + unit <= size; at += unit) {
        if (!IsTerminator(bytes + at, unit)) continue;
        if (at == start) break;  // the empty path ends the list
        index.starts.push_back(start);
        start = at + unit;
    }
    return index;
}

// The path that starts there (its terminator lies within the memory). ANSI paths are UTF-8.
std::u16string PathAt(const BYTE* bytes, SIZE_T start, bool wide) {
    if (!wide) {
        const char* path = reinterpret_cast<const char*>(bytes + start);
        return NarrixLayer::FromUTF8(path).value_or(u"?");
    }
    std::u16string path;
    for (SIZE_T at = start;; at += 2) {
        char16_t unit = 0;
        std::memcpy(&unit, bytes + at, 2);
        if (unit == 0) return path;
        path.push_back(unit);
    }
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
    std::lock_guard<std::mutex> lock(IndexLock);
    std::size_t count = 0;
    std::u16string path;
    const bool read = NarrixLayer::ReadMemory(
        drop, "DragQueryFileW", [&](const BYTE* bytes, SIZE_T bytes_size, uint64_t stamp) {
            if (stamp == 0 || stamp != LastIndex.stamp) {
                LastIndex = IndexDrop(bytes, bytes_size);
                LastIndex.stamp = stamp;
                ++Readings;
            }
            count = LastIndex.starts.size();
            if (index < count) path = PathAt(bytes, LastIndex.starts[index], LastIndex.wide);
        });
    if (!read) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(count);
    if (index >= count) return 0;
    if (file == nullptr) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    path.copy(file, copied);
    file[copied] = 0;
    return static_cast<UINT>(copied);
}

namespace NarrixLayer {

uint64_t DropReadings() { return Readings; }

}  // namespace NarrixLayer
