#!/usr/bin/python3
"""How intelligible the default voice is: the word error rate of an offline recognizer.

    voice_check.py [--say PROGRAM | --flite VOICE | --wavs DIR] [--sentences FILE] [--delays N]
                   [--keep DIR] [--max PERCENT]

Speaks each sentence of sentences.txt (beside this script; more-sentences.txt there holds 151
more for a steadier figure, held-out-sentences.txt 100 others) into a WAV file with
`narrix-say -o`, the engine's whole path (normalization, phonemes, IDs, voice model), using
the voice in that program's folder. With --wavs it scores existing files DIR/01.wav, 02.wav,
... instead, which calibrates the check on other speech; with --flite it has one of flite's voices
say the sentences (`flite -voice VOICE`), to compare with.

Each file becomes 16 kHz mono 16-bit sound (sox), peak-normalized to -3 dBFS with 0.3 s of
silence at both ends, and gets a fixed, seeded white-noise floor 35 dB below its active
speech level (the recognizer does much worse on very clean synthetic sound without one).
Debian's pocketsphinx transcribes it with its US English acoustic model, its generic language
model and its dictionary, one process per file. The word error rate counts substitutions,
deletions and insertions against the sentence's words, with letter case and punctuation
ignored. One run of the check is a noisy figure: the same sound, moved by a few samples, meets
the noise floor differently. With --delays N each file is scored N times, delayed by each of
the first N of DELAYS samples, and the errors are averaged. Prints one line per sentence and,
last, "WER <percent> (<errors>/<words>)"; the exit status is 1 when the rate is above --max
(default 20).
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = "/usr/share/pocketsphinx/model/en-us"
RATE = 16000
NOISE_BELOW_SPEECH_DB = 35
NOISE_SEED = 20250101
DELAYS = [1, 5, 11, 17, 23, 29]  # samples


def words(text):
    """Lower-case words; apostrophes only inside a word, every other mark a separator."""
    text = re.sub(r"[^a-z0-9' ]+", " ", text.lower().replace("\u2019", "'"))
    return [w.strip("'") for w in text.split() if w.strip("'")]


def errors(reference, hypothesis):
    """Substitutions + deletions + insertions of the best word alignment."""
    previous = list(range(len(hypothesis) + 1))
    for i, word in enumerate(reference, 1):
        current = [i]
        for j, heard in enumerate(hypothesis, 1):
            current.append(min(previous[j - 1] + (word != heard), previous[j] + 1, current[j - 1] + 1))
        previous = current
    return previous[-1]


def with_noise_floor(samples, index):
    """The samples with white noise NOISE_BELOW_SPEECH_DB below the level of their active
    20 ms frames (those within 40 dB of the loudest); the same noise for the same input."""
    frames = samples[:len(samples) // 320 * 320].astype(np.float64).reshape(-1, 320)
    energy = (frames ** 2).mean(axis=1) if len(frames) else np.zeros(1)
    active = energy[energy >= energy.max() * 1e-4] if energy.max() > 0 else energy
    level = np.sqrt(active.mean()) if energy.max() > 0 else 0.0
    deviation = level / 10 ** (NOISE_BELOW_SPEECH_DB / 20) if level > 0 else 3.0
    noise = np.random.default_rng(NOISE_SEED + index).normal(0.0, deviation, len(samples))
    return np.clip(np.round(samples + noise), -32768, 32767).astype("<i2")


def transcribe(wav, work, index, delay=0):
    """What the recognizer hears in the WAV file, delayed by so many samples ("" when it
    cannot be read)."""
    name = f"{index:02d}-{delay}"
    raw = os.path.join(work, name + ".raw")
    converted = subprocess.run(
        ["sox", "-R", "-D", "-V1", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L",
         "-c", "1", "-r", str(RATE), raw, "channels", "1", "rate", str(RATE), "gain", "-n", "-3",
         "pad", "0.3", "0.3"], capture_output=True, text=True)
    if converted.returncode != 0:
        print(f"voice-check: sox cannot read {wav}: {converted.stderr.strip()}", file=sys.stderr)
        return ""
    samples = np.concatenate([np.zeros(delay, "<i2"), np.fromfile(raw, dtype="<i2")])
    with_noise_floor(samples, index).tofile(raw)
    with open(os.path.join(work, name + ".ctl"), "w") as control:
        control.write(name + "\n")
    hypothesis = os.path.join(work, name + ".hyp")
    decoded = subprocess.run(
        ["pocketsphinx_batch", "-hmm", f"{MODEL}/en-us", "-lm", f"{MODEL}/en-us.lm.bin",
         "-dict", f"{MODEL}/cmudict-en-us.dict", "-adcin", "yes", "-adchdr", "0",
         "-samprate", str(RATE), "-dither", "yes", "-cepdir", work, "-cepext", ".raw",
         "-ctl", os.path.join(work, name + ".ctl"), "-hyp", hypothesis,
         "-logfn", os.path.join(work, name + ".log")], capture_output=True, text=True)
    if decoded.returncode != 0 or not os.path.exists(hypothesis):
        print(f"voice-check: pocketsphinx failed on {wav}", file=sys.stderr)
        return ""
    with open(hypothesis, encoding="utf-8") as lines:
        line = lines.readline()
    return re.sub(r"\s*\(\S+\s+-?\d+\)\s*$", "", line).strip()  # "words (NAME SCORE)"


def speak(say, flite, sentence, wav):
    command = ["flite", "-voice", flite, "-t", sentence, "-o", wav] if flite else \
        [say, "-o", wav, "--", sentence]
    spoken = subprocess.run(command, capture_output=True, text=True)
    if spoken.returncode != 0:
        sys.exit(f"voice-check: {command[0]} failed on \"{sentence}\": {spoken.stderr.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--say", default=os.path.join(HERE, "..", "..", "build", "bin", "narrix-say"),
                        help="the narrix-say program whose voice is checked")
    source.add_argument("--flite", metavar="VOICE", help="have flite's voice VOICE speak instead")
    source.add_argument("--wavs", help="score DIR/01.wav, 02.wav, ... instead of speaking")
    parser.add_argument("--sentences", default=os.path.join(HERE, "sentences.txt"),
                        help="the sentences to speak, one a line")
    parser.add_argument("--delays", type=int, choices=range(1, len(DELAYS) + 1), metavar="N",
                        help=f"average over the first N of the delays {DELAYS} (in samples)")
    parser.add_argument("--keep", help="keep the spoken WAV files in this folder")
    parser.add_argument("--max", type=float, default=20.0, help="highest acceptable WER in %%")
    arguments = parser.parse_args()
    with open(arguments.sentences, encoding="utf-8") as lines:
        sentences = [line.strip() for line in lines if line.strip()]

    with tempfile.TemporaryDirectory(prefix="voice-check-") as work:
        folder = arguments.wavs or arguments.keep or work
        os.makedirs(folder, exist_ok=True)
        wavs = [os.path.join(folder, f"{i:02d}.wav") for i in range(1, len(sentences) + 1)]
        if not arguments.wavs:
            speaker = f"flite's {arguments.flite}" if arguments.flite else arguments.say
            print(f"voice-check: speaking {len(sentences)} sentences with {speaker}", flush=True)
            for sentence, wav in zip(sentences, wavs):
                speak(arguments.say, arguments.flite, sentence, wav)
        delays = DELAYS[:arguments.delays] if arguments.delays else [0]
        print("voice-check: transcribing with pocketsphinx", flush=True)
        jobs = [(wav, index, delay) for delay in delays
                for index, wav in enumerate(wavs, 1)]
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            heard = list(pool.map(lambda job: transcribe(job[0], work, job[1], job[2]), jobs))

    total_errors = total_words = 0
    for index, sentence in enumerate(sentences, 1):
        reference = words(sentence)
        hypotheses = heard[index - 1::len(sentences)]
        wrong = sum(errors(reference, words(h)) for h in hypotheses) / len(delays)
        total_errors += wrong
        total_words += len(reference)
        print(f"{index:02d} {wrong:4.1f}/{len(reference):2d}  {sentence}\n          heard: {hypotheses[0]}")
    rate = 100.0 * total_errors / max(1, total_words)
    if len(delays) > 1:
        print(f"WER {rate:.1f} % ({total_errors:.1f}/{total_words}, averaged over {len(delays)} delays)")
    else:
        print(f"WER {rate:.1f} % ({total_errors:g}/{total_words})")
    return 0 if rate <= arguments.max else 1


if __name__ == "__main__":
    sys.exit(main())
