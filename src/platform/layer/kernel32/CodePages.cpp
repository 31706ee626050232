// WideCharToMultiByte and MultiByteToWideChar, for the one code page the layer has: CP_UTF8.
#include <cstring>
#include <string>

#include "../machinery/Internal.h"
#include "Kernel32.h"

namespace {

using NarrixLayer::DecodeUTF8;
using NarrixLayer::EncodeUTF8;

// Leaves the terminator out of the count; the caller adds one where it is to be converted as well.
template <typename Unit>
std::size_t TerminatedLength(const Unit* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

// The result is built in a string of its own and copied only after every check has passed, so a
// failed call leaves the caller's buffer as it was.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_length, LPSTR bytes,
                        int byte_size, LPCCH default_char, LPBOOL used_default_char) {
    if (code_page != CP_UTF8) return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    // The UTF-8 code page has no default character.
    if (default_char != nullptr || used_default_char != nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (wide == nullptr || wide_length == 0 || wide_length < -1 || byte_size < 0 ||
        (byte_size > 0 && bytes == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // With -1 the terminator is converted and counted: "é" gives the three bytes C3 A9 00. With an
    // explicit length no terminator is added, so "é" with length 1 gives two bytes.
    const std::size_t length =
        wide_length == -1 ? TerminatedLength(wide) + 1 : static_cast<std::size_t>(wide_length);
    std::string out;
    if (!EncodeUTF8(std::u16string_view(wide, length), (flags & WC_ERR_INVALID_CHARS) != 0, out)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    // The size is returned as an int, so a longer result is refused even when only its size is
    // asked for.
    if (out.size() > static_cast<std::size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    // A size of 0 asks how much room is needed. After the answer 3, a call with a buffer of two
    // bytes fails instead of storing a part.
    if (byte_size == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<std::size_t>(byte_size)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(bytes, out.data(), out.size());
    return static_cast<int>(out.size());
}

// Follows the same steps as WideCharToMultiByte, but wide_size and the result count UTF-16 units,
// not bytes or characters: a four-byte UTF-8 sequence becomes a surrogate pair and counts as 2.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH bytes, int byte_length, LPWSTR wide,
                        int wide_size) {
    if (code_page != CP_UTF8) return Fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    if (bytes == nullptr || byte_length == 0 || byte_length < -1 || wide_size < 0 ||
        (wide_size > 0 && wide == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::size_t length =
        byte_length == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byte_length);
    std::u16string out;
    if (!DecodeUTF8(std::string_view(bytes, length), (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    if (out.size() > static_cast<std::size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    if (wide_size == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<std::size_t>(wide_size)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The buffer check above was in units, while memcpy takes bytes, hence the factor.
    std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}
