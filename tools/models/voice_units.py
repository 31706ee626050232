"""Diphone units of the default voice, cut from recorded diphones on their pitch periods.

The units come from a diphone database of a recorded American English male speaker, said
by its synthesizer on one flat pitch of PITCH_HZ: flite's kal16 voice (`flite -voice kal16`,
Debian's flite) or the same kind of database through festival (festvox-kallpc16k,
festvox-kdlpc16k), both at 16 kHz. Said on a flat pitch, such a synthesizer makes every
pitch period exactly PERIOD samples long, on one grid from the start of the sound, so the
recorded periods can be cut out on that grid as they are. flite's rms voice, a statistical
voice trained on recordings of another male speaker (the default), cannot hold its pitch
flat: what it says is said again on that grid (voice_flatten.py) before it is cut. It says
each phrase as one made-up word from a lexicon entry, so that its vowels carry stress.

Every pair of phones (x, y) is said once inside a short phrase of phones (a carrier) that
frames it between others; the synthesizer reports where each phone ends. The diphone is the
stretch from the middle of x to the middle of y (for a stop: the middle of its closure, before
its release),
stored as a run of PERIOD-sample blocks whose boundaries lie on pitch pulses, so that blocks
of different units follow each other without breaking the voice's periodicity. Last, each
diphone's loudness is evened out towards that of the same phones in the other diphones, or of
the same phones in the voice's running speech (voice_levels.json).
"""
import concurrent.futures
import json
import os
import subprocess
import tempfile
import wave

import numpy as np

import voice_flatten
from voice_phones import SILENCE, phones

SAMPLE_RATE = 16000
PITCH_HZ = 100
PERIOD = SAMPLE_RATE // PITCH_HZ  # samples per pitch period of every unit: the lowest pitch
SILENCE_BLOCKS = 10       # length of the unit between two silences
PULSE_LEAD = 6            # samples from a block boundary to the loudest point of its period
VOICED_LEVEL = 200.0      # RMS of a voiced block at least (of 16-bit samples)
VOICED_SIMILARITY = 0.5   # correlation of a voiced block with a neighbour at least
VOWEL_LEVEL = 50.0        # RMS of a block of a vowel that is voiced at least
TICK_DEPTH, TICK_WIDTH = 0.25, 4.0
TICK_LEAD = 4             # samples from the start of the synthesizer's period to its tick  # what is left of the tick in unvoiced sound, its width

# Diphones the databases lack: no English word has them. The phone said between the two
# instead, or the phone said in place of the second.
BRIDGE = "ax"
NO_ONSET = {"hh", "y", "w"}       # said only before a vowel
NO_AFTER_CONSONANT = {"ng": "n"}  # said only after a vowel
R_COLOURED = {"er"}               # a vowel that counts as a consonant there
FRAME_BEFORE = {"ng": "ih"}       # the vowel a consonant mostly follows, said before it

LEVELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "voice_levels.json")

SOURCES = {
    "kal16": "flite's kal16: diphones of a recorded American English male speaker",
    "rms": "flite's rms: a statistical voice trained on recordings of an American English "
           "male speaker, said again on a flat pitch",
    "kal_diphone": "festival's kal_diphone (festvox-kallpc16k), the same speaker's diphones, "
                   "with the phone lengths of flite's kal16",
    "ked_diphone": "festival's ked_diphone (festvox-kdlpc16k), another male speaker's diphones, "
                   "with the phone lengths of flite's kal16",
}


FLITE_VOICES = {"kal16", "rms"}
FLATTENED = {"rms"}  # their pitch cannot be held flat: flattened after, and they have no ticks
# How much slower a flattened voice says its phrases: its phones then reach the sound they
# aim at in their middles, where the units are cut and joined.
CARRIER_STRETCH = 1.3
CARRIER_WORD = "narrixcarrier"  # the made-up word a flattened voice says a phrase as
FLAPPED = {"t", "d"}  # said as a flap before an unstressed vowel in American English


def read_wav(path):
    with wave.open(path) as wav:
        if wav.getframerate() != SAMPLE_RATE or wav.getnchannels() != 1 or wav.getsampwidth() != 2:
            raise RuntimeError(f"{path}: not 16-bit mono at {SAMPLE_RATE} Hz")
        return np.frombuffer(wav.readframes(wav.getnframes()), "<i2").astype(np.float64)


