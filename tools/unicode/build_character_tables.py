#!/usr/bin/python3
"""Builds the layer's case mapping and character type tables from the Unicode Character Database.

Usage: build_character_tables.py UCD_DIR OUTPUT.inc

UCD_DIR holds UnicodeData.txt, EastAsianWidth.txt, Scripts.txt and PropList.txt (Debian's
unicode-data puts them in /usr/share/unicode). OUTPUT.inc is a C++ fragment for
src/platform/layer/machinery/CharacterTables.cpp: every unit of the basic plane as an index into a
small set of records (upper and lower case as a difference, the CT_CTYPE1, CT_CTYPE2 and CT_CTYPE3
types), in blocks of 256 units, and the case pairs beyond the basic plane.

Windows documents what each type means but not which characters have it, nor which case mappings
it keeps. The rules below are the Unicode properties that give what the Windows build of the
program gets under Wine over the whole basic plane (tests/windows/run-character-table checks that);
where no property gives it, the units are listed by hand, each list with what it is.
"""

import re
import sys
from pathlib import Path

# CT_CTYPE1
C1_UPPER, C1_LOWER, C1_DIGIT, C1_SPACE = 0x1, 0x2, 0x4, 0x8
C1_PUNCT, C1_CNTRL, C1_BLANK, C1_XDIGIT = 0x10, 0x20, 0x40, 0x80
C1_ALPHA, C1_DEFINED = 0x100, 0x200
# CT_CTYPE2, by bidirectional class; explicit embeddings, isolates and non-spacing marks are
# other neutrals, boundary neutrals and unassigned code points not applicable.
CT_CTYPE2_OF_BIDI_CLASS = {
    "L": 1, "R": 2, "AL": 2, "EN": 3, "ES": 4, "ET": 5, "AN": 6, "CS": 7, "B": 8, "S": 9,
    "WS": 10, "ON": 11, "NSM": 11, "LRE": 11, "LRO": 11, "RLE": 11, "RLO": 11, "PDF": 11,
    "LRI": 11, "RLI": 11, "FSI": 11, "PDI": 11, "BN": 0,
}
# CT_CTYPE3
C3_NONSPACING, C3_DIACRITIC, C3_VOWELMARK, C3_SYMBOL = 0x1, 0x2, 0x4, 0x8
C3_KATAKANA, C3_HIRAGANA, C3_HALFWIDTH, C3_FULLWIDTH = 0x10, 0x20, 0x40, 0x80
C3_IDEOGRAPH, C3_KASHIDA, C3_LEXICAL = 0x100, 0x200, 0x400
C3_HIGHSURROGATE, C3_LOWSURROGATE, C3_ALPHA = 0x800, 0x1000, 0x8000

PLANE = 0x10000


def ranges(*spans):
    """A set of code points from single values and (first, last) pairs."""
    points = set()
    for span in spans:
        first, last = span if isinstance(span, tuple) else (span, span)
        points.update(range(first, last + 1))
    return frozenset(points)


# --- Measured where the documentation is silent ------------------------------------------------

# Blank characters: the tab, the spaces of Latin-1 and the ideographic space, and the byte order
# mark; no other space separator.
BLANK = ranges(0x0009, 0x0020, 0x00A0, 0x3000, 0xFEFF)
# Latin-1's soft hyphen and its micro sign and ordinal indicators are punctuation too, as are its
# symbols and other numbers; above Latin-1 only the P categories are.
LATIN1_PUNCT = ranges(0x00AA, 0x00AD, 0x00B5, 0x00BA)
# Lower case although not of category Ll: the ordinal indicators and the superscript i and n.
EXTRA_LOWER = ranges(0x00AA, 0x00BA, 0x2071, 0x207F)
# The superscript digits of Latin-1 are digits.
EXTRA_DIGIT = ranges(0x00B2, 0x00B3, 0x00B9)
# Hexadecimal digits: ASCII's and their full-width forms.
XDIGIT = ranges((0x30, 0x39), (0x41, 0x46), (0x61, 0x66), (0xFF10, 0xFF19), (0xFF21, 0xFF26),
                (0xFF41, 0xFF46))

