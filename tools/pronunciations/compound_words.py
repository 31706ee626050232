#!/usr/bin/python3
"""Adds to the program's own dictionary the compounds of words the dictionaries already hold.

    compound_words.py --dict OWN.dict --general cmudict.dict --parts FILE...
                      [--lists FILE...] [--met-lists FILE...] [--texts PATH...]
                      [--min-count N] [--show N]

A candidate is a word of letters that neither dictionary holds: every word of the word lists
--lists, every word of the texts --texts found there at least N times (default 2; a folder
stands for its .py, .txt, .rst and .md files; in texts only words standing alone count, not
the pieces of identifiers such as getName), and every word of the word lists --met-lists that
the texts hold at least once. It becomes an entry when it is made of two words
of the word lists --parts (common words with their inflections) that the dictionaries hold,
each of at least three letters, or of such a word and the ending -er or -ers (initialize,
initializer). The compound is said as its parts, the second part's primary stress made
secondary (datetime: DATE time); after "non" the second part keeps its stress and "non" is
secondary. Splits are refused where the two letters at the join would be read as one sound
(pant|heist), and where the second part is a word that is also a suffix said otherwise
(algorithmic|ally). Of several splits, the one of the most common parts wins. Inflections are
words of the lists and texts like any other (datetimes: date and times).

The entries replace those below the marker line COMPOUNDS, which goes at the end of OWN.dict;
everything above it is kept. tools/pronunciations/missing_words.py rewrites what follows its
own marker, this section with it, so this tool runs after it. --show prints that many of the
new entries, chosen at random, to look them over.
"""
import argparse
import collections
import os
import random
import re
import sys

COMPOUNDS = (";;; Compounds of words the dictionaries hold, made by "
             "tools/pronunciations/compound_words.py:")
LIST_WORD = re.compile(r"[a-z]+")
TEXT_WORD = re.compile(r"(?<![A-Za-z0-9_'])[a-z]+(?![A-Za-z0-9'])")
TEXT_FILES = (".py", ".txt", ".rst", ".md")
MIN_PART = 3
# Two letters that read as one sound: a split between them changes how the word is said.
ONE_SOUND = {"th", "sh", "ch", "ph", "gh", "wh", "ck", "ng", "qu"}
# Words that are also suffixes said otherwise (-ally, -able, -ion ...): never a second part.
SUFFIX_WORDS = {
    "ably", "able", "ables", "ally", "age", "ages", "ant", "ants", "ary", "ate", "ated", "ates",
    "ent", "ents", "ery", "est", "ion", "ions", "ism", "isms", "ive", "ives", "ize", "ized",
    "izes", "let", "lets", "ling", "lings", "ment", "ments", "ory", "ous", "ure", "ward",
    "wards", "ice", "ices", "ale", "ales", "ore", "ores", "ones", "one", "ire", "ires",
}
# First parts after which the second part keeps the main stress.
UNSTRESSED_FIRST = {"non"}
ENDINGS = [("er", ["ER0"]), ("ers", ["ER0", "Z"])]


def read_entries(path, stop=None):
    """headword -> symbols (the first line of each headword) and the file's text before the
    line starting with `stop`."""
    with open(path, encoding="utf-8", errors="replace") as text:
        content = text.read()
    kept = content
    if stop is not None and stop in content:
        kept = content[:content.index(stop)]
    entries = {}
    for line in kept.splitlines():
        fields = line.split()
        if len(fields) >= 2 and not fields[0].startswith(("#", ";;;")):
            entries.setdefault(fields[0].upper().split("(")[0], fields[1:])
    return entries, kept


