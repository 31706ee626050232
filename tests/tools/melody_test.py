#!/usr/bin/python3
"""The default voice's melody, measured on what narrix-say speaks.

    melody_test.py --say PROGRAM [--sentences FILE]

Each sentence is spoken into a WAV file with `narrix-say -o`, and an autocorrelation pitch
tracker follows its pitch. The sentences have a voiceless consonant between any two vowels,
so every voiced stretch is one vowel; `narrix-say --phonemes` says which of them carry
primary stress. Across each sentence the pitch falls by at least FALL semitones from the
first to the last stressed vowel, and every stressed vowel lies at least RISE semitones
above the unstressed vowels beside it. Over the sentences of FILE (one a line), the pitch
moves: its standard deviation in semitones within a sentence, of the voiced frames within
OUTLIER semitones of the sentence's median (others are the tracker's octave errors), is
SPREAD on average at least. Exit status 1 when a sentence misses either, or the spread is
narrower.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

SENTENCES = ["Kathy kept fifty tacky puppies.", "Patty picked a cheap pocket atlas."]
FALL = 2.0  # semitones
RISE = 1.0
VOWEL_CHARACTERS = set("ɑæəʌɔaʊɪɛeiou")
PRIMARY = "ˈ"

FRAME, HOP = 0.03, 0.005      # seconds
LOWEST, HIGHEST = 60.0, 300.0  # Hz
PERIODIC = 0.5                # normalized autocorrelation of a voiced frame
LOUD = 0.25                   # of the whole file's RMS: vowels, not the weak voicing of a consonant
LONGEST_GAP = 4               # unvoiced frames inside one vowel
SHORTEST = 4                  # voiced frames of a vowel
SPREAD = 2.2                  # semitones
OUTLIER = 7.0                 # semitones


def read_wav(path):
    with wave.open(path) as wav:
        if wav.getsampwidth() != 2 or wav.getnchannels() != 1:
            raise ValueError(f"{path}: not 16-bit mono")
        data = np.frombuffer(wav.readframes(wav.getnframes()), "<i2").astype(np.float64)
        return data / 32768.0, wav.getframerate()


def pitch_track(samples, rate):
    """Pitch in Hz per frame (0 where the frame is quiet or not periodic)."""
    length, hop = int(FRAME * rate), int(HOP * rate)
    shortest, longest = int(rate / HIGHEST), int(rate / LOWEST)
    level = np.sqrt(np.mean(samples ** 2))
    track = []
    for start in range(0, len(samples) - length - longest, hop):
        window = samples[start:start + length + longest]
        window = window - window.mean()
        frame = window[:length]
        energy = np.dot(frame, frame)
        if energy < (LOUD * level) ** 2 * length:
            track.append(0.0)
            continue
        lags = np.arange(shortest, longest)
        shifted = np.lib.stride_tricks.sliding_window_view(window, length)[lags]
        scores = shifted @ frame / np.sqrt(energy * np.einsum("ij,ij->i", shifted, shifted) + 1e-12)
        best = int(np.argmax(scores))
        if scores[best] < PERIODIC or best in (0, len(scores) - 1):
            track.append(0.0)
            continue
        left, middle, right = scores[best - 1], scores[best], scores[best + 1]
        lag = shortest + best + 0.5 * (left - right) / (left - 2 * middle + right)
        track.append(rate / lag)
    return np.array(track)


def voiced_stretches(track):
    """The median pitch of each voiced stretch (of its middle half), in order."""
    stretches, current, gap = [], [], 0
    for value in list(track) + [0.0] * (LONGEST_GAP + 1):
        if value > 0:
            current.append(value)
            gap = 0
        elif current:
            gap += 1
            if gap > LONGEST_GAP:
                stretches.append(current)
                current, gap = [], 0
    result = []
    for stretch in stretches:
        if len(stretch) < SHORTEST:
            continue
        quarter = len(stretch) // 4
        result.append(float(np.median(stretch[quarter:len(stretch) - quarter])))
    return result


def vowel_stresses(phonemes):
    """For each vowel of a phoneme string: whether it carries primary stress."""
    result, stressed, in_vowel = [], False, False
    for character in phonemes:
        if character in VOWEL_CHARACTERS:
            if not in_vowel:
                result.append(stressed)
            in_vowel = True
            stressed = False
        else:
            in_vowel = False
            stressed = character == PRIMARY
    return result


def semitones(hz):
    return 12.0 * np.log2(hz / 100.0)


def check(sentence, pitches, stresses):
    """Problems with one sentence's melody (an empty list when it is right)."""
    if len(pitches) != len(stresses):
        return [f"{len(pitches)} voiced stretches for {len(stresses)} vowels"]
    levels = [semitones(p) for p in pitches]
    stressed = [k for k, s in enumerate(stresses) if s]
    problems = []
    if len(stressed) < 2:
        return ["fewer than two stressed vowels"]
    fall = levels[stressed[0]] - levels[stressed[-1]]
    if fall < FALL:
        problems.append(f"the pitch falls {fall:.2f} semitones from the first to the last "
                        f"stressed vowel (at least {FALL})")
    for k in stressed:
        for n in (k - 1, k + 1):
            if 0 <= n < len(levels) and not stresses[n] and levels[k] - levels[n] < RISE:
                problems.append(f"stressed vowel {k + 1} is {levels[k] - levels[n]:.2f} semitones "
                                f"above unstressed vowel {n + 1} (at least {RISE})")
    return problems


