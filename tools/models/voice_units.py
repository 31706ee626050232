"""Diphone units of the default voice, rendered with espeak-ng and cut into pitch periods.

Every pair of phones (x, y) is said once by espeak-ng, through its library libespeak-ng,
with its Klatt synthesizer and a flat pitch: inside a short nonsense word (a carrier) that
stands between two other words, so that its sounds get the lengths they have inside a
sentence. The library reports
where each phoneme starts; the diphone is the stretch from the middle of x to the middle of y
(for a stop: the middle of its closure). The sound is resampled so that every pitch period
lasts exactly PERIOD samples, and the diphone is stored as a run of PERIOD-sample blocks whose
boundaries lie on its pitch pulses, so that blocks from different units follow each other
without breaking the voice's periodicity. Last, each diphone's loudness is evened out
towards that of the same phones in the other diphones.

Where the pulses lie is found by comparing one period of sound with a reference period of
the same phone. The references come from calibration words that hold each voiced phone in
one unbroken stretch of voicing beside an "ɑ", whose own reference fixes the common phase.
"""
import ctypes
import os
import shutil
import tempfile

import numpy as np

from voice_phones import phones

SAMPLE_RATE = 22050
PERIOD = 220              # samples per pitch period of every unit: 100.2 Hz, the lowest pitch
ESPEAK_VOICE = "en-us"
ESPEAK_PITCH_HZ = 108     # the voice-file pitch; espeak-ng then speaks at about PERIOD
ESPEAK_RATE = 175         # words per minute
# espeak-ng's Klatt synthesizer (variant 3): far clearer to a recognizer than its default
# formant synthesizer, whose units gave a word error rate of about 30 %.
ESPEAK_KLATT = 3
PHASE_TOLERANCE = 8       # samples two pulse estimates of one unit may differ
SILENCE_BLOCKS = 10       # length of the unit between two silences
TRAILING_SILENCE = 1100   # samples of silence after each rendered phrase

# Phonemes espeak-ng may insert between two vowels, or after an r-coloured vowel.
INSERTED = {";", "r", "r-"}
VOICELESS_STOPS = {"p", "t", "k", "tS"}
VOICELESS = VOICELESS_STOPS | {"f", "s", "S", "T", "h"}
STOPS = {p.mnemonic for p in phones() if p.stop}


