// The hive's keys and values, and its text file (format in RegistryFile.h).
#include "RegistryFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "../advapi32/Advapi32.h"
#include "Internal.h"

namespace NarrixLayer {

HiveKey* HiveKey::FindSubkey(std::u16string_view folded_name) {
    for (const std::unique_ptr<HiveKey>& subkey : subkeys) {
        if (subkey->folded == folded_name) return subkey.get();
    }
    return nullptr;
}

HiveValue* HiveKey::FindValue(std::u16string_view folded_name) {
    for (HiveValue& value : values) {
        if (value.folded == folded_name) return &value;
    }
    return nullptr;
}

std::size_t HiveKey::Depth() const {
    std::size_t depth = 0;
    for (const HiveKey* key = parent; key != nullptr; key = key->parent) ++depth;
    return depth;
}

HiveKey& HiveKey::AddSubkey(std::u16string_view subkey_name, bool subkey_volatile) {
    auto subkey = std::make_unique<HiveKey>();
    subkey->name = subkey_name;
    subkey->folded = FoldCase(subkey_name);
    subkey->parent = this;
    subkey->is_volatile = subkey_volatile;
    subkeys.push_back(std::move(subkey));
    return *subkeys.back();
}

}  // namespace NarrixLayer

namespace {

using NarrixLayer::HiveKey;
using NarrixLayer::HiveValue;

constexpr std::string_view kFirstLine = "narrix-registry 1";
constexpr std::string_view kExplanation =
    "# HKEY_CURRENT_USER of the Narrix layer. [\"key\\\\path\"] starts a key; its values follow "
    "as\n"
    "# \"name\" = TYPE data, the data being 0x<hex> (a 4- or 8-byte number), \"text\" (a "
    "string\n"
    "# with its terminating NUL) or hex:<bytes>.\n";

struct TypeName {
    DWORD type;
    std::string_view name;
};
constexpr TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

constexpr char kHexDigits[] = "0123456789abcdef";

// ---------------------------------------------------------------------------------------------
// Writing

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendQuoted(std::u16string_view text, std::string& out) {
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
            case u'\\':
                out += "\\\\";
                continue;
            case u'"':
                out += "\\\"";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            case 0:
                out += "\\0";
                continue;
            default:
                break;
        }
        if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
            NarrixLayer::AppendUTF8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                        (static_cast<char32_t>(text[i + 1]) - 0xDC00),
                                    out);
            ++i;
        } else if (unit < 0x20 || unit == 0x7F || IsHigh(unit) || IsLow(unit)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
            out += escape;
        } else {
            NarrixLayer::AppendUTF8(unit, out);
        }
    }
    out.push_back('"');
}

void AppendType(DWORD type, std::string& out) {
    for (const TypeName& known : kTypeNames) {
        if (known.type == type) {
            out += known.name;
            return;
        }
    }
    out += std::to_string(type);
}

uint64_t LittleEndian(const std::vector<BYTE>& data) {
    uint64_t number = 0;
    for (std::size_t i = data.size(); i-- > 0;) number = (number << 8) | data[i];
    return number;
}

bool IsTerminatedText(const HiveValue& value) {
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ && value.type != REG_MULTI_SZ) {
        return false;
    }
    const std::size_t size = value.data.size();
    return size >= 2 && size % 2 == 0 && value.data[size - 2] == 0 && value.data[size - 1] == 0;
}

void AppendData(const HiveValue& value, std::string& out) {
    const std::size_t size = value.data.size();
    if ((value.type == REG_DWORD && size == 4) || (value.type == REG_QWORD && size == 8)) {
        char number[24];
        std::snprintf(number, sizeof number, "0x%0*llX", static_cast<int>(size * 2),
                      static_cast<unsigned long long>(LittleEndian(value.data)));
        out += number;
    } else if (IsTerminatedText(value)) {
        std::u16string units(size / 2 - 1, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
        }
        AppendQuoted(units, out);
    } else {
        out += "hex:";
        for (const BYTE byte : value.data) {
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0xF]);
        }
    }
}

