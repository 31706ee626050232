#!/usr/bin/python3
"""compare_character_tables.py LINUX WINDOWS: compares two outputs of character-table, line by
line, and names the first units that differ (each field that differs, with both values). Exit
status 0 when they agree, 1 when they differ."""

import sys

FIELDS = ("upper", "lower", "CT_CTYPE1", "CT_CTYPE2", "CT_CTYPE3")
SHOWN = 12


def lines(path):
    with open(path, encoding="ascii") as file:
        return file.read().splitlines()


def explain(mine, theirs):
    """What differs between two lines of the same subject."""
    if ":" in mine or " " not in mine:
        return f"Linux {mine!r}, Windows {theirs!r}"
    unit, *ours = mine.split()
    _, *others = theirs.split()
    if len(ours) != len(others):
        return f"Linux {mine!r}, Windows {theirs!r}"
    named = [f"{FIELDS[i]} Linux {a}, Windows {b}"
             for i, (a, b) in enumerate(zip(ours, others)) if a != b]
    return f"U+{unit}: " + "; ".join(named)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: compare_character_tables.py LINUX WINDOWS")
    linux, windows = lines(sys.argv[1]), lines(sys.argv[2])
    if len(linux) < 0x10000 or len(windows) < 0x10000:
        print(f"compare_character_tables: too few lines (Linux {len(linux)}, Windows "
              f"{len(windows)}): a run did not finish", file=sys.stderr)
        return 1
    differing = [(a, b) for a, b in zip(linux, windows) if a != b]
    if len(linux) != len(windows):
        # Beyond the basic plane the lines are listed only where something maps: show the
        # lines one side has and the other lacks.
        only_linux = sorted(set(linux) - set(windows))
        only_windows = sorted(set(windows) - set(linux))
        print(f"compare_character_tables: Linux wrote {len(linux)} lines, Windows "
              f"{len(windows)}", file=sys.stderr)
        for line in only_linux[:SHOWN]:
            print(f"  only Linux:   {line}", file=sys.stderr)
        for line in only_windows[:SHOWN]:
            print(f"  only Windows: {line}", file=sys.stderr)
        return 1
    if differing:
        print(f"compare_character_tables: {len(differing)} of {len(linux)} lines differ; the "
              f"first:", file=sys.stderr)
        for mine, theirs in differing[:SHOWN]:
            print("  " + explain(mine, theirs), file=sys.stderr)
        return 1
    print(f"compare_character_tables: all {len(linux)} lines agree (every unit of the basic "
          "plane, the surrogate pairs that map, the calls at the edges)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
