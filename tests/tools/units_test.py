#!/usr/bin/python3
"""Where the voice builder cuts a stop (tools/models/voice_units.py), on made-up phrases.

    units_test.py TOOLS_DIR

A stop is cut in the middle of its closure, the quiet stretch before its release, whatever
comes after the release: a plosive's burst followed by silence, a voiced affricate whose
closure hums louder than the end of its friction fades, a stop whose release ends its phone.
The cut lies within the closure and before the release in each. Exit status 1 when one is
not.
"""
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import voice_units  # noqa: E402

RATE = voice_units.SAMPLE_RATE


def stretch(kind, seconds, level, seed):
    """seconds of noise (friction, a burst) or a 100 Hz hum (a voiced closure) at an RMS level."""
    count = int(seconds * RATE)
    if kind == "hum":
        sound = np.sqrt(2) * np.sin(2 * np.pi * 100 * np.arange(count) / RATE)
    else:
        sound = np.random.default_rng(seed).normal(0, 1, count)
    return level * sound


# Each stop: its phone's parts (kind, seconds, level), and which part is the closure.
STOPS = {
    "a voiced affricate whose friction fades at the end": (
        [("hum", 0.05, 400), ("noise", 0.10, 2000), ("noise", 0.06, 60)], 0),
    "a plosive followed by silence": (
        [("noise", 0.07, 5), ("noise", 0.02, 3000), ("noise", 0.05, 2)], 0),
    "a voiced stop whose release ends the phone": (
        [("hum", 0.08, 300), ("noise", 0.02, 2500)], 0),
}


def cut_failures():
    failures = []
    for seed, (name, (parts, closure)) in enumerate(STOPS.items()):
        vowel = stretch("hum", 0.1, 4000, seed) * np.hanning(int(0.1 * RATE))
        sounds = [vowel] + [stretch(kind, seconds, level, seed + k)
                            for k, (kind, seconds, level) in enumerate(parts)] + [vowel]
        starts = np.cumsum([0] + [len(s) for s in sounds])
        phrase = voice_units.Phrase(np.concatenate(sounds),
                                    [("aa", 0), ("d", int(starts[1])), ("aa", int(starts[-2]))])
        at = phrase.middle(1, stop=True)
        first, last = starts[1 + closure], starts[2 + closure]
        print(f"{name}: cut at {at / RATE:.3f} s, closure {first / RATE:.3f} to {last / RATE:.3f} s")
        if not first <= at <= last:
            failures.append(f"{name}: cut at {at / RATE:.3f} s, outside the closure")
    return failures


def main():
    failures = cut_failures()
    for failure in failures:
        print(f"FAILED: {failure}")
    print("units: " + ("FAILED" if failures else "every stop is cut in its closure"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