class Espeak:
    """espeak-ng's library in synchronous mode, with phoneme events, on a private voice."""

    PHONEME_EVENT = 7
    LIST_TERMINATED = 0
    OUTPUT_SYNCHRONOUS = 2
    INITIALIZE_PHONEME_EVENTS = 1
    RATE_PARAMETER = 1
    CHARS_UTF8 = 1
    PHONEMES = 0x100

    class Event(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("unique_identifier", ctypes.c_uint),
                    ("text_position", ctypes.c_int), ("length", ctypes.c_int),
                    ("audio_position", ctypes.c_int), ("sample", ctypes.c_int),
                    ("user_data", ctypes.c_void_p), ("id", ctypes.c_char * 8)]

    def __init__(self):
        self.lib = ctypes.CDLL("libespeak-ng.so.1")
        self.lib.espeak_Info.restype = ctypes.c_char_p
        folder = tempfile.mkdtemp(prefix="narrix-espeak-")
        try:
            self._private_data(folder)
            rate = self.lib.espeak_Initialize(self.OUTPUT_SYNCHRONOUS, 0, folder.encode(),
                                              self.INITIALIZE_PHONEME_EVENTS)
            if rate != SAMPLE_RATE:
                raise RuntimeError(f"espeak-ng speaks at {rate} Hz, expected {SAMPLE_RATE}")
            if self.lib.espeak_SetVoiceByName(f"{ESPEAK_VOICE}+narrix-flat".encode()) != 0:
                raise RuntimeError("espeak-ng cannot load its voice")
        finally:
            shutil.rmtree(folder, ignore_errors=True)  # the voice and its data are loaded now
        callback_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short),
                                         ctypes.c_int, ctypes.POINTER(self.Event))
        self._callback = callback_type(self._collect)
        self.lib.espeak_SetSynthCallback(self._callback)
        self.lib.espeak_SetParameter(self.RATE_PARAMETER, ESPEAK_RATE, 0)
        self._chunks, self._events = [], []

    def _private_data(self, folder):
        """espeak-ng's data folder, linked, plus a Klatt voice variant without pitch movement."""
        self.lib.espeak_ng_InitializePath(None)
        system = ctypes.c_char_p()
        self.lib.espeak_Info(ctypes.byref(system))
        system = system.value.decode()
        data = os.path.join(folder, "espeak-ng-data")
        os.makedirs(os.path.join(data, "voices", "!v"))
        for entry in sorted(os.listdir(system)):
            if entry != "voices":
                os.symlink(os.path.join(system, entry), os.path.join(data, entry))
        for entry in sorted(os.listdir(os.path.join(system, "voices"))):
            if entry != "!v":
                os.symlink(os.path.join(system, "voices", entry), os.path.join(data, "voices", entry))
        with open(os.path.join(data, "voices", "!v", "narrix-flat"), "w") as variant:
            variant.write("name narrix-flat\nlanguage variant\ngender male\n"
                          f"pitch {ESPEAK_PITCH_HZ} {ESPEAK_PITCH_HZ}\nflutter 0\nroughness 0\n"
                          f"klatt {ESPEAK_KLATT}\n")

    def _collect(self, wav, count, events):
        if count > 0:
            self._chunks.append(np.ctypeslib.as_array(wav, (count,)).copy())
        index = 0
        while events[index].type != self.LIST_TERMINATED:
            event = events[index]
            if event.type == self.PHONEME_EVENT:
                name = event.id.split(b"\0")[0].decode()
                if not name.startswith("_"):  # pauses
                    self._events.append((name, event.sample))
            index += 1
        return 0

    def render(self, words):
        """Samples (float) and (phoneme, first sample) events for words of phoneme mnemonics."""
        self._chunks, self._events = [], []
        text = ("[[" + " ".join("|".join(word) for word in words) + "]]").encode()
        self.lib.espeak_Synth(text, len(text) + 1, 0, 1, 0, self.CHARS_UTF8 | self.PHONEMES,
                              None, None)
        self.lib.espeak_Synchronize()
        samples = np.concatenate(self._chunks).astype(np.float64) if self._chunks else np.zeros(0)
        # The silence espeak-ng appends depends on what it said before: make it fixed.
        sounding = np.nonzero(samples)[0]
        end = int(sounding[-1]) + 1 if len(sounding) else 0
        samples = np.concatenate([samples[:end], np.zeros(TRAILING_SILENCE)])
        return samples, [(name, min(position, end)) for name, position in self._events]

    def close(self):
        self.lib.espeak_Terminate()


def stressed(phone):
    return phone.kind == "vowel" and phone.mnemonic.startswith("'")


def voiced(phone):
    return phone.kind == "vowel" or (phone.kind == "consonant" and phone.mnemonic not in VOICELESS)


# Words said before and after a carrier word, so that it is neither first nor last in its
# phrase and its sounds get the lengths they have inside a sentence.
BEFORE = ["D", "@"]
AFTER = ["d", "'A:", "t"]


def carrier(x, y):
    """Words holding a nonsense word with x then y, and the position of x among their sounds.

    The nonsense word always has one stressed syllable; a t or d before an unstressed vowel
    follows a consonant so that it is not flapped; y is never the last sound of the word
    unless it is silence. A silence x starts the phrase, a silence y ends it.
    """
    need_stress = not (stressed(x) or stressed(y))
    if x.kind == "silence":
        left = []
    elif x.kind == "consonant":
        left = ["t", "'A:"] if need_stress else ["t", "@"]
        if x.mnemonic in ("t", "d") and y.kind == "vowel" and not stressed(y):
            left.append("n")
    elif stressed(x):
        left = ["h"]
    else:
        left = ["t", "'A:", "h"] if need_stress else ["h"]
    supply_stress = need_stress and x.kind == "silence"
    if y.kind == "silence":
        right = []
    elif y.kind == "consonant":
        right = ["'A:", "t"] if supply_stress else [",@"]
    else:
        right = ["t", "'A:"] if supply_stress else ["t", "@"]
    middle = [p.mnemonic for p in (x, y) if p.kind != "silence"]
    before = [] if x.kind == "silence" else [BEFORE]
    after = [] if y.kind == "silence" else [AFTER]
    return before + [left + middle + right] + after, len(before and BEFORE) + len(left)


