// The test side's view of the clipboard, and the clipboard changes of other programs.
#include <algorithm>

#include "../layer/kernel32/GlobalMemory.h"
#include "../layer/shell32/FileDrops.h"
#include "../layer/user32/ClipboardSystem.h"
#include "TestSide.h"

namespace NarrixTest {

// Lets a test read the layer's clipboard and change it as another program would. The state queries
// each ask for the current state anew, so two calls in a row may see different clipboards. The
// text functions convert between UTF-16 units and the low-byte-first pairs of CF_UNICODETEXT, and
// PutClipboardText goes through PutClipboardData, which installs the test hooks first.
std::vector<UINT> ClipboardFormats() { return NarrixLayer::CurrentClipboard().formats; }

DWORD ClipboardSequence() { return NarrixLayer::CurrentClipboard().sequence; }

HWND ClipboardOwner() { return NarrixLayer::CurrentClipboard().owner; }

bool ClipboardIsOpen() { return NarrixLayer::CurrentClipboard().open; }

bool ClipboardListens(HWND window) {
    // Kept in one local so that begin and end belong to the same vector.
    const std::vector<HWND> listeners = NarrixLayer::CurrentClipboard().listeners;
    return std::find(listeners.begin(), listeners.end(), window) != listeners.end();
}

std::optional<std::vector<uint8_t>> ClipboardBytes(UINT format) {
    return NarrixLayer::ClipboardBytes(format);
}

std::optional<std::u16string> ClipboardText() {
    const std::optional<std::vector<uint8_t>> bytes = NarrixLayer::ClipboardBytes(CF_UNICODETEXT);
    if (!bytes) return std::nullopt;
    std::u16string text;
    // Stops at the first zero unit and ignores an odd last byte: 41 00 42 00 00 00 gives "AB".
    // Missing data gives nullopt, not an empty string.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
        const char16_t unit = static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

bool PutClipboardData(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& formats,
                      HWND owner) {
    NarrixTestSide::InstallHooks();
    return NarrixLayer::PutOnClipboard(formats, owner);
}

bool PutClipboardText(const std::u16string& text, HWND owner) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    // The terminating zero unit, so "A" is stored as 41 00 00 00.
    bytes.insert(bytes.end(), {0, 0});
    return PutClipboardData({{CF_UNICODETEXT, bytes}}, owner);
}

void ResetClipboard() { NarrixLayer::ResetClipboard(); }

std::size_t GlobalMemoryRecords() { return NarrixLayer::HeapRecords(); }

uint64_t DropReadings() { return NarrixLayer::DropReadings(); }

}  // namespace NarrixTest
