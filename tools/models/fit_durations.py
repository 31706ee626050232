#!/usr/bin/python3
"""Fits the default voice's table of sound lengths to those of one of flite's voices.

    fit_durations.py --say PROGRAM CORPUS... [--voice VOICE] [--lines N] [--write TABLE]

Takes N lines of prose (default 4000, chosen with a fixed seed from the lines of the
corpora that hold at least five words and nothing but letters and punctuation), has
`narrix-say --phonemes` (PROGRAM) convert each and flite say each with its voice VOICE (rms,
whose units the default voice is made of, by default), printing where every phone ends
(`flite -psdur`). Where the two agree on a run of phones,
each phone's length in flite and its features in the graph (voice_durations.py) make one
observation; phones beside a pause that flite makes inside a line (the graph never sees
punctuation) are left out. The logarithms of the factors are fitted by least squares with a
little ridge, factors never observed stay 1 (a phone's length without the stress it was never
seen with is its length with the nearest stress seen), and the table is printed or written
to TABLE (voice_durations.json beside this script).
"""
import sys

sys.dont_write_bytecode = True

import argparse
import concurrent.futures
import difflib
import json
import os
import random
import re
import subprocess

import numpy as np

import voice_durations
import voice_words
from voice_phones import SILENCE, phones, sounds_of

SEED = 19
RIDGE = 1.0
LINE = re.compile(r"[A-Za-z][A-Za-z ,.;:'?!-]+")


def flite_lengths(text, voice):
    """(phone, seconds) of flite's voice saying text."""
    said = subprocess.run(["flite", "-voice", voice, "-psdur", "-t", text, "-o", "none"],
                          capture_output=True, text=True, check=True)
    result, previous = [], 0.0
    for field in said.stdout.split():
        name, end = field.rsplit(":", 1)
        result.append((name, float(end) - previous))
        previous = float(end)
    return result


def observations(say, voice, text):
    """(features, seconds) of the phones of text on which narrix-say and flite agree."""
    converted = subprocess.run([say, "--phonemes", "--", text], capture_output=True, text=True)
    sounds = sounds_of(converted.stdout.strip()) if converted.returncode == 0 else []
    if not sounds:
        return []
    inventory = phones()
    phone, _, word = zip(*sounds)
    found = voice_durations.features(*zip(*sounds))
    ours = [inventory[p].mnemonic for p in voice_words.said(phone, word)]
    said = flite_lengths(text, voice)
    theirs = [name for name, _ in said]
    inside = lambda j: 0 < j < len(theirs) - 1 and theirs[j] == SILENCE  # noqa: E731
    result = []
    matcher = difflib.SequenceMatcher(a=ours, b=theirs, autojunk=False)
    for tag, i1, i2, j1, _ in matcher.get_opcodes():
        if tag != "equal":
            continue
        for k in range(i2 - i1):
            j = j1 + k
            if inside(j - 1) or inside(j + 1):
                continue
            result.append(({name: int(index[i1 + k]) for name, index in found.items()},
                           said[j][1]))
    return result


def prose_lines(corpora, count):
    """count lines of the corpora, chosen with a fixed seed from those that hold at least five
    words and nothing but letters and punctuation."""
    lines = []
    for corpus in corpora:
        with open(corpus, encoding="utf-8", errors="replace") as text:
            lines += [line.strip() for line in text
                      if LINE.fullmatch(line.strip()) and len(line.split()) >= 5]
    lines = sorted(set(lines))
    random.Random(SEED).shuffle(lines)
    return lines[:count]


def fit(rows):
    sizes = voice_durations.sizes()
    offsets, total = {}, 0
    for name, size in sizes.items():
        offsets[name], total = total, total + size
    design = np.zeros((len(rows), total))
    for r, (found, _) in enumerate(rows):
        for name, index in found.items():
            design[r, offsets[name] + index] = 1
    target = np.log([seconds for _, seconds in rows])
    seen = design.sum(axis=0)
    solution = np.linalg.solve(design.T @ design + RIDGE * np.eye(total), design.T @ target)
    solution[seen == 0] = 0.0
    weights = {name: solution[offsets[name]:offsets[name] + size] for name, size in sizes.items()}
    # A phone's length at a stress it was never seen with: that at the nearest stress seen.
    base, counts = weights["base"], seen[offsets["base"]:offsets["base"] + sizes["base"]]
    fallback = np.log(np.exp(target).mean())
    for phone in range(len(phones())):
        levels = [s for s in range(3) if counts[phone * 3 + s] > 0]
        for s in range(3):
            if counts[phone * 3 + s] == 0:
                base[phone * 3 + s] = base[phone * 3 + min(levels, key=lambda n: abs(n - s))] \
                    if levels else fallback
    _to_reference_levels(weights, seen[offsets["place"]:offsets["place"] + sizes["place"]])
    return weights, len(rows), float(np.sqrt(np.mean((design @ solution - target) ** 2)))


def _to_reference_levels(weights, place_counts):
    """The same lengths with the factors of a sound that is not final, and of a consonant
    between vowels, at 1: their weights move into the phones' own lengths."""
    inventory = phones()
    vowel = np.repeat([p.kind == "vowel" for p in inventory], 3)
    for name in ("final", "function"):
        for row, of_row in ((0, ~vowel), (1, vowel)):
            shift = weights[name][row * 2]
            weights[name][row * 2:row * 2 + 2] -= shift
            weights["base"][of_row] += shift
    weights["base"][vowel] += weights["place"][0]
    weights["place"][0] = 0.0
    between = voice_durations.PLACES.index("between vowels")
    shift = weights["place"][between] if place_counts[between] else 0.0
    weights["place"][1:] -= shift
    weights["base"][~vowel] += shift


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--say", required=True)
    parser.add_argument("corpora", nargs="+")
    parser.add_argument("--voice", default="rms")
    parser.add_argument("--lines", type=int, default=4000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--write", metavar="TABLE")
    arguments = parser.parse_args()
    lines = prose_lines(arguments.corpora, arguments.lines)
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        found = pool.map(lambda text: observations(arguments.say, arguments.voice, text), lines)
        rows = [row for each in found for row in each]
    weights, count, error = fit(rows)
    table = voice_durations.to_table(weights)
    table["fitted"] = (f"{count} phones of {len(lines)} lines of prose said by flite's "
                       f"{arguments.voice} "
                       f"(fit_durations.py); RMS error of the logarithm {error:.3f}")
    text = re.sub(r"\[\s+([^\]]*?)\s+\]", lambda m: "[" + re.sub(r"\s+", " ", m.group(1)) + "]",
                  json.dumps(table, indent=1)) + "\n"
    if arguments.write:
        with open(arguments.write, "w", encoding="utf-8") as out:
            out.write(text)
    print(f"fit_durations: {count} phones of {len(lines)} lines, RMS log error {error:.3f}"
          + (f"; wrote {arguments.write}" if arguments.write else ""))
    if not arguments.write:
        print(text)


if __name__ == "__main__":
    sys.exit(main())
