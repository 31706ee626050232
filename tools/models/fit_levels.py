#!/usr/bin/python3
"""Measures how loud one of flite's voices says each phone in running speech.

    fit_levels.py CORPUS... [--voice VOICE] [--lines N] [--write TABLE]

Takes N lines of prose (default 1000, chosen as fit_durations.py chooses them) and has flite say
each with its voice VOICE (rms, whose units the default voice is made of, by default), printing
where every phone ends (`flite -psdur`). A phone's level is that of the middle half of its
span, in decibels against the line's level (of its 20 ms frames within 40 dB of the loudest);
the table (voice_levels.json beside this script) holds each phone's median. The voice builder
evens its units' loudness out towards these levels (voice_units.even_levels): units cut from
phrases said slowly and stressed would otherwise say weak sounds, the schwa and the nasals
among them, weaker than the voice does in running speech.
"""
import sys

sys.dont_write_bytecode = True

import argparse
import concurrent.futures
import json
import os
import subprocess
import tempfile

import numpy as np

import fit_durations
import voice_units
from voice_phones import SILENCE

FRAME = 320


def decibels(samples):
    return 10 * np.log10(np.mean(samples ** 2) + 1e-9)


def line_levels(voice, text, folder, index):
    """(phone, level in dB against the line's) of each phone flite's voice says in text."""
    path = os.path.join(folder, f"{index}.wav")
    said = subprocess.run(["flite", "-voice", voice, "-psdur", "-t", text, "-o", path],
                          capture_output=True, text=True, check=True)
    samples = voice_units.read_wav(path)
    os.remove(path)
    frames = samples[:len(samples) // FRAME * FRAME].reshape(-1, FRAME)
    energy = (frames ** 2).mean(axis=1)
    if not len(energy) or energy.max() <= 0:
        return []
    reference = 10 * np.log10(energy[energy >= energy.max() * 1e-4].mean())
    result, previous = [], 0.0
    for field in said.stdout.split():
        name, end = field.rsplit(":", 1)
        end = float(end)
        first = int((previous + 0.25 * (end - previous)) * voice_units.SAMPLE_RATE)
        last = int((end - 0.25 * (end - previous)) * voice_units.SAMPLE_RATE)
        if name != SILENCE and last > first:
            result.append((name, decibels(samples[first:last]) - reference))
        previous = end
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpora", nargs="+")
    parser.add_argument("--voice", default="rms")
    parser.add_argument("--lines", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--write", metavar="TABLE")
    arguments = parser.parse_args()
    lines = fit_durations.prose_lines(arguments.corpora, arguments.lines)
    found = {}
    with tempfile.TemporaryDirectory(prefix="narrix-levels-") as folder:
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            for levels in pool.map(lambda k: line_levels(arguments.voice, lines[k], folder, k),
                                   range(len(lines))):
                for name, level in levels:
                    found.setdefault(name, []).append(level)
    table = {"levels_db": {name: round(float(np.median(values)), 2)
                           for name, values in sorted(found.items())},
             "fitted": f"{sum(map(len, found.values()))} phones of {len(lines)} lines of prose "
                       f"said by flite's {arguments.voice} (fit_levels.py): the median level of "
                       f"each phone's middle half against its line's, in dB"}
    text = json.dumps(table, indent=1) + "\n"
    if arguments.write:
        with open(arguments.write, "w", encoding="utf-8") as out:
            out.write(text)
    print(f"fit_levels: {len(lines)} lines" + (f"; wrote {arguments.write}" if arguments.write else ""))
    if not arguments.write:
        print(text)


if __name__ == "__main__":
    sys.exit(main())