# Non-spacing although of another category (as these were in earlier Unicode versions): the
# subjoined Limbu letters, the Hangul tone marks and the rub el hizb.
EXTRA_NONSPACING = ranges((0x1929, 0x192B), (0x302E, 0x302F), 0x06DE)
# Diacritics beyond those the rules find: ASCII's circumflex and grave, the middle dot, the o with
# stroke of Latin-1, and the Greek numeral sign.
EXTRA_DIACRITIC = ranges(0x005E, 0x0060, 0x00B7, 0x00D8, 0x00F8, 0x0374)
# Vowel marks of Thai, whose names do not say so: the sara, mai han-akat, phinthu and maitaikhu.
EXTRA_VOWELMARK = ranges((0x0E30, 0x0E3A), (0x0E40, 0x0E44), 0x0E47)
# Symbols beyond the S categories: the punctuation and spaces of Latin-1 (but the apostrophe and
# the hyphen-minus, which are lexical), its white-space controls, soft hyphen and micro sign,
# and the primes and accents among the spacing modifier letters.
EXTRA_SYMBOL = ranges((0x0009, 0x000D), 0x00AD, 0x00B5, (0x02B9, 0x02BA), (0x02C6, 0x02CF))
NOT_SYMBOL = ranges(0x0027, 0x002D)
# Half-width in the East Asian width property but not to Windows: the mathematical white and
# angle brackets.
NOT_HALFWIDTH = ranges((0x27E6, 0x27ED), (0x2985, 0x2986))
# Full-width although ambiguous or wide: the curly quotation marks, and the spacing voiced sound
# marks (whose half-width forms are FF9E and FF9F).
EXTRA_FULLWIDTH = ranges(0x2018, 0x2019, 0x201C, 0x201D, 0x309B, 0x309C)
# Punctuation counted as part of a word (Windows names kashida, hyphen, the ordinal indicators
# and the equal sign): these units.
LEXICAL = ranges(
    0x0022, 0x0024, 0x0027, 0x002D, 0x002F, 0x003D, 0x0040, 0x005C, 0x005E, 0x005F, 0x0060,
    0x007E, 0x00A8, 0x00AA, 0x00AD, 0x00AF, 0x00B4, 0x00B8, 0x00BA, (0x02B0, 0x02B8), 0x02BC,
    0x02C7, (0x02CA, 0x02CB), 0x02CF, (0x02D8, 0x02DD), (0x02E0, 0x02E3), 0x037A,
    (0x0384, 0x0385), 0x0387, (0x0559, 0x055A), 0x0640, (0x1FBD, 0x1FC1), (0x1FCD, 0x1FCF),
    (0x1FDD, 0x1FDF), (0x1FED, 0x1FEF), (0x1FFD, 0x1FFE), (0x2010, 0x2015), (0x2032, 0x2034),
    0x2038, (0x2043, 0x2044), (0x207B, 0x207C), 0x207F, (0x208B, 0x208C), 0x2212,
    (0x2215, 0x2216), 0x2500, (0x2504, 0x2505), (0x2508, 0x2509), (0x254C, 0x254D), 0x3003,
    0x301C, (0x3030, 0x3035), (0x309B, 0x309E), (0x30FD, 0x30FE), (0xFE31, 0xFE32), 0xFE58,
    0xFE63, 0xFE66, (0xFE68, 0xFE69), 0xFE6B, 0xFF04, 0xFF07, 0xFF0D, 0xFF0F, 0xFF1D, 0xFF20,
    0xFF3C, 0xFF3E, 0xFF40, 0xFF5E)
KASHIDA = ranges(0x0640)


class Database:
    """The properties of every code point that the rules use."""

    def __init__(self, folder):
        folder = Path(folder)
        self.category, self.name, self.decomposition = {}, {}, {}
        self.upper, self.lower, self.bidi = {}, {}, {}
        self._read_unicode_data(folder / "UnicodeData.txt")
        self.width = self._read_property(folder / "EastAsianWidth.txt")
        scripts = self._read_property(folder / "Scripts.txt")
        self.katakana = {c for c, s in scripts.items() if s == "Katakana"}
        self.hiragana = {c for c, s in scripts.items() if s == "Hiragana"}
        properties = self._read_property(folder / "PropList.txt", many=True)
        self.ideographic = properties.get("Ideographic", set())

    def _read_unicode_data(self, path):
        first = None
        for line in path.read_text(encoding="utf-8").splitlines():
            fields = line.split(";")
            code = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = code
                continue
            codes = range(first, code + 1) if fields[1].endswith(", Last>") else [code]
            for c in codes:
                self.category[c] = fields[2]
                self.name[c] = "" if fields[1].startswith("<") else fields[1]
                self.bidi[c] = fields[4]
                if fields[5]:
                    self.decomposition[c] = fields[5]
                if fields[12]:
                    self.upper[c] = int(fields[12], 16)
                if fields[13]:
                    self.lower[c] = int(fields[13], 16)

    @staticmethod
    def _read_property(path, many=False):
        values = {}
        for line in path.read_text(encoding="utf-8").splitlines():
            line = line.split("#")[0].strip()
            if not line:
                continue
            span, value = (part.strip() for part in line.split(";")[:2])
            first, _, last = span.partition("..")
            codes = range(int(first, 16), int(last or first, 16) + 1)
            if many:
                values.setdefault(value, set()).update(codes)
            else:
                values.update(dict.fromkeys(codes, value))
        return values

    def cat(self, code):
        return self.category.get(code, "Cn")

    def parts(self, code):
        """The decomposition's code points (of any kind, without its tag), and whether it is
        canonical."""
        fields = self.decomposition.get(code, "").split()
        canonical = not (fields and fields[0].startswith("<"))
        return [int(f, 16) for f in fields if not f.startswith("<")], canonical


