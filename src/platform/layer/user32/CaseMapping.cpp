// CharUpperBuffW and CharLowerBuffW: each unit, or each surrogate pair as the one character it
// stands for, mapped in place by the layer's tables.
#include "../kernel32/Kernel32.h"
#include "../machinery/Internal.h"
#include "User32.h"

namespace {

using namespace NarrixLayer;

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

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

DWORD CharUpperBuffW(LPWSTR text, DWORD length) { return MapText(text, length, true); }

DWORD CharLowerBuffW(LPWSTR text, DWORD length) { return MapText(text, length, false); }