class Flite:
    """One of flite's voices on a flat pitch, one process per phrase: kal16 holds its pitch
    flat itself, the others' speech is flattened after it is said (voice_flatten.py)."""

    def __init__(self, folder, voice="kal16"):
        self.folder, self.voice = folder, voice

    def render(self, names, name="phrase", last_stressed=None):
        """Samples and (phone, first sample) of a phrase of phone names (its vowels after
        last_stressed unstressed, where the voice knows stress)."""
        path = os.path.join(self.folder, name + ".wav")
        if self.voice in FLATTENED:
            # Said as one made-up word, so that its vowels are stressed as in English words;
            # phones alone would reach the voice without syllables or stress.
            lexicon = os.path.join(self.folder, name + ".lex")
            with open(lexicon, "w") as out:
                out.write(f"{CARRIER_WORD} : {' '.join(stressed(names, last_stressed))}\n")
            command = ["flite", "-voice", self.voice, "-add_lex", lexicon,
                       "--setf", f"duration_stretch={CARRIER_STRETCH}",
                       "-psdur", "-t", CARRIER_WORD, "-o", path]
        else:
            command = ["flite", "-voice", self.voice, "--setf", f"int_f0_target_mean={PITCH_HZ}",
                       "--setf", "int_f0_target_stddev=0", "-psdur", "-p", " ".join(names),
                       "-o", path]
        said = subprocess.run(command, capture_output=True, text=True)
        if said.returncode != 0 or "failed" in said.stderr:
            raise RuntimeError(f"flite cannot say {names}: {said.stderr.strip()}")
        ends = [(f.rsplit(":", 1)[0], float(f.rsplit(":", 1)[1])) for f in said.stdout.split()]
        samples = read_wav(path)
        if self.voice in FLATTENED:
            samples = voice_flatten.softened_pulses(
                voice_flatten.flatten(samples, SAMPLE_RATE, PERIOD), SAMPLE_RATE)
        return samples, _starts(ends)


def stressed(names, last_stressed=None):
    """A phrase's phones as a lexicon entry gives them: every vowel with primary stress but the
    bridge and those after the index last_stressed (the frame after the diphone), unless the
    diphone ends in a stop that would be flapped before an unstressed vowel."""
    vowels = {p.mnemonic for p in phones() if p.kind == "vowel"}
    last = len(names) if last_stressed is None or names[last_stressed] in FLAPPED \
        else last_stressed
    return [name + ("0" if name == BRIDGE or k > last else "1") if name in vowels else name
            for k, name in enumerate(names) if name != SILENCE]


def flite_ends(names):
    """Where flite's kal16 ends each phone of a phrase, in seconds."""
    said = subprocess.run(["flite", "-voice", "kal16", "-psdur", "-p", " ".join(names), "-o", "none"],
                          capture_output=True, text=True, check=True)
    return [float(f.rsplit(":", 1)[1]) for f in said.stdout.split()]


class Festival:
    """One of festival's diphone voices on a flat pitch, one process for many phrases."""

    SCRIPT = """(voice_{voice})
(set! FP_F0 {pitch})
(define (narrix_say phones ends path)
  (let ((utt (eval (list 'Utterance 'Phones phones))))
    (Initialize utt)
    (Fixed_Prosody utt)
    (mapcar (lambda (s e) (item.set_feat s "end" e)) (utt.relation.items utt 'Segment) ends)
    (Wave_Synth utt)
    (utt.save.wave utt path 'riff)
    (format t "%s" path)
    (mapcar (lambda (s) (format t " %s:%f" (item.name s) (item.feat s "end")))
            (utt.relation.items utt 'Segment))
    (format t "\\n")))
"""

    def __init__(self, folder, voice):
        self.folder, self.voice = folder, voice

    def render(self, names, name="phrase"):
        return self.render_many([names], name)[0]

    def render_many(self, phrases, name="phrases"):
        """Each phrase with the lengths flite's kal16 gives its phones."""
        lines = [self.SCRIPT.format(voice=self.voice, pitch=PITCH_HZ)]
        paths = [os.path.join(self.folder, f"{name}-{k}.wav") for k in range(len(phrases))]
        for names, path in zip(phrases, paths):
            ends = " ".join(f"{end:.4f}" for end in flite_ends(names))
            lines.append(f"(narrix_say '({' '.join(names)}) '({ends}) \"{path}\")")
        said = subprocess.run(["festival", "--pipe"], input="\n".join(lines) + "\n",
                              capture_output=True, text=True)
        results = {}
        for line in said.stdout.splitlines():
            fields = line.split()
            if fields and fields[0] in paths:
                ends = [(f.rsplit(":", 1)[0], float(f.rsplit(":", 1)[1])) for f in fields[1:]]
                results[fields[0]] = (read_wav(fields[0]), _starts(ends))
        if len(results) != len(paths):
            raise RuntimeError(f"festival said {len(results)} of {len(paths)} phrases: "
                               f"{said.stderr.strip()[-500:]}")
        return [results[p] for p in paths]