def upper_of(db, code):
    """A simple mapping is kept only where the mapped character maps back: the dotless i, the long
    s, the micro sign, the title-case digraphs and the Greek symbol variants keep their forms."""
    mapped = db.upper.get(code, code)
    return mapped if db.lower.get(mapped, mapped) == code else code


def lower_of(db, code):
    """As upper_of: the dotted capital I, the Kelvin, Ohm and Angstrom signs and the capital sharp
    s keep their forms."""
    mapped = db.lower.get(code, code)
    return mapped if db.upper.get(mapped, mapped) == code else code


def ctype1(db, code):
    cat = db.cat(code)
    if cat == "Cn":
        return 0
    types = C1_DEFINED
    if cat in ("Lu", "Lt"):
        types |= C1_UPPER
    if cat in ("Ll", "Lt") or code in EXTRA_LOWER:
        types |= C1_LOWER
    if cat[0] == "L" or cat == "Nl":
        types |= C1_ALPHA
    if cat == "Nd" or code in EXTRA_DIGIT:
        types |= C1_DIGIT
    if cat in ("Cc", "Cf"):
        types |= C1_CNTRL
    if cat[0] == "Z" or 0x09 <= code <= 0x0D or code == 0x85:
        types |= C1_SPACE
    if code in BLANK:
        types |= C1_BLANK
    if cat[0] == "P" or (code < 0x100 and (cat[0] == "S" or cat == "No")) or code in LATIN1_PUNCT:
        types |= C1_PUNCT
    if code in XDIGIT:
        types |= C1_XDIGIT
    return types


def ctype2(db, code):
    return CT_CTYPE2_OF_BIDI_CLASS[db.bidi[code]] if code in db.bidi else 0


def nonspacing_mark(db, code):
    """Mn and Me, and what decomposes canonically into one of them and a second part."""
    if db.cat(code) in ("Mn", "Me"):
        return True
    parts, canonical = db.parts(code)
    return canonical and len(parts) == 2 and nonspacing_mark(db, parts[0])


def diacritic(db, code):
    """Marks named COMBINING, modifier letters and symbols named MODIFIER LETTER, and whatever
    decomposes (in any way) into two parts of which the second is a diacritic."""
    cat, name = db.cat(code), db.name.get(code, "")
    if code in EXTRA_DIACRITIC:
        return True
    if cat[0] == "M" and name.startswith("COMBINING"):
        return True
    if cat in ("Lm", "Sk") and "MODIFIER LETTER" in name:
        return True
    parts, _ = db.parts(code)
    return len(parts) == 2 and diacritic(db, parts[1])


def ctype3(db, code, narrow_forms):
    cat, name = db.cat(code), db.name.get(code, "")
    if 0xD800 <= code <= 0xDBFF:
        return C3_HIGHSURROGATE
    if 0xDC00 <= code <= 0xDFFF:
        return C3_LOWSURROGATE
    types = 0
    is_diacritic = diacritic(db, code)
    # Latin-1's accented letters count as non-spacing too.
    if (nonspacing_mark(db, code) or code in EXTRA_NONSPACING or
            (code < 0x100 and cat[0] == "L" and is_diacritic)):
        types |= C3_NONSPACING
    if is_diacritic:
        types |= C3_DIACRITIC
    if re.search(r"(^| )VOWEL", name) or code in EXTRA_VOWELMARK:
        types |= C3_VOWELMARK
    if (cat[0] == "S" or code in EXTRA_SYMBOL or
            (code < 0x100 and cat[0] in "PZ" and code not in NOT_SYMBOL)):
        types |= C3_SYMBOL
    kana = re.search(r"\bKANA\b", name) is not None
    if "KATAKANA" in name or kana or (code in db.katakana and not name.startswith("SQUARE")):
        types |= C3_KATAKANA
    if "HIRAGANA" in name or kana or code in db.hiragana:
        types |= C3_HIRAGANA
    width = db.width.get(code)
    if width in ("H", "Na") and code not in NOT_HALFWIDTH:
        types |= C3_HALFWIDTH
    # Full-width: the F width, and the letters and punctuation that have a half-width form.
    if (width == "F" or code in EXTRA_FULLWIDTH or
            (code in narrow_forms and (cat[0] == "P" or cat == "Lo"))):
        types |= C3_FULLWIDTH
    if code in db.ideographic:
        types |= C3_IDEOGRAPH
    if code in KASHIDA:
        types |= C3_KASHIDA
    if code in LEXICAL:
        types |= C3_LEXICAL
    if cat[0] == "L" or cat == "Nl":
        types |= C3_ALPHA
    return types


