#!/usr/bin/python3
"""How intelligible the default voice is: the word error rate of an offline recognizer.

    voice_check.py [--say PROGRAM]... [--speed PERCENT]... [--flite VOICE]... [--espeak WPM]...
                   | --wavs DIR
                   [--sentences FILE] [--delays N,N,...] [--keep DIR] [--max PERCENT]

Speaks each sentence of sentences.txt (beside this script; more-sentences.txt there holds 151
more for a steadier figure, held-out-sentences.txt 100 others, everyday-sentences.txt 70 of
everyday written text, everyday-held-out-sentences.txt 48 more of it) into a WAV file with
`narrix-say -o`, the engine's whole path (normalization, phonemes, IDs, voice model), using
the voice in that program's folder. With
--wavs it scores existing files DIR/01.wav, 02.wav, ... instead, which calibrates the check on
other speech. --say may be given more than once, and --flite VOICE adds flite (Debian's
`flite`) saying the same sentences with one of its voices (rms, kal16, ...), so that voices are
compared side by side in one run. --speed PERCENT has each narrix-say program speak at that
rate (`narrix-say --speed`); given more than once, each program is checked at each rate.
--espeak WPM adds Debian's espeak-ng (its US English voice) saying them at WPM words a minute
(`espeak-ng -s`), a peer at any pace.

A line of a sentence file is the text to speak; a tab after it starts the words a listener
hears in it, for written text whose words differ from its spoken ones ("on the 3rd" then
"on the third"). There, "{a b|c}" stands for any of the readings "a b" and "c" ("{|x}": x or
nothing); the sentence's errors are those of its closest reading, its words those of its
first.

Each file becomes 16 kHz mono 16-bit sound (sox), peak-normalized to -3 dBFS with 0.3 s of
silence at both ends, and gets a fixed, seeded white-noise floor 35 dB below its active
speech level (the recognizer does much worse on very clean synthetic sound without one).
With --delays the same file is scored once per delay, its sound that many samples later under
the same noise, and the figures are averaged: one delay meets the noise differently from
another, and the average is the steadier figure. Debian's pocketsphinx transcribes it with its
US English acoustic model, its generic language model and its dictionary, one process per
file. The word error rate counts substitutions, deletions and insertions against the
sentence's words, with letter case and punctuation ignored. Prints one line per sentence and,
last, "WER <percent> (<errors>/<words>)" for each voice and its pace: the words of the
sentences a minute, from each file's first sound to its last (samples of at least 2 % of the
file's loudest). The exit status is 1 when the rate of a narrix-say voice is above --max
(default 20).
"""
import argparse
import concurrent.futures
import itertools
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = "/usr/share/pocketsphinx/model/en-us"
RATE = 16000
NOISE_BELOW_SPEECH_DB = 35
NOISE_SEED = 20250101
SOUND_FROM_PEAK = 0.02  # a sample this share of the loudest or louder is sound, for the pace
CHOICE = re.compile(r"\{([^{}]*)\}")


def words(text):
    """Lower-case words; apostrophes only inside a word, every other mark a separator."""
    text = re.sub(r"[^a-z0-9' ]+", " ", text.lower().replace("\u2019", "'"))
    return [w.strip("'") for w in text.split() if w.strip("'")]


def readings(reference):
    """Every word list the reference stands for: each "{a|b}" replaced by one of its parts."""
    parts = CHOICE.split(reference)
    texts, choices = parts[0::2], [p.split("|") for p in parts[1::2]]
    for chosen in itertools.product(*choices):
        yield words("".join(t + c for t, c in itertools.zip_longest(texts, chosen, fillvalue="")))


def errors(reference, hypothesis):
    """Substitutions + deletions + insertions of the best word alignment."""
    previous = list(range(len(hypothesis) + 1))
    for i, word in enumerate(reference, 1):
        current = [i]
        for j, heard in enumerate(hypothesis, 1):
            current.append(min(previous[j - 1] + (word != heard), previous[j] + 1, current[j - 1] + 1))
        previous = current
    return previous[-1]


def scored(reference, hypothesis):
    """(errors, words): the errors against the closest reading of the reference, the words of
    its first reading (each "{a|b}" read as a), so that every voice is scored on as many."""
    heard = words(hypothesis)
    said = list(readings(reference))
    return min(errors(r, heard) for r in said), len(said[0])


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