void AppendKey(const HiveKey& key, const std::u16string& path, std::string& out) {
    if (key.is_volatile) return;
    if (key.parent != nullptr || !key.values.empty()) {
        out.push_back('[');
        AppendQuoted(path, out);
        out += "]\n";
    }
    for (const HiveValue& value : key.values) {
        AppendQuoted(value.name, out);
        out += " = ";
        AppendType(value.type, out);
        out.push_back(' ');
        AppendData(value, out);
        out.push_back('\n');
    }
    for (const std::unique_ptr<HiveKey>& subkey : key.subkeys) {
        AppendKey(*subkey, path.empty() ? subkey->name : path + u'\\' + subkey->name, out);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

// A name within a key, as the reader finds keys and values by name: in one step each, however
// many a key holds.
struct NameInKey {
    const HiveKey* key;
    std::u16string folded;
    bool operator==(const NameInKey&) const = default;
};
struct NameInKeyHash {
    std::size_t operator()(const NameInKey& name) const {
        return std::hash<std::u16string>()(name.folded) * 31 + std::hash<const void*>()(name.key);
    }
};
struct ReadIndex {
    std::unordered_map<NameInKey, HiveKey*, NameInKeyHash> subkeys;
    std::unordered_set<NameInKey, NameInKeyHash> values;
};

class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    void SkipSpaces() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    }
    bool AtEnd() {
        SkipSpaces();
        return pos_ == line_.size();
    }
    bool Take(char c) {
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool TakePrefix(std::string_view prefix) {
        if (line_.substr(pos_).starts_with(prefix)) {
            pos_ += prefix.size();
            return true;
        }
        return false;
    }
    char Peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
    // The run of characters up to the next space.
    std::string_view Word() {
        const std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t') ++pos_;
        return line_.substr(start, pos_ - start);
    }

    // A quoted text at the current position, unescaped; false with the reason.
    bool Quoted(std::u16string& text, std::string& error) {
        if (!Take('"')) {
            error = "a quoted text was expected";
            return false;
        }
        const std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != '"') pos_ += line_[pos_] == '\\' ? 2 : 1;
        if (pos_ >= line_.size()) {
            error = "a quoted text is not closed";
            return false;
        }
        const std::optional<std::u16string> raw =
            NarrixLayer::FromUTF8(line_.substr(start, pos_ - start));
        ++pos_;
        if (!raw) {
            error = "a quoted text is not UTF-8";
            return false;
        }
        return Unescape(*raw, text, error);
    }

private:
    static int HexValue(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    static bool Unescape(const std::u16string& raw, std::u16string& text, std::string& error) {
        text.clear();
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\') {
                text.push_back(raw[i]);
                continue;
            }
            const char16_t escape = ++i < raw.size() ? raw[i] : u'\0';
            switch (escape) {
                case u'\\':
                    text.push_back(u'\\');
                    break;
                case u'"':
                    text.push_back(u'"');
                    break;
                case u'n':
                    text.push_back(u'\n');
                    break;
                case u'r':
                    text.push_back(u'\r');
                    break;
                case u't':
                    text.push_back(u'\t');
                    break;
                case u'0':
                    text.push_back(u'\0');
                    break;
                case u'u': {
                    unsigned unit = 0;
                    for (int digit = 0; digit < 4; ++digit) {
                        const int value = ++i < raw.size() ? HexValue(raw[i]) : -1;
                        if (value < 0) {
                            error = "\\u needs four hex digits";
                            return false;
                        }
                        unit = unit * 16 + static_cast<unsigned>(value);
                    }
                    text.push_back(static_cast<char16_t>(unit));
                    break;
                }
                default:
                    error = "unknown escape in a quoted text";
                    return false;
            }
        }
        return true;
    }

    std::string_view line_;
    std::size_t pos_ = 0;
};