def basic_plane(db):
    """(upper, lower, CT_CTYPE1, CT_CTYPE2, CT_CTYPE3) of every unit of the basic plane."""
    narrow_forms = set()
    for code in range(PLANE):
        parts, _ = db.parts(code)
        if db.decomposition.get(code, "").startswith("<narrow>"):
            narrow_forms.add(parts[0])
    units = []
    for code in range(PLANE):
        if 0xD800 <= code <= 0xDFFF:
            upper = lower = code
        else:
            upper, lower = upper_of(db, code), lower_of(db, code)
            if upper >= PLANE or lower >= PLANE:
                raise SystemExit(f"U+{code:04X} maps beyond the basic plane")
        units.append((upper, lower, ctype1(db, code), ctype2(db, code),
                      ctype3(db, code, narrow_forms)))
    return units


def beyond_plane(db):
    """(code, upper, lower) of each character beyond the basic plane whose case maps."""
    pairs = []
    for code in sorted(c for c in db.category if c >= PLANE):
        upper, lower = upper_of(db, code), lower_of(db, code)
        if upper != code or lower != code:
            if upper < PLANE or lower < PLANE:
                raise SystemExit(f"U+{code:04X} maps into the basic plane")
            pairs.append((code, upper, lower))
    return pairs


def write(units, pairs, output):
    records, record_of = [], {}
    indexes = []
    for code, (upper, lower, types1, types2, types3) in enumerate(units):
        record = ((upper - code) & 0xFFFF, (lower - code) & 0xFFFF, types1, types2, types3)
        if record not in record_of:
            record_of[record] = len(records)
            records.append(record)
        indexes.append(record_of[record])
    blocks, block_of, stage1 = [], {}, []
    for high in range(256):
        block = tuple(indexes[high * 256:(high + 1) * 256])
        if block not in block_of:
            block_of[block] = len(blocks)
            blocks.append(block)
        stage1.append(block_of[block])
    if len(blocks) > 256 or len(records) > 65536:
        raise SystemExit("the tables outgrow their index types")

    lines = [
        "// Generated by tools/unicode/build_character_tables.py from the Unicode Character",
        "// Database; do not edit.",
        "",
        "// Each unit's record: upper and lower case as differences (modulo 2^16), CT_CTYPE1,",
        "// CT_CTYPE2, CT_CTYPE3.",
        f"constexpr UnitRecord kRecords[{len(records)}] = {{",
    ]
    for r in records:
        lines.append(f"    {{0x{r[0]:04X}, 0x{r[1]:04X}, 0x{r[2]:04X}, {r[3]}, 0x{r[4]:04X}}},")
    lines += ["};", "", "// The block of records of each 256 units, by the unit's high byte.",
              "constexpr uint8_t kBlockOf[256] = {"]
    lines += wrapped(stage1)
    lines += ["};", "", f"constexpr uint16_t kBlocks[{len(blocks)}][256] = {{"]
    for block in blocks:
        lines.append("    {")
        lines += wrapped(block, indent=8)
        lines.append("    },")
    lines += ["};", "", "// Characters beyond the basic plane whose case maps: code, upper, lower.",
              f"constexpr CasePair kCasePairs[{len(pairs)}] = {{"]
    for code, upper, lower in pairs:
        lines.append(f"    {{0x{code:05X}, 0x{upper:05X}, 0x{lower:05X}}},")
    lines.append("};")
    Path(output).write_text("\n".join(lines) + "\n", encoding="utf-8")


def wrapped(values, indent=4, width=100):
    lines, line = [], ""
    for value in values:
        item = f"{value},"
        if line and len(line) + 1 + len(item) > width - indent:
            lines.append(" " * indent + line)
            line = item
        else:
            line = f"{line} {item}" if line else item
    if line:
        lines.append(" " * indent + line)
    return lines


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: build_character_tables.py UCD_DIR OUTPUT.inc")
    db = Database(sys.argv[1])
    write(basic_plane(db), beyond_plane(db), sys.argv[2])


if __name__ == "__main__":
    main()
