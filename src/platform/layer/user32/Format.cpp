// wsprintfW.
#include <cstdarg>
#include <string>

#include "../machinery/Internal.h"
#include "User32.h"

namespace {

constexpr std::size_t kBufferLimit = 1024;  // wide characters, terminator included

// One conversion as parsed from the format. has_precision tells an explicit precision of 0, as in
// "%.0s", from none at all.
struct Spec {
    bool left = false, zero = false, alternate = false;
    std::size_t width = 0;
    bool has_precision = false;
    std::size_t precision = 0;
    char size = 0;  // 'h', 'l' or none
};

std::u16string Digits(uint64_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    // Digits come out lowest first and are put in front. The loop runs at least once, so 0 gives
    // "0" rather than nothing.
    do {
        out.insert(out.begin(), static_cast<char16_t>(digits[value % base]));
        value /= base;
    } while (value != 0);
    return out;
}

// Applies the precision, then the width. The prefix, a sign or 0x, stays apart from the digits so
// that zeros go between them: -42 under "%05d" becomes "-0042", under "%5d" it becomes "  -42".
void Pad(std::u16string& out, const Spec& spec, std::u16string prefix, std::u16string body,
         bool numeric) {
    if (numeric && spec.has_precision && body.size() < spec.precision) {
        body.insert(0, spec.precision - body.size(), u'0');
    }
    const std::size_t length = prefix.size() + body.size();
    const std::size_t fill = spec.width > length ? spec.width - length : 0;
    if (spec.left) {
        // Left alignment overrides the zero flag, and for numbers so does a precision: 5 under
        // "%08.3d" is five spaces and "005".
        out += prefix + body + std::u16string(fill, u' ');
    } else if (spec.zero && numeric && !spec.has_precision) {
        out += prefix + std::u16string(fill, u'0') + body;
    } else {
        out += std::u16string(fill, u' ') + prefix + body;
    }
}

// Conversions take their arguments from the list in order, with the type the format names, so the
// caller's arguments must match the format. An unknown letter takes none.
std::u16string Format(const char16_t* format, va_list arguments) {
    std::u16string out;
    for (const char16_t* p = format; *p != 0; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        Spec spec;
        ++p;
        // Flags may repeat and come in any order. A leading 0 is taken here, so "%08d" has the
        // zero flag and a width of 8.
        while (*p == u'-' || *p == u'0' || *p == u'#') {
            spec.left = spec.left || *p == u'-';
            spec.zero = spec.zero || *p == u'0';
            spec.alternate = spec.alternate || *p == u'#';
            ++p;
        }
        while (*p >= u'0' && *p <= u'9') spec.width = spec.width * 10 + (*p++ - u'0');
        if (*p == u'.') {
            spec.has_precision = true;
            ++p;
            while (*p >= u'0' && *p <= u'9') spec.precision = spec.precision * 10 + (*p++ - u'0');
        }
        if (*p == u'l' || *p == u'h') spec.size = static_cast<char>(*p++);
        switch (*p) {
            case 0:
                // The format ended inside a conversion. Returning here keeps the loop from
                // stepping past the terminator.
                return out;
            case u'd':
            case u'i': {
                int32_t value = va_arg(arguments, int);  // long is 32 bits on Windows
                // Keeps the low 16 bits with their sign: 65535 under "%hd" prints -1.
                if (spec.size == 'h') value = static_cast<int16_t>(value);
                // Negating as unsigned also works for the smallest value: -2147483648 gives
                // 2147483648, which an int32_t cannot hold.
                const uint32_t magnitude =
                    value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
                Pad(out, spec, value < 0 ? u"-" : u"", Digits(magnitude, 10, false), true);
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                uint32_t value = va_arg(arguments, unsigned);
                if (spec.size == 'h') value = static_cast<uint16_t>(value);
                const unsigned base = *p == u'u' ? 10 : 16;
                // A zero gets no 0x, even with the # flag.
                const bool prefixed = base == 16 && spec.alternate && value != 0;
                Pad(out, spec, prefixed ? (*p == u'X' ? u"0X" : u"0x") : u"",
                    Digits(value, base, *p == u'X'), true);
                break;
            }
            case u'p': {  // a pointer: every hex digit of its width, upper case
                const auto value = reinterpret_cast<uintptr_t>(va_arg(arguments, void*));
                std::u16string digits = Digits(value, 16, true);
                digits.insert(0, 2 * sizeof(void*) - digits.size(), u'0');
                // Not numeric to Pad: the digits are already at full width, so only spaces may be
                // added.
                Pad(out, spec, u"", digits, false);
                break;
            }
            case u'c': {
                const int value = va_arg(arguments, int);
                const char16_t c = spec.size == 'h' ? static_cast<unsigned char>(value)
                                                    : static_cast<char16_t>(value);
                Pad(out, spec, u"", std::u16string(1, c), false);
                break;
            }
            case u's': {
                std::u16string text;
                if (spec.size == 'h') {
                    const char* narrow = va_arg(arguments, const char*);
                    // Narrow strings of the layer are UTF-8.
                    text = narrow == nullptr ? u"(null)"
                                             : NarrixLayer::FromUTF8(narrow).value_or(u"?");
                } else {
                    const char16_t* wide = va_arg(arguments, const char16_t*);
                    text = wide == nullptr ? u"(null)" : wide;
                }
                // For strings the precision is a maximum, counted in UTF-16 units after
                // conversion.
                if (spec.has_precision && text.size() > spec.precision) {
                    text.resize(spec.precision);
                }
                Pad(out, spec, u"", text, false);
                break;
            }
            default:  // "%%", and any other character, stands for itself
                out.push_back(*p);
                break;
        }
    }
    return out;
}

}  // namespace

int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::u16string out = Format(format, arguments);
    va_end(arguments);
    // At most 1023 characters and the terminator are written, so a buffer of 1024 is large enough
    // for whatever the format produces. The result leaves the terminator out.
    if (out.size() >= kBufferLimit) out.resize(kBufferLimit - 1);
    out.copy(buffer, out.size());
    buffer[out.size()] = 0;
    return static_cast<int>(out.size());
}