bool ParseType(std::string_view word, DWORD& type) {
    for (const TypeName& known : kTypeNames) {
        if (known.name == word) {
            type = known.type;
            return true;
        }
    }
    if (word.empty() || word[0] < '0' || word[0] > '9') return false;
    uint64_t number = 0;
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (status != std::errc() || end != word.data() + word.size() || number > 0xFFFFFFFFu) {
        return false;
    }
    type = static_cast<DWORD>(number);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexBytes(std::string_view digits, std::vector<BYTE>& data) {
    if (digits.size() % 2 != 0) return false;
    data.clear();
    data.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        data.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

bool ParseData(LineReader& reader, std::vector<BYTE>& data, std::string& error) {
    if (reader.Peek() == '"') {
        std::u16string text;
        if (!reader.Quoted(text, error)) return false;
        data.clear();
        for (const char16_t unit : text) {
            data.push_back(static_cast<BYTE>(unit & 0xFF));
            data.push_back(static_cast<BYTE>(unit >> 8));
        }
        data.push_back(0);
        data.push_back(0);
        return true;
    }
    if (reader.TakePrefix("hex:")) {
        if (ParseHexBytes(reader.Word(), data)) return true;
        error = "hex: needs pairs of hex digits";
        return false;
    }
    if (reader.TakePrefix("0x")) {
        const std::string_view digits = reader.Word();
        std::vector<BYTE> big_endian;
        if ((digits.size() == 8 || digits.size() == 16) && ParseHexBytes(digits, big_endian)) {
            data.assign(big_endian.rbegin(), big_endian.rend());
            return true;
        }
        error = "0x needs 8 or 16 hex digits";
        return false;
    }
    error = "the data must be 0x<hex>, \"text\" or hex:<bytes>";
    return false;
}

bool ParseKeyLine(LineReader& reader, HiveKey& root, ReadIndex& index, HiveKey*& current,
                  std::string& error) {
    std::u16string path;
    if (!reader.Quoted(path, error)) return false;
    if (!reader.Take(']') || !reader.AtEnd()) {
        error = "a key line must end with ]";
        return false;
    }
    current = &root;
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view name = std::u16string_view(path).substr(start, end - start);
        if (name.empty() || name.size() > NarrixLayer::kMaxKeyNameLength) {
            error = "a key name is empty or longer than 255 units";
            return false;
        }
        HiveKey*& subkey = index.subkeys[{current, NarrixLayer::FoldCase(name)}];
        if (subkey == nullptr) {
            if (current->Depth() + 1 > NarrixLayer::kMaxKeyDepth) {
                error = "the key path is deeper than 512 levels";
                return false;
            }
            subkey = &current->AddSubkey(name, false);
        }
        current = subkey;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

bool ParseValueLine(LineReader& reader, ReadIndex& index, HiveKey* current, std::string& error) {
    if (current == nullptr) {
        error = "a value comes before any key";
        return false;
    }
    HiveValue value;
    if (!reader.Quoted(value.name, error)) return false;
    if (value.name.size() > NarrixLayer::kMaxValueNameLength) {
        error = "a value name is longer than 16383 units";
        return false;
    }
    value.folded = NarrixLayer::FoldCase(value.name);
    if (!index.values.insert({current, value.folded}).second) {
        error = "a value is given twice";
        return false;
    }
    reader.SkipSpaces();
    if (!reader.Take('=')) {
        error = "= must follow the value name";
        return false;
    }
    reader.SkipSpaces();
    if (!ParseType(reader.Word(), value.type)) {
        error = "unknown value type";
        return false;
    }
    reader.SkipSpaces();
    if (!ParseData(reader, value.data, error)) return false;
    if (!reader.AtEnd()) {
        error = "unexpected text after the data";
        return false;
    }
    current->values.push_back(std::move(value));
    return true;
}

}  // namespace

namespace NarrixLayer {

std::string FormatHive(const HiveKey& root) {
    std::string out;
    out += kFirstLine;
    out.push_back('\n');
    out += kExplanation;
    AppendKey(root, u"", out);
    return out;
}

void MergeHive(const HiveKey& from, HiveKey& root) {
    if (root.is_volatile) return;
    // By folded name, so that a key of many values merges in one pass.
    std::unordered_map<std::u16string, std::size_t> values;
    for (std::size_t k = 0; k < root.values.size(); ++k) values.emplace(root.values[k].folded, k);
    for (const HiveValue& value : from.values) {
        const auto found = values.find(value.folded);
        if (found == values.end()) {
            root.values.push_back(value);
            continue;
        }
        HiveValue& mine = root.values[found->second];
        mine.type = value.type;
        mine.data = value.data;
    }
    std::unordered_map<std::u16string, HiveKey*> subkeys;
    for (const std::unique_ptr<HiveKey>& subkey : root.subkeys) {
        subkeys.emplace(subkey->folded, subkey.get());
    }
    for (const std::unique_ptr<HiveKey>& subkey : from.subkeys) {
        const auto found = subkeys.find(subkey->folded);
        HiveKey& mine =
            found != subkeys.end() ? *found->second : root.AddSubkey(subkey->name, false);
        MergeHive(*subkey, mine);
    }
}

bool ParseHive(std::string_view text, HiveKey& root, std::string& error) {
    HiveKey* current = nullptr;
    ReadIndex index;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string reason;
        if (number == 1) {
            if (line == kFirstLine) continue;
            reason = "the first line is not \"narrix-registry 1\"";
        } else {
            LineReader reader(line);
            if (reader.AtEnd() || reader.Peek() == '#') continue;
            if (reader.Take('[')) {
                if (ParseKeyLine(reader, root, index, current, reason)) continue;
            } else if (reader.Peek() == '"') {
                if (ParseValueLine(reader, index, current, reason)) continue;
            } else {
                reason = "a line must be a [key], a \"value\" or a # comment";
            }
        }
        error = "line " + std::to_string(number) + ": " + reason;
        return false;
    }
    if (number == 0) {
        error = "line 1: the first line is not \"narrix-registry 1\"";
        return false;
    }
    return true;
}

}  // namespace NarrixLayer