def sounding_seconds(wav):
    """Seconds from the first sound of a 16-bit WAV file to its last (0 when it is silent, None
    when it is not such a file)."""
    try:
        sound = wave.open(wav, "rb")
    except (OSError, EOFError, wave.Error):
        return None
    with sound:
        if sound.getsampwidth() != 2:
            return None
        frames = np.frombuffer(sound.readframes(sound.getnframes()), dtype="<i2")
        rate, channels = sound.getframerate(), sound.getnchannels()
    level = np.abs(frames.astype(np.int32)).reshape(-1, channels).max(axis=1)
    loud = np.flatnonzero(level >= SOUND_FROM_PEAK * level.max()) if level.any() else []
    return (loud[-1] - loud[0]) / rate if len(loud) else 0.0


def transcribe(wav, work, index, delay=0):
    """What the recognizer hears in the WAV file, its sound `delay` samples late ("" when it
    cannot be read)."""
    name = f"{index:02d}"
    folder = tempfile.mkdtemp(prefix=name + "-", dir=work)
    raw = os.path.join(folder, name + ".raw")
    converted = subprocess.run(
        ["sox", "-R", "-D", "-V1", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L",
         "-c", "1", "-r", str(RATE), raw, "channels", "1", "rate", str(RATE), "gain", "-n", "-3",
         "pad", "0.3", "0.3"], capture_output=True, text=True)
    if converted.returncode != 0:
        print(f"voice-check: sox cannot read {wav}: {converted.stderr.strip()}", file=sys.stderr)
        return ""
    samples = np.fromfile(raw, dtype="<i2")
    if delay:
        samples = np.concatenate([np.zeros(delay, dtype="<i2"), samples[:len(samples) - delay]])
    with_noise_floor(samples, index).tofile(raw)
    with open(os.path.join(folder, name + ".ctl"), "w") as control:
        control.write(name + "\n")
    hypothesis = os.path.join(folder, name + ".hyp")
    decoded = subprocess.run(
        ["pocketsphinx_batch", "-hmm", f"{MODEL}/en-us", "-lm", f"{MODEL}/en-us.lm.bin",
         "-dict", f"{MODEL}/cmudict-en-us.dict", "-adcin", "yes", "-adchdr", "0",
         "-samprate", str(RATE), "-dither", "yes", "-cepdir", folder, "-cepext", ".raw",
         "-ctl", os.path.join(folder, name + ".ctl"), "-hyp", hypothesis,
         "-logfn", os.path.join(folder, name + ".log")], capture_output=True, text=True)
    if decoded.returncode != 0 or not os.path.exists(hypothesis):
        print(f"voice-check: pocketsphinx failed on {wav}", file=sys.stderr)
        return ""
    with open(hypothesis, encoding="utf-8") as lines:
        line = lines.readline()
    return re.sub(r"\s*\(\S+\s+-?\d+\)\s*$", "", line).strip()  # "words (NAME SCORE)"


def speak(command, sentence, wav):
    spoken = subprocess.run(command(sentence, wav), capture_output=True, text=True)
    if spoken.returncode != 0 or not os.path.exists(wav):
        sys.exit(f"voice-check: {command(sentence, wav)[0]} failed on \"{sentence}\": "
                 f"{spoken.stderr.strip()}")