def _starts(ends):
    """(phone, first sample) from (phone, end in seconds)."""
    starts, previous = [], 0.0
    for name, end in ends:
        starts.append((name, int(round(previous * SAMPLE_RATE))))
        previous = end
    return starts


def carrier(x, y):
    """The phones of a phrase holding x then y, and the index of x among them.

    A silence x starts the phrase, a silence y ends it; between the two stands whatever the
    database needs where it lacks the pair."""
    left = [SILENCE] if x.kind == "silence" else \
        [SILENCE, "t", FRAME_BEFORE.get(x.mnemonic, "aa")] if x.kind == "consonant" else \
        [SILENCE, "t"]
    right = [SILENCE] if y.kind == "silence" else \
        ["aa", "t", SILENCE] if y.kind == "consonant" else ["t", SILENCE]
    first = [] if x.kind == "silence" else [x.mnemonic]
    second = [] if y.kind == "silence" else [y.mnemonic]
    if x.mnemonic in NO_ONSET and y.kind != "vowel":
        first = first + [BRIDGE]
    if y.mnemonic in NO_AFTER_CONSONANT and (x.kind != "vowel" or x.mnemonic in R_COLOURED):
        second = [NO_AFTER_CONSONANT[y.mnemonic]]
    if x.kind == "silence":
        return [SILENCE] + second + right, 0, 1
    if y.kind == "silence":
        names = left + first + [SILENCE]
        return names, len(left), len(names) - 1
    return left + first + second + right, len(left), len(left) + len(first)


