// The case mapping and the character types of each UTF-16 unit as Windows gives them, behind
// CharUpperBuffW, CharLowerBuffW and GetStringTypeW, and the folding of names Windows compares
// without regard to case. The tables come from the Unicode Character Database, built by
// tools/unicode/build_character_tables.py (which says where Windows departs from Unicode).
#include <algorithm>
#include <cstdint>
#include <iterator>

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

}  // namespace

namespace NarrixLayer {

char16_t UpperUnit(char16_t unit) { return static_cast<char16_t>(unit + RecordOf(unit).upper); }
char16_t LowerUnit(char16_t unit) { return static_cast<char16_t>(unit + RecordOf(unit).lower); }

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

CharacterTypes TypesOf(char16_t unit) {
    const UnitRecord& record = RecordOf(unit);
    return {record.ctype1, record.ctype2, record.ctype3};
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) unit = UpperUnit(unit);
    return folded;
}

}  // namespace NarrixLayer
