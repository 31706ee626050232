// Writes the symbols the text conversion can emit, the list voice builders map, as a JSON array
// of strings (every character escaped) to the file named by the only argument.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "TavixArpabet.h"

namespace {

// A UTF-8 symbol as JSON escapes of its UTF-16 units.
std::string Escaped(const std::string& symbol) {
    std::string out;
    for (std::size_t at = 0; at < symbol.size();) {
        const unsigned char lead = static_cast<unsigned char>(symbol[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(symbol[at + k]) & 0x3F);
        }
        at += length;
        char unit[16];
        if (code >= 0x10000) {
            std::snprintf(unit, sizeof unit, "\\u%04x", 0xD800 + ((code - 0x10000) >> 10));
            out += unit;
            code = 0xDC00 + ((code - 0x10000) & 0x3FF);
        }
        std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(code));
        out += unit;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: emitted_symbols OUTPUT.json\n";
        return 2;
    }
    std::string json = "[";
    for (const std::string& symbol : TavixEmittedSymbols()) {
        json += (json.size() > 1 ? ", \"" : "\"") + Escaped(symbol) + "\"";
    }
    json += "]\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        std::cerr << "emitted_symbols: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