def list_levels(paths):
    """word -> the position of the first list that holds it (lists in order of commonness)."""
    levels = {}
    for level, path in enumerate(paths):
        with open(path, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                word = line.strip()
                if LIST_WORD.fullmatch(word):
                    levels.setdefault(word, level)
    return levels


def text_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    if name.endswith(TEXT_FILES):
                        yield os.path.join(folder, name)
        else:
            yield path


def text_words(paths):
    counts = collections.Counter()
    for path in text_files(paths):
        try:
            with open(path, encoding="utf-8", errors="replace") as text:
                counts.update(TEXT_WORD.findall(text.read()))
        except OSError:
            continue
    return counts


def demoted(symbols):
    return [s[:-1] + "2" if s.endswith("1") else s for s in symbols]


def with_primary(symbols):
    """The symbols with a primary stress: the first secondary, or the first vowel, made one."""
    if any(s.endswith("1") for s in symbols):
        return list(symbols)
    vowels = [k for k, s in enumerate(symbols) if s[-1] in "012"]
    stressed = [k for k in vowels if symbols[k].endswith("2")] or vowels
    result = list(symbols)
    if stressed:
        result[stressed[0]] = result[stressed[0]][:-1] + "1"
    return result


def joined(first, second, symbols_of):
    """The compound of two parts said one after the other."""
    if first in UNSTRESSED_FIRST:
        return demoted(symbols_of[first.upper()]) + with_primary(symbols_of[second.upper()])
    return with_primary(symbols_of[first.upper()]) + demoted(symbols_of[second.upper()])


def best_split(word, parts):
    """(first, second) of the most common parts that make the word, or None; `parts` maps
    each usable part to its level."""
    splits = []
    for k in range(MIN_PART, len(word) - MIN_PART + 1):
        first, second = word[:k], word[k:]
        if first not in parts or second not in parts or second in SUFFIX_WORDS:
            continue
        if (first[-1] + second[0]) in ONE_SOUND:
            continue
        splits.append((max(parts[first], parts[second]), parts[first] + parts[second], -k,
                       first, second))
    return min(splits)[3:] if splits else None


def derived(word, parts, symbols_of):
    """The symbols of a part with the ending -er or -ers (initialize: initializer), or None."""
    for ending, symbols in ENDINGS:
        if not word.endswith(ending):
            continue
        stem = word[:-len(ending)]
        for base in (stem + "e", stem):
            if len(base) >= MIN_PART and base in parts:
                return with_primary(symbols_of[base.upper()]) + symbols
    return None


def compounds(candidates, parts, symbols_of, known):
    entries = {}
    for word in sorted(candidates):
        if word.upper() in known or word.upper() in entries:
            continue
        split = best_split(word, parts)
        if split:
            entries[word.upper()] = joined(*split, symbols_of)
            continue
        symbols = derived(word, parts, symbols_of)
        if symbols:
            entries[word.upper()] = symbols
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dict", required=True, help="the program's own dictionary")
    parser.add_argument("--general", required=True, help="the general dictionary")
    parser.add_argument("--parts", nargs="+", required=True,
                        help="word lists of the words compounds are made of, most common first")
    parser.add_argument("--lists", nargs="*", default=[], help="word lists taken whole")
    parser.add_argument("--met-lists", nargs="*", default=[],
                        help="word lists whose words are taken when a text holds them")
    parser.add_argument("--texts", nargs="*", default=[], help="texts, or folders of them")
    parser.add_argument("--min-count", type=int, default=2)
    parser.add_argument("--show", type=int, default=0)
    arguments = parser.parse_args()

    own, kept = read_entries(arguments.dict, stop=COMPOUNDS)
    general, _ = read_entries(arguments.general)
    symbols_of = dict(general)
    symbols_of.update(own)
    known = set(symbols_of)
    parts = {w: level for w, level in list_levels(arguments.parts).items()
             if len(w) >= MIN_PART and w.upper() in symbols_of}

    candidates = set()
    for path in arguments.lists:
        with open(path, encoding="utf-8", errors="replace") as lines:
            candidates.update(w for w in (line.strip() for line in lines) if LIST_WORD.fullmatch(w))
    counts = text_words(arguments.texts)
    candidates.update(w for w, n in counts.items() if n >= arguments.min_count)
    for path in arguments.met_lists:
        with open(path, encoding="utf-8", errors="replace") as lines:
            candidates.update(w for w in (line.strip() for line in lines) if w in counts)
    candidates = {w for w in candidates if len(w) >= 2 * MIN_PART and w.upper() not in known}

    entries = compounds(candidates, parts, symbols_of, known)
    lines = [f"{COMPOUNDS}\n",
             ";;; words of word lists and texts of Debian's packages that neither dictionary holds,\n",
             ";;; said as the two words they are made of.\n"]
    lines += [f"{key}  {' '.join(symbols)}\n" for key, symbols in sorted(entries.items())]
    text = kept if kept.endswith("\n") else kept + "\n"
    with open(arguments.dict + ".part", "w", encoding="utf-8") as out:
        out.write(text + "".join(lines))
    os.replace(arguments.dict + ".part", arguments.dict)
    print(f"{len(candidates)} candidates, wrote {len(entries)} compounds to {arguments.dict}")
    for key in random.Random(1).sample(sorted(entries), min(arguments.show, len(entries))):
        print(f"  {key}  {' '.join(entries[key])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
