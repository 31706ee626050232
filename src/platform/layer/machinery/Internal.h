// What the layer's own sources share; not part of the API the program sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Types.h"

namespace NarrixLayer {

// UTF-16 to UTF-8; false at the first unpaired surrogate when strict, which otherwise becomes
// U+FFFD.
bool EncodeUTF8(std::u16string_view in, bool strict, std::string& out);
// UTF-8 to UTF-16; false at the first ill-formed sequence when strict, each maximal one of which
// otherwise becomes one U+FFFD.
bool DecodeUTF8(std::string_view in, bool strict, std::u16string& out);
// One code point's UTF-8 bytes.
void AppendUTF8(char32_t code, std::string& out);
// UTF-16 to UTF-8 with every unpaired surrogate as U+FFFD.
std::string ToUTF8Lossy(std::u16string_view text);
// UTF-8 to UTF-16; nothing when the input is not valid UTF-8.
std::optional<std::u16string> FromUTF8(std::string_view text);
// UTF-8 to UTF-16 with each ill-formed sequence as U+FFFD.
std::u16string FromUTF8Lossy(std::string_view text);

// A unit's simple case mappings where they map back to it (CharUpperBuffW, CharLowerBuffW), and a
// surrogate pair mapped in place as the one character it stands for.
char16_t UpperUnit(char16_t unit);
char16_t LowerUnit(char16_t unit);
void MapPair(char16_t* pair, bool upper);
// A unit's types of the three kinds (GetStringTypeW).
struct CharacterTypes {
    uint16_t ctype1;
    uint16_t ctype2;
    uint16_t ctype3;
};
CharacterTypes TypesOf(char16_t unit);

// Each UTF-16 unit in upper case (Unicode's simple mapping; surrogates stay as they are): the
// form in which names that Windows compares without regard to case are compared.
std::u16string FoldCase(std::u16string_view text);

}  // namespace NarrixLayer
