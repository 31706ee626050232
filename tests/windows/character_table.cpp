// character-table: what CharUpperBuffW, CharLowerBuffW and GetStringTypeW give, written to
// standard output so that the Windows build under Wine and the Linux build over the layer can be
// compared line by line (run-character-table). In hexadecimal:
//   UNIT UPPER LOWER CTYPE1 CTYPE2 CTYPE3     each unit of the basic plane, on its own
//   pair CODE: UNITS UPPER LOWER CTYPE1 CTYPE2 CTYPE3
//                                             each character beyond it whose surrogate pair maps
//                                             or whose units are typed otherwise than alone
//   call WHAT: RESULT ...                     calls at the edges: lengths, cut pairs, null text
#include <cstdio>
#include <string>
#include <vector>

#include "win32.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr DWORD kUntouched = 0x2BAD;  // a last-error value no call sets
constexpr DWORD kKinds[] = {CT_CTYPE1, CT_CTYPE2, CT_CTYPE3};

std::string Hex(const std::vector<unsigned>& values) {
    std::string text;
    char item[16];
    for (const unsigned value : values) {
        std::snprintf(item, sizeof(item), "%s%04X", text.empty() ? "" : " ", value);
        text += item;
    }
    return text;
}

std::vector<unsigned> Units(const std::vector<WCHAR>& text) {
    return std::vector<unsigned>(text.begin(), text.end());
}

std::vector<WCHAR> Mapped(std::vector<WCHAR> text, bool upper) {
    const DWORD length = static_cast<DWORD>(text.size());
    if (upper)
        CharUpperBuffW(text.data(), length);
    else
        CharLowerBuffW(text.data(), length);
    return text;
}

std::vector<unsigned> Types(DWORD kind, const std::vector<WCHAR>& text) {
    std::vector<WORD> types(text.size(), 0xFFFF);
    GetStringTypeW(kind, text.data(), static_cast<int>(text.size()), types.data());
    return std::vector<unsigned>(types.begin(), types.end());
}

// UPPER LOWER CTYPE1 CTYPE2 CTYPE3 of a text, each field as many units as the text has.
std::string Row(const std::vector<WCHAR>& text) {
    std::vector<unsigned> fields = Units(Mapped(text, true));
    for (const unsigned unit : Units(Mapped(text, false))) fields.push_back(unit);
    for (const DWORD kind : kKinds) {
        for (const unsigned type : Types(kind, text)) fields.push_back(type);
    }
    return Hex(fields);
}

void Line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

// A case call on TEXT with LENGTH: its result, the last error, and the text afterwards.
void CaseCall(const char* what, bool upper, std::vector<WCHAR> text, DWORD length) {
    SetLastError(kUntouched);
    const DWORD result = upper ? CharUpperBuffW(text.empty() ? nullptr : text.data(), length)
                               : CharLowerBuffW(text.empty() ? nullptr : text.data(), length);
    const DWORD error = GetLastError();
    Line(std::string("call ") + what + ": " + Hex({static_cast<unsigned>(result)}) + " error " +
         Hex({static_cast<unsigned>(error)}) + " text " + Hex(Units(text)));
}

// A type call on TEXT with LENGTH: its result, the last error, and the types (4 of them, the
// ones not written as FFFF).
void TypeCall(const char* what, DWORD kind, const WCHAR* text, int length) {
    WORD types[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    SetLastError(kUntouched);
    const BOOL result = GetStringTypeW(kind, text, length, types);
    const DWORD error = GetLastError();
    Line(std::string("call ") + what + ": " + Hex({static_cast<unsigned>(result)}) + " error " +
         Hex({static_cast<unsigned>(error)}) + " types " +
         Hex({types[0], types[1], types[2], types[3]}));
}

}  // namespace

int main() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        const std::vector<WCHAR> text{static_cast<WCHAR>(unit)};
        Line(Hex({unit}) + " " + Row(text));
    }
    for (unsigned code = 0x10000; code < 0x110000; ++code) {
        const std::vector<WCHAR> pair{static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10)),
                                      static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF))};
        bool alone = Mapped(pair, true) == pair && Mapped(pair, false) == pair;
        for (const DWORD kind : kKinds) {
            const std::vector<unsigned> types = Types(kind, pair);
            alone = alone && types[0] == Types(kind, {pair[0]})[0] &&
                    types[1] == Types(kind, {pair[1]})[0];
        }
        if (!alone) Line("pair " + Hex({code}) + ": " + Hex(Units(pair)) + " " + Row(pair));
    }

    const WCHAR high = 0xD801, low = 0xDC28;  // DESERET SMALL LETTER LONG I
    CaseCall("upper null", true, {}, 3);
    CaseCall("upper length 0", true, {u'a'}, 0);
    CaseCall("lower length 0", false, {u'A'}, 0);
    CaseCall("upper pair cut by the length", true, {u'a', high, low}, 2);
    CaseCall("upper low half alone", true, {low, u'a'}, 1);
    CaseCall("upper two highs two lows", true, {high, high, low, low}, 4);
    CaseCall("upper low before high", true, {low, high}, 2);
    CaseCall("upper pair and terminator", true, {high, low, 0}, 3);
    CaseCall("lower pair between letters", false, {u'A', 0xD801, 0xDC00, u'B'}, 4);
    const WCHAR letters[] = {u'a', u'1', 0, u'x'};
    for (const DWORD kind : kKinds) {
        const std::string name = "types " + Hex({static_cast<unsigned>(kind)});
        TypeCall((name + " terminated").c_str(), kind, letters, -1);
        TypeCall((name + " length 0").c_str(), kind, letters, 0);
        TypeCall((name + " null text").c_str(), kind, nullptr, 1);
    }
    return 0;
}
