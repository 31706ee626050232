// Case mapping and character types of UTF-16 units, from ICU's Unicode data: CharUpperBuffW,
// CharLowerBuffW, GetStringTypeW and the folding of names Windows compares without regard to case.
// Every unit is mapped on its own, so surrogates stay as they are.
#include <unicode/uchar.h>

#include "Internal.h"
#include "Kernel32.h"
#include "User32.h"

namespace {

// A unit whose mapping lies outside the basic plane keeps its own form.
char16_t Mapped(char16_t unit, UChar32 mapped) {
    return mapped >= 0 && mapped <= 0xFFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF)
               ? static_cast<char16_t>(mapped)
               : unit;
}

char16_t UpperUnit(char16_t unit) { return Mapped(unit, u_toupper(unit)); }
char16_t LowerUnit(char16_t unit) { return Mapped(unit, u_tolower(unit)); }

WORD TypeOf(char16_t unit) {
    WORD type = 0;
    const int8_t category = u_charType(unit);
    if (u_isupper(unit)) type |= C1_UPPER;
    if (u_islower(unit)) type |= C1_LOWER;
    if (category == U_DECIMAL_DIGIT_NUMBER) type |= C1_DIGIT;
    if (u_isUWhiteSpace(unit)) type |= C1_SPACE;
    if (u_ispunct(unit) || category == U_MATH_SYMBOL || category == U_CURRENCY_SYMBOL ||
        category == U_MODIFIER_SYMBOL || category == U_OTHER_SYMBOL) {
        type |= C1_PUNCT;
    }
    if (u_iscntrl(unit)) type |= C1_CNTRL;
    if (u_isblank(unit)) type |= C1_BLANK;
    if (u_isxdigit(unit)) type |= C1_XDIGIT;
    if (u_hasBinaryProperty(unit, UCHAR_ALPHABETIC)) type |= C1_ALPHA;
    if (u_isdefined(unit)) type |= C1_DEFINED;
    return type;
}

}  // namespace

namespace NarrixLayer {

std::u16string FoldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) unit = UpperUnit(unit);
    return folded;
}

}  // namespace NarrixLayer

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
    if (text == nullptr) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = UpperUnit(text[i]);
    return length;
}

DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
    if (text == nullptr) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = LowerUnit(text[i]);
    return length;
}

BOOL GetStringTypeW(DWORD info_type, LPCWCH text, int length, LPWORD types) {
    if (text == nullptr || types == nullptr || length == 0 ||
        static_cast<const void*>(text) == static_cast<const void*>(types)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info_type != CT_CTYPE1) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    if (length < 0) {  // NUL-terminated: the terminator gets its type too
        length = 0;
        while (text[length] != 0) ++length;
        ++length;
    }
    for (int i = 0; i < length; ++i) types[i] = TypeOf(text[i]);
    return TRUE;
}
