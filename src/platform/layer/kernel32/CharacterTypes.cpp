// GetStringTypeW: the types of each UTF-16 unit from the layer's tables.
#include "../machinery/Internal.h"
#include "Kernel32.h"

BOOL GetStringTypeW(DWORD info_type, LPCWCH text, int length, LPWORD types) {
    if (text == nullptr || types == nullptr ||
        static_cast<const void*>(text) == static_cast<const void*>(types)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A pointer to member picks the field once, so the loop below serves all three kinds. One call
    // gives one kind: combined values match no branch and are refused.
    uint16_t NarrixLayer::CharacterTypes::*kind = nullptr;
    if (info_type == CT_CTYPE1) {
        kind = &NarrixLayer::CharacterTypes::ctype1;
    } else if (info_type == CT_CTYPE2) {
        kind = &NarrixLayer::CharacterTypes::ctype2;
    } else if (info_type == CT_CTYPE3) {
        kind = &NarrixLayer::CharacterTypes::ctype3;
    } else {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    // For "ab" the length becomes 3, so types needs room for three entries. A length of 0 writes
    // nothing and still succeeds.
    if (length < 0) {  // NUL-terminated: the terminator gets its type too
        length = 0;
        while (text[length] != 0) ++length;
        ++length;
    }
    for (int i = 0; i < length; ++i) types[i] = NarrixLayer::TypesOf(text[i]).*kind;
    return TRUE;
}
