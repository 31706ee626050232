// Case mapping and character types of UTF-16 text as Windows gives them: CharUpperBuffW,
// CharLowerBuffW, GetStringTypeW and the folding of names Windows compares without regard to case.
// The tables come from the Unicode Character Database, built by
// tools/unicode/build_character_tables.py (which says where Windows departs from Unicode).
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "../kernel32/Kernel32.h"
#include "../user32/User32.h"
#include "Internal.h"

namespace {

struct UnitRecord {
    uint16_t upper;  // upper case minus the unit, modulo 2^16
    uint16_t lower;
    uint16_t ctype1;
    uint16_t ctype2;
    uint16_t ctype3;
};

struct CasePair {
    char32_t code;
    char32_t upper;
    char32_t lower;
};

#include "CharacterTables.inc"

const UnitRecord& RecordOf(char16_t unit) {
    return kRecords[kBlocks[kBlockOf[unit >> 8]][unit & 0xFF]];
}

char16_t UpperUnit(char16_t unit) { return static_cast<char16_t>(unit + RecordOf(unit).upper); }
char16_t LowerUnit(char16_t unit) { return static_cast<char16_t>(unit + RecordOf(unit).lower); }

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A surrogate pair mapped as the one character it stands for.
void MapPair(char16_t* pair, bool upper) {
    const char32_t code = 0x10000 + ((static_cast<char32_t>(pair[0]) - 0xD800) << 10) +
                          (static_cast<char32_t>(pair[1]) - 0xDC00);
    const CasePair* found = std::lower_bound(
        std::begin(kCasePairs), std::end(kCasePairs), code,
        [](const CasePair& entry, char32_t wanted) { return entry.code < wanted; });
    if (found == std::end(kCasePairs) || found->code != code) return;
    const char32_t mapped = (upper ? found->upper : found->lower) - 0x10000;
    pair[0] = static_cast<char16_t>(0xD800 + (mapped >> 10));
    pair[1] = static_cast<char16_t>(0xDC00 + (mapped & 0x3FF));
}

DWORD MapText(LPWSTR text, DWORD length, bool upper) {
    if (text == nullptr) return 0;
    if (length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (DWORD i = 0; i < length; ++i) {
        if (IsHigh(text[i]) && i + 1 < length && IsLow(text[i + 1])) {
            MapPair(&text[i], upper);
            ++i;
        } else {
            text[i] = upper ? UpperUnit(text[i]) : LowerUnit(text[i]);
        }
    }
    return length;
}

}  // namespace

namespace NarrixLayer {

std::u16string FoldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) unit = UpperUnit(unit);
    return folded;
}

}  // namespace NarrixLayer

DWORD CharUpperBuffW(LPWSTR text, DWORD length) { return MapText(text, length, true); }

DWORD CharLowerBuffW(LPWSTR text, DWORD length) { return MapText(text, length, false); }

BOOL GetStringTypeW(DWORD info_type, LPCWCH text, int length, LPWORD types) {
    if (text == nullptr || types == nullptr ||
        static_cast<const void*>(text) == static_cast<const void*>(types)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint16_t UnitRecord::*kind = nullptr;
    if (info_type == CT_CTYPE1) {
        kind = &UnitRecord::ctype1;
    } else if (info_type == CT_CTYPE2) {
        kind = &UnitRecord::ctype2;
    } else if (info_type == CT_CTYPE3) {
        kind = &UnitRecord::ctype3;
    } else {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    if (length < 0) {  // NUL-terminated: the terminator gets its type too
        length = 0;
        while (text[length] != 0) ++length;
        ++length;
    }
    for (int i = 0; i < length; ++i) types[i] = RecordOf(text[i]).*kind;
    return TRUE;
}