class Phrase:
    """One rendered phrase: its samples and where its phones start."""

    def __init__(self, samples, events):
        self.y = samples
        self.events = events
        frames = np.resize(self.y, (len(self.y) // PERIOD + 1) * PERIOD).reshape(-1, PERIOD)
        self.loud = float(np.percentile(np.sqrt((frames ** 2).mean(axis=1)), 95))

    def position(self, index):
        return self.events[index][1] if index < len(self.events) else float(len(self.y))

    def rms(self, start, end):
        start, end = max(0, int(start)), min(len(self.y), int(end))
        return float(np.sqrt(np.mean(self.y[start:end] ** 2))) if end > start else 0.0

    def window(self, start, length):
        out = np.zeros(length)
        a, b = max(0, start), min(len(self.y), start + length)
        if b > a:
            out[a - start:b - start] = self.y[a:b]
        return out

    def quietest_run(self, start, end):
        """Start and end of the longest quiet stretch in [start, end): a stop's closure."""
        step = PERIOD // 8
        starts = np.arange(int(start), max(int(start) + 1, int(end) - PERIOD + 1), step)
        levels = np.array([self.rms(s, s + PERIOD) for s in starts])
        quiet = levels <= 1.6 * levels.min() + 1e-3 * max(self.loud, 1.0)
        best, best_length, run = (int(start), int(start) + PERIOD), 0, None
        for index, is_quiet in enumerate(quiet):
            if is_quiet and run is None:
                run = index
            if run is not None and (not is_quiet or index == len(quiet) - 1):
                last = index if is_quiet else index - 1
                if last - run + 1 > best_length:
                    best_length = last - run + 1
                    best = (int(starts[run]), int(starts[last]) + PERIOD)
                run = None
        return best

    def release(self, start, end):
        """Where the sound rises most above the quietest it has been since start, in [start,
        end): a stop's release (a voiced stop's closure may be louder than the fading end of
        its release), or end when there is no room for a closure before it."""
        step = PERIOD // 8
        starts = np.arange(int(start), max(int(start) + 1, int(end) - PERIOD + 1), step)
        levels = np.array([self.rms(s, s + PERIOD) for s in starts])
        if len(levels) < 2:
            return end
        floor = np.minimum.accumulate(levels)[:-1] + 1e-3 * max(self.loud, 1.0)
        found = int(starts[1 + int(np.argmax(levels[1:] / floor))])
        return found if found - start >= PERIOD else end

    def middle(self, index, stop):
        """The middle of the phone at index (of a stop: of its closure before the release)."""
        start, end = self.position(index), self.position(index + 1)
        if stop:
            start, end = self.quietest_run(start, self.release(start, end))
        return (start + end) / 2


def pulse_offset(source):
    """Where pitch pulses lie on the grid of PERIOD samples: just before the loudest point of
    the periods of a long vowel."""
    samples, events = source.render([SILENCE, "m", "aa", "aa", "aa", "m", SILENCE])
    start, end = events[2][1] + PERIOD, events[5][1] - PERIOD
    periods = samples[start // PERIOD * PERIOD:end // PERIOD * PERIOD].reshape(-1, PERIOD)
    return (int(np.argmax(np.abs(periods).mean(axis=0))) - PULSE_LEAD) % PERIOD


class Unit:
    """A diphone: its blocks of PERIOD samples on the pulse grid, the first block of its
    second phone, and which blocks are voiced."""

    def __init__(self, blocks, second, frame_start=None, vowels=(False, False)):
        self.blocks, self.second = blocks, second
        self.voiced = voiced_blocks(blocks)
        # A vowel's blocks are voiced wherever they are heard at all.
        heard = np.sqrt((blocks ** 2).mean(axis=1)) >= VOWEL_LEVEL
        halves = np.arange(len(blocks)) >= second
        self.voiced |= heard & np.where(halves, vowels[1], vowels[0])
        if frame_start is not None:
            self.blocks = without_frame_ticks(self.blocks, self.voiced, frame_start)


def without_frame_ticks(blocks, voiced, frame_start):
    """The synthesizer starts each period of sound with a short tick, which is heard in
    unvoiced sound as a buzz at the recorded pitch: in unvoiced blocks it is smoothed away,
    around frame_start, where the synthesizer's periods begin in a block."""
    around = np.arange(PERIOD) - frame_start
    around = (around + PERIOD // 2) % PERIOD - PERIOD // 2
    dip = 1.0 - (1.0 - TICK_DEPTH) * np.exp(-0.5 * (around / TICK_WIDTH) ** 2)
    result = blocks.copy()
    result[~voiced] *= dip
    return result


def voiced_blocks(blocks):
    """Whether each block sounds voiced: loud enough, and like its neighbours a period apart
    (the pitch is flat)."""
    level = np.sqrt((blocks ** 2).mean(axis=1))
    result = np.zeros(len(blocks), dtype=bool)
    for k in range(len(blocks)):
        if level[k] < VOICED_LEVEL:
            continue
        similar = []
        for n in (k - 1, k + 1):
            if 0 <= n < len(blocks):
                a, b = blocks[k], blocks[n]
                similar.append(np.dot(a, b) / (np.sqrt(np.dot(a, a) * np.dot(b, b)) + 1e-9))
        result[k] = max(similar, default=0.0) >= VOICED_SIMILARITY
    return result


def unit_blocks(phrase, start, boundary, end, offset, vowels=(False, False), ticks=True):
    """The diphone between two cut points as blocks of PERIOD samples on the pulse grid, with
    boundary, where its second phone begins.

    The first and the last block are the halves that cross-fade with the neighbouring units,
    centred on the cut points; between them lie the unit's own blocks."""
    half = PERIOD // 2

    def on_grid(point):
        return offset + PERIOD * int(round((point - half - offset) / PERIOD))

    first, last = on_grid(start), on_grid(end)
    count = max(1, (last - first) // PERIOD)
    second = min(count, max(0, int(round((boundary - first) / PERIOD))))
    return Unit(np.stack([phrase.window(first + k * PERIOD, PERIOD) for k in range(count + 1)]),
                second, (-first) % PERIOD + TICK_LEAD if ticks else None, vowels)


def cut(phrase, names, x, y, at_x, at_y, offset, ticks=True):
    inventory = phones()
    if [e[0] for e in phrase.events] != names:
        raise RuntimeError(f"the synthesizer said {[e[0] for e in phrase.events]} for {names}")
    start = phrase.middle(at_x, inventory[x].stop)
    end = phrase.middle(at_y, inventory[y].stop)
    return unit_blocks(phrase, start, phrase.position(at_x + 1), end, offset,
                       (inventory[x].kind == "vowel", inventory[y].kind == "vowel"), ticks)


def _render(task):
    renderer, names, name, last_stressed = task
    return renderer.render(names, name, last_stressed)


def pairs():
    count = len(phones())
    return [(x, y) for x in range(count) for y in range(count)]


def render_units(source, jobs, folder):
    """Blocks of every diphone, in the order (x, y) -> x * phones + y."""
    inventory = phones()
    renderer = Flite(folder, source) if source in FLITE_VOICES else None
    offset = pulse_offset(renderer or Festival(folder, source))
    todo = [(x, y) for x, y in pairs() if not (x == 0 and y == 0)]
    phrases = {pair: carrier(inventory[pair[0]], inventory[pair[1]]) for pair in todo}
    if renderer is not None:
        # Flattening is Python's own work, which threads would take turns at.
        executor = concurrent.futures.ProcessPoolExecutor if source in FLATTENED else \
            concurrent.futures.ThreadPoolExecutor
        with executor(jobs) as pool:
            rendered = list(pool.map(_render, [
                (renderer, phrases[p][0], f"{p[0]}-{p[1]}", phrases[p][2]) for p in todo],
                chunksize=8))
    else:
        batches = [todo[k::jobs] for k in range(jobs)]

        def say(k):
            return Festival(folder, source).render_many([phrases[p][0] for p in batches[k]],
                                                        f"batch{k}")
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            done = list(pool.map(say, range(jobs)))
        by_pair = {p: r for batch, results in zip(batches, done) for p, r in zip(batch, results)}
        rendered = [by_pair[p] for p in todo]
    units = {(0, 0): Unit(np.zeros((SILENCE_BLOCKS + 1, PERIOD)), SILENCE_BLOCKS // 2)}
    for pair, (samples, events) in zip(todo, rendered):
        names, at_x, at_y = phrases[pair]
        units[pair] = cut(Phrase(samples, events), names, *pair, at_x, at_y, offset,
                          source not in FLATTENED)
    return [units[pair] for pair in pairs()], offset


def running_levels(path=LEVELS):
    """Each phone's level in running speech, in dB against its utterance's (fit_levels.py)."""
    with open(path, encoding="utf-8") as table:
        return json.load(table)["levels_db"]


def even_levels(units, levels=None):
    """Scales each diphone (in phone-pair order) so that each of its ends is as loud as the
    same phone's ends in the other diphones, with a gain gliding from one end to the other. A
    phone of levels (dB; a stop, cut in its closure, aside) is said at that level against the
    others instead, as the voice says it in running speech."""
    inventory = phones()
    count = len(inventory)

    def level(block):
        return float(np.sqrt(np.mean(block ** 2)))

    ends = [(level(unit.blocks[0]), level(unit.blocks[-1])) for unit in units]
    quiet = 0.05 * float(np.percentile([max(a, b) for a, b in ends], 95))
    heard = {}
    for pair, (start, end) in enumerate(ends):
        x, y = divmod(pair, count)
        heard.setdefault(x, []).append(start)
        heard.setdefault(y, []).append(end)
    target = {phone: float(np.median(values)) for phone, values in heard.items()}
    running = {k: 10 ** (levels[p.mnemonic] / 20) for k, p in enumerate(inventory)
               if levels and p.mnemonic in levels and not p.stop}
    if running:
        overall = float(np.median([target[k] / running[k] for k in running]))
        target.update({k: overall * value for k, value in running.items()})
    result = []
    for pair, (unit, (start, end)) in enumerate(zip(units, ends)):
        x, y = divmod(pair, count)
        # A quiet end (silence, a stop's closure) sets no gain of its own.
        gains = [target[p] / value if value > quiet and inventory[p].kind != "silence" else None
                 for p, value in ((x, start), (y, end))]
        if gains == [None, None]:
            result.append(unit)
            continue
        first, last = (g if g is not None else gains[1 - k] for k, g in enumerate(gains))
        first, last = (min(2.0, max(0.5, g)) for g in (first, last))
        ramp = np.geomspace(first, last, len(unit.blocks))
        unit.blocks = unit.blocks * ramp[:, None]
        result.append(unit)
    return result
