// What the layer's own sources share; not part of the API the program sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Types.h"

namespace NarrixLayer {

// One code point's UTF-8 bytes.
void AppendUTF8(char32_t code, std::string& out);
// UTF-16 to UTF-8 with every unpaired surrogate as U+FFFD.
std::string ToUTF8Lossy(std::u16string_view text);
// UTF-8 to UTF-16; nothing when the input is not valid UTF-8.
std::optional<std::u16string> FromUTF8(std::string_view text);
// UTF-8 to UTF-16 with each ill-formed sequence as U+FFFD.
std::u16string FromUTF8Lossy(std::string_view text);

// Each UTF-16 unit in upper case (Unicode's simple mapping; surrogates stay as they are): the
// form in which names that Windows compares without regard to case are compared.
std::u16string FoldCase(std::u16string_view text);

}  // namespace NarrixLayer