def spread(pitches):
    """The standard deviation in semitones of a sentence's voiced frames (Hz) near its median."""
    levels = semitones(pitches[pitches > 0])
    levels = levels[np.abs(levels - np.median(levels)) < OUTLIER]
    return float(np.std(levels))


def spread_problems(say, sentences, work):
    spreads = []
    for index, sentence in enumerate(sentences):
        wav = os.path.join(work, f"spread-{index}.wav")
        spoken = subprocess.run([say, "-o", wav, "--", sentence], capture_output=True, text=True)
        if spoken.returncode != 0:
            sys.exit(f"melody: narrix-say failed on \"{sentence}\": {spoken.stderr.strip()}")
        spreads.append(spread(pitch_track(*read_wav(wav))))
    mean = float(np.mean(spreads))
    print(f"pitch spread over {len(sentences)} sentences: {mean:.2f} semitones")
    return [] if mean >= SPREAD else [f"the pitch spread is {mean:.2f} semitones (at least {SPREAD})"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--say", required=True, help="the narrix-say program")
    parser.add_argument("--sentences", help="sentences whose pitch spread is measured, one a line")
    arguments = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory(prefix="melody-") as work:
        if arguments.sentences:
            with open(arguments.sentences, encoding="utf-8") as lines:
                problems = spread_problems(arguments.say, [l.strip() for l in lines if l.strip()],
                                           work)
            for problem in problems:
                print(f"  FAILED: {problem}")
            failed = bool(problems)
        for index, sentence in enumerate(SENTENCES):
            wav = os.path.join(work, f"{index}.wav")
            spoken = subprocess.run([arguments.say, "-o", wav, "--", sentence],
                                    capture_output=True, text=True)
            phonemes = subprocess.run([arguments.say, "--phonemes", "--", sentence],
                                      capture_output=True, text=True)
            if spoken.returncode != 0 or phonemes.returncode != 0:
                sys.exit(f"melody: narrix-say failed on \"{sentence}\": "
                         f"{spoken.stderr.strip()} {phonemes.stderr.strip()}")
            pitches = voiced_stretches(pitch_track(*read_wav(wav)))
            stresses = vowel_stresses(phonemes.stdout.strip())
            print(f"{sentence}  ({phonemes.stdout.strip()})")
            for k, pitch in enumerate(pitches):
                mark = "stressed" if k < len(stresses) and stresses[k] else ""
                print(f"  vowel {k + 1}: {pitch:6.1f} Hz {semitones(pitch):6.2f} st  {mark}")
            problems = check(sentence, pitches, stresses)
            for problem in problems:
                print(f"  FAILED: {problem}")
            failed = failed or bool(problems)
    print("melody: " + ("FAILED" if failed else "every sentence falls and accents its stressed vowels"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