def measure_period(espeak):
    """The pitch period espeak-ng speaks with on the private voice, in samples (fractional)."""
    samples, events = espeak.render([["m", "'A:", "A:", "A:", "m"]])
    start, end = int(events[1][1]) + 400, int(events[4][1]) - 400
    segment = samples[start:end] - samples[start:end].mean()
    # Near the period asked for, so that a multiple of it cannot win.
    low, high = int(PERIOD * 0.75), int(PERIOD * 1.33)
    scores = []
    for lag in range(low, high):
        a, b = segment[:-lag], segment[lag:]
        scores.append(np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b)))
    scores = np.array(scores)
    best = int(np.argmax(scores[1:-1])) + 1
    left, mid, right = scores[best - 1], scores[best], scores[best + 1]
    return low + best + 0.5 * (left - right) / (left - 2 * mid + right)


class Carrier:
    """One rendered phrase, resampled so that a pitch period lasts PERIOD samples."""

    def __init__(self, espeak, ratio, words):
        samples, events = espeak.render(words)
        count = int(round(len(samples) * ratio))
        self.y = np.fft.irfft(np.fft.rfft(samples), count) * (count / len(samples))
        self.events = [(name, position * count / len(samples)) for name, position in events]
        frames = np.resize(self.y, (len(self.y) // PERIOD + 1) * PERIOD).reshape(-1, PERIOD)
        self.loud = float(np.percentile(np.sqrt((frames ** 2).mean(axis=1)), 95))
        self.sound_end = len(self.y) - int(round(TRAILING_SILENCE * count / len(samples)))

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

    def is_stop(self, index):
        """Whether the phoneme at index is a stop; "#" marks espeak-ng's flapped variants."""
        return index < len(self.events) and self.events[index][0].rstrip("#") in STOPS

    def closure(self, index):
        """The closure of the stop whose event is at index: a voiceless stop is released at
        its event, a voiced one closes there."""
        previous_mid = (self.position(index - 1) + self.position(index)) / 2 if index > 0 else 0.0
        if self.events[index][0].rstrip("#") in VOICELESS_STOPS:
            end = self.position(index) + PERIOD // 8
        else:
            end = min(self.position(index + 1), self.sound_end)
        return self.quietest_run(previous_mid, end)

    def middle(self, index):
        """The middle of the phoneme whose event is at index (of a stop: of its closure)."""
        if self.is_stop(index):
            start, end = self.closure(index)
            return (start + end) / 2
        end = self.position(index + 1)
        if self.is_stop(index + 1):
            end = min(end, max(self.position(index) + PERIOD, self.closure(index + 1)[0]))
        return (self.position(index) + end) / 2

    def periods(self, centre):
        """Four periods around centre, folded into one, and whether they sound voiced."""
        start = int(round(centre)) - 2 * PERIOD
        periods = self.window(start, 4 * PERIOD).reshape(4, PERIOD)
        if np.sqrt((periods ** 2).mean()) < 0.05 * self.loud:
            return start, periods.sum(axis=0), False
        similar = []
        for a, b in zip(periods[:-1], periods[1:]):
            norm = np.sqrt(np.dot(a, a) * np.dot(b, b))
            similar.append(np.dot(a, b) / norm if norm > 0 else 0.0)
        return start, periods.sum(axis=0), bool(np.mean(similar) >= 0.5)


def best_shift(period, reference):
    """The circular shift of reference that matches period best."""
    correlation = np.fft.irfft(np.fft.rfft(period) * np.conj(np.fft.rfft(reference)), PERIOD)
    return int(np.argmax(correlation))


def absolute(start, period):
    """A folded period that began at sample start, indexed by position modulo PERIOD."""
    return np.roll(period, start % PERIOD)


def pulse_references(espeak, ratio):
    """A reference period for every voiced phone, all in one common phase."""
    inventory = phones()
    anchor = None
    references = {}
    for index, phone in enumerate(inventory):
        if not voiced(phone):
            continue
        if phone.kind == "vowel":
            mnemonics, at = ["m", "'A:", "m", phone.mnemonic, "m", "A:"], 3
        else:
            mnemonics, at = ["m", "'A:", phone.mnemonic, "A:"], 2
        word = Carrier(espeak, ratio, [mnemonics])
        if len(word.events) != len(mnemonics):
            raise RuntimeError(f"espeak-ng said {[e[0] for e in word.events]} for {mnemonics}")
        anchor_period = absolute(*word.periods(word.middle(1))[:2])
        if anchor is None:
            anchor = anchor_period
        shift = best_shift(anchor_period, anchor)
        references[index] = np.roll(absolute(*word.periods(word.middle(at))[:2]), -shift)
    # Phase 0 of the common frame: the strongest peak of the anchor, the pulse.
    pulse = int(np.argmax(anchor))
    return {index: np.roll(reference, -pulse) for index, reference in references.items()}


def pulse_phase(carrier, centre, reference):
    """Where the pulses lie modulo PERIOD around centre, or None when it is not voiced."""
    if reference is None:
        return None
    start, period, is_voiced = carrier.periods(centre)
    if not is_voiced:
        return None
    return (start + best_shift(period, reference)) % PERIOD


def unit_blocks(carrier, start, end, start_reference, end_reference):
    """The diphone between two cut points as blocks of PERIOD samples on its pulses.

    The first and the last block are the halves that cross-fade with the neighbouring units,
    centred on the cut points; between them lie the unit's own blocks.
    """
    half = PERIOD // 2
    phase_start = pulse_phase(carrier, start, start_reference)
    phase_end = pulse_phase(carrier, end, end_reference)
    phase = phase_start if phase_start is not None else phase_end

    def on_grid(point, grid):
        if grid is None:
            return int(round(point - half))
        return grid + PERIOD * int(round((point - half - grid) / PERIOD))

    first = on_grid(start, phase)
    apart = phase_start is not None and phase_end is not None and \
        min((phase_start - phase_end) % PERIOD, (phase_end - phase_start) % PERIOD) > PHASE_TOLERANCE
    last = on_grid(end, phase_end if apart else phase)
    count = max(1, int(round((last - first) / PERIOD)))
    positions = [first + k * PERIOD for k in range(count + 1)]
    if apart:
        # Voicing restarted inside the unit: change grids where the sound is quietest.
        seam = min(range(1, count + 1),
                   key=lambda k: (carrier.rms(first + k * PERIOD - half, first + k * PERIOD + half), k))
        positions = positions[:seam] + [last - (count - k) * PERIOD for k in range(seam, count + 1)]
    return np.stack([carrier.window(p, PERIOD) for p in positions])


def render_unit(espeak, ratio, references, x_index, y_index):
    """Blocks of the diphone (x, y): float array [frames + 1, PERIOD]."""
    inventory = phones()
    x, y = inventory[x_index], inventory[y_index]
    if x.kind == "silence" and y.kind == "silence":
        return np.zeros((SILENCE_BLOCKS + 1, PERIOD))
    words, at = carrier(x, y)
    word = Carrier(espeak, ratio, words)
    sounds = sum(len(w) for w in words)
    after = at + (x.kind != "silence")
    if len(word.events) == sounds + 1 and x.kind != "silence" and \
            y.kind != "silence" and word.events[after][0] in INSERTED:
        after += 1  # a glide espeak-ng put between the two: part of the diphone
    elif len(word.events) != sounds:
        raise RuntimeError(f"espeak-ng said {[e[0] for e in word.events]} for {words}")
    start = 0.0 if x.kind == "silence" else word.middle(at)
    end = float(len(word.y)) if y.kind == "silence" else word.middle(after)
    return unit_blocks(word, start, end, references.get(x_index), references.get(y_index))


def even_levels(units):
    """Scales each diphone (in phone-pair order) so that each of its ends is as loud as the
    same phone's ends in the other diphones, with a gain gliding from one end to the other."""
    inventory = phones()
    count = len(inventory)

    def level(block):
        return float(np.sqrt(np.mean(block ** 2)))

    ends = [(level(blocks[0]), level(blocks[-1])) for blocks in units]
    quiet = 0.05 * float(np.percentile([max(a, b) for a, b in ends], 95))
    heard = {}
    for pair, (start, end) in enumerate(ends):
        x, y = divmod(pair, count)
        heard.setdefault(x, []).append(start)
        heard.setdefault(y, []).append(end)
    target = {phone: float(np.median(values)) for phone, values in heard.items()}
    result = []
    for pair, (blocks, (start, end)) in enumerate(zip(units, ends)):
        x, y = divmod(pair, count)
        # A quiet end (silence, a stop's closure) sets no gain of its own.
        gains = [target[p] / value if value > quiet and inventory[p].kind != "silence" else None
                 for p, value in ((x, start), (y, end))]
        if gains == [None, None]:
            result.append(blocks)
            continue
        first, last = (g if g is not None else gains[1 - k] for k, g in enumerate(gains))
        first, last = (min(2.0, max(0.5, g)) for g in (first, last))
        ramp = np.geomspace(first, last, len(blocks))
        result.append(blocks * ramp[:, None])
    return result
