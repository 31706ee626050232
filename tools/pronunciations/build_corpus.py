#!/usr/bin/python3
"""Builds a corpus of ordinary English prose from text on this machine.

    build_corpus.py OUTPUT.txt [--words N] [--manuals] [--every K --offset J]

Takes the licence texts under /usr/share/common-licenses and the README files under
/usr/share/doc (plain or gzip-compressed), in sorted order, and keeps their prose: lines of
at least MIN_TOKENS tokens of which at least PROSE_SHARE are plain words (letters, with an
apostrophe or a hyphen inside and punctuation at the ends). The corpus ends after N words
(default 200,000). Prints where the words came from.

With --manuals it takes the manual pages of section 1 instead (their text without the
formatting requests), every K-th file from the J-th on: other text, to find missing words
in beyond the corpus, and to measure how well entries made from one part serve another.
"""
import argparse
import glob
import gzip
import os
import re
import sys

MIN_TOKENS = 6
PROSE_SHARE = 0.85
WORD = re.compile(r"^[(\"'\[]*[A-Za-z]+(?:['-][A-Za-z]+)*[.,;:!?)\"'\]]*$")
SOURCES = ["/usr/share/common-licenses/*", "/usr/share/doc/*/README", "/usr/share/doc/*/README.*"]
MANUALS = ["/usr/share/man/man1/*.1.gz"]
ESCAPE = re.compile(r"\\f[BIRP]|\\\(..|\\\*\(..|\\.")


def read_text(path):
    try:
        if path.endswith(".gz"):
            with gzip.open(path, "rt", encoding="utf-8", errors="replace") as text:
                return text.read()
        with open(path, encoding="utf-8", errors="replace") as text:
            return text.read()
    except (OSError, EOFError, UnicodeError):
        return ""


def manual_text(text):
    """A manual page's text: no request lines, no font and character escapes."""
    lines = [line for line in text.splitlines() if not line.startswith((".", "'"))]
    return ESCAPE.sub(" ", "\n".join(lines))


def prose_lines(text):
    for line in text.splitlines():
        tokens = line.split()
        if len(tokens) >= MIN_TOKENS and \
                sum(bool(WORD.match(t)) for t in tokens) >= PROSE_SHARE * len(tokens):
            yield " ".join(tokens)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("--words", type=int, default=200000)
    parser.add_argument("--manuals", action="store_true")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--offset", type=int, default=0)
    arguments = parser.parse_args()
    patterns = MANUALS if arguments.manuals else SOURCES
    paths = sorted({p for pattern in patterns for p in glob.glob(pattern) if os.path.isfile(p)})
    paths = paths[arguments.offset::max(1, arguments.every)]
    lines, words, used = [], 0, {}
    for path in paths:
        text = read_text(path)
        for line in prose_lines(manual_text(text) if arguments.manuals else text):
            if words >= arguments.words:
                break
            lines.append(line)
            words += len(line.split())
            used[path] = used.get(path, 0) + len(line.split())
    temporary = arguments.output + ".part"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(temporary, arguments.output)
    licences = sum(n for p, n in used.items() if p.startswith("/usr/share/common-licenses/"))
    print(f"corpus: {words} words of prose from {len(used)} files ({licences} from licence "
          f"texts) in {arguments.output}")
    return 0 if words > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
