// Upper-casing UTF-16 units, for names compared without regard to case.
#include <locale.h>
#include <wctype.h>

#include "Internal.h"

namespace {

// The C library's Unicode tables; without them only a to z are mapped.
locale_t UnicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

char16_t UpperUnit(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const locale_t locale = UnicodeLocale();
    if (locale == locale_t{}) return unit;
    const wint_t upper = towupper_l(unit, locale);
    // A unit whose upper case lies outside the basic plane keeps its own form, as in Windows.
    return upper <= 0xFFFF && !(upper >= 0xD800 && upper <= 0xDFFF) ? static_cast<char16_t>(upper)
                                                                    : unit;
}

}  // namespace

namespace NarrixLayer {

std::u16string FoldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) unit = UpperUnit(unit);
    return folded;
}

}  // namespace NarrixLayer