def voices(arguments):
    """(name, command making a WAV file of a sentence, checked against --max) for each voice."""
    found = []
    peers = arguments.flite or arguments.espeak
    for say in arguments.say or ([] if peers else
                                 [os.path.join(HERE, "..", "..", "build", "bin", "narrix-say")]):
        for speed in arguments.speed or [None]:
            rate = ["--speed", str(speed)] if speed is not None else []
            name = f"{say} at {speed} %" if speed is not None else say
            found.append((name, lambda text, wav, say=say, rate=rate:
                          [say, "-o", wav] + rate + ["--", text], True))
    for voice in arguments.flite or []:
        found.append((f"flite {voice}",
                      lambda text, wav, voice=voice: ["flite", "-voice", voice, "-t", text,
                                                      "-o", wav], False))
    for pace in arguments.espeak or []:
        found.append((f"espeak-ng at {pace} words a minute",
                      lambda text, wav, pace=pace: ["espeak-ng", "-v", "en-us", "-s", str(pace),
                                                    "-w", wav, "--", text], False))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--say", action="append",
                        help="a narrix-say program whose voice is checked (again for another)")
    parser.add_argument("--flite", action="append", metavar="VOICE",
                        help="also flite with this voice (again for another)")
    parser.add_argument("--speed", action="append", type=int, metavar="PERCENT",
                        help="narrix-say speaks at this rate (again for another)")
    parser.add_argument("--espeak", action="append", type=int, metavar="WPM",
                        help="also espeak-ng at this many words a minute (again for another)")
    parser.add_argument("--wavs", help="score DIR/01.wav, 02.wav, ... instead of speaking")
    parser.add_argument("--sentences", default=os.path.join(HERE, "sentences.txt"),
                        help="the sentences to speak, one a line")
    parser.add_argument("--delays", default="0",
                        help="score each file with its sound this many samples late, averaged "
                             "over the delays (comma-separated)")
    parser.add_argument("--keep", help="keep the spoken WAV files in this folder")
    parser.add_argument("--max", type=float, default=20.0, help="highest acceptable WER in %%")
    arguments = parser.parse_args()
    if arguments.wavs and (arguments.say or arguments.flite or arguments.espeak or arguments.speed):
        parser.error("--wavs scores files already spoken: no --say, --speed, --flite or --espeak "
                     "with it")
    for speed in arguments.speed or []:
        if not 50 <= speed <= 250:
            parser.error(f"--speed {speed}: a rate is 50 to 250 %")
    for pace in arguments.espeak or []:
        if pace <= 0:
            parser.error(f"--espeak {pace}: a pace is a positive number of words a minute")
    delays = [int(d) for d in arguments.delays.split(",")]
    with open(arguments.sentences, encoding="utf-8") as lines:
        rows = [line.rstrip("\n").split("\t", 1) for line in lines if line.strip()]
    sentences = [row[0].strip() for row in rows]
    references = [row[-1].strip() for row in rows]
    checked = [(arguments.wavs, None, True)] if arguments.wavs else voices(arguments)

    results = []  # per voice: per sentence, per delay, (errors, words, heard)
    paces = []  # per voice: its seconds of sound over all sentences
    with tempfile.TemporaryDirectory(prefix="voice-check-") as work:
        for number, (name, command, _) in enumerate(checked):
            folder = arguments.wavs or os.path.join(arguments.keep or work, f"voice{number + 1}")
            if arguments.keep and len(checked) == 1:
                folder = arguments.keep
            os.makedirs(folder, exist_ok=True)
            wavs = [os.path.join(folder, f"{i:02d}.wav") for i in range(1, len(sentences) + 1)]
            if command:
                print(f"voice-check: speaking {len(sentences)} sentences with {name}", flush=True)
                for sentence, wav in zip(sentences, wavs):
                    speak(command, sentence, wav)
            seconds = [sounding_seconds(wav) for wav in wavs]
            paces.append(None if None in seconds else sum(seconds))
            print(f"voice-check: transcribing {name} with pocketsphinx", flush=True)
            jobs = [(wav, index, delay) for index, wav in enumerate(wavs, 1) for delay in delays]
            with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
                heard = list(pool.map(lambda job: transcribe(job[0], work, job[1], job[2]), jobs))
            per_sentence = []
            for k, reference in enumerate(references):
                said = heard[k * len(delays):(k + 1) * len(delays)]
                per_sentence.append([scored(reference, h) + (h,) for h in said])
            results.append(per_sentence)

    for index, sentence in enumerate(sentences):
        words_count = len(next(readings(references[index])))
        marks = "  ".join(f"{np.mean([e for e, _, _ in result[index]]):4.1f}"
                          for result in results)
        print(f"{index + 1:02d} {marks} /{words_count:2d}  {sentence}")
        for (name, _, _), result in zip(checked, results):
            label = f" ({name})" if len(checked) > 1 else ""
            print(f"          heard{label}: {result[index][0][2]}")
    failed = False
    spoken_words = sum(len(next(readings(reference))) for reference in references)
    for (name, _, limited), result, seconds in zip(checked, results, paces):
        rates = []
        total_errors = total_words = 0.0
        for d in range(len(delays)):
            e = sum(sentence[d][0] for sentence in result)
            w = sum(sentence[d][1] for sentence in result)
            rates.append(100.0 * e / max(1, w))
            total_errors += e / len(delays)
            total_words += w / len(delays)
        rate = 100.0 * total_errors / max(1, total_words)
        failed |= limited and rate > arguments.max
        label = f" {name}:" if len(checked) > 1 else ""
        spread = f", {min(rates):.1f} to {max(rates):.1f} % over {len(delays)} delays" \
            if len(delays) > 1 else ""
        errors_text = f"{total_errors:.1f}" if len(delays) > 1 else f"{total_errors:.0f}"
        pace = f", {60 * spoken_words / seconds:.0f} words a minute" if seconds else ""
        print(f"WER{label} {rate:.1f} % ({errors_text}/{total_words:.0f}{spread}){pace}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
