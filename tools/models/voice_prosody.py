"""The default voice's melody, computed in the graph from the sounds alone.

Every sound gets a pitch target in semitones above the pitch the units were recorded at,
which is the lowest the voice speaks:
- the baseline declines over each group of about GROUP_WORDS words, from DECLINE_FROM to
  DECLINE_TO semitones (a long text is one utterance, so the melody starts afresh in groups);
- a vowel with primary stress carries a pitch accent of PRIMARY_ACCENT semitones, one with
  secondary stress SECONDARY_ACCENT;
- over the last word, from its accented vowel on, the pitch falls to the recorded pitch at
  the end (the final fall).
The pitch glides linearly from one sound's middle to the next, which is where diphones join,
except that a vowel holds its pitch into the diphones it shares with consonants. How long
each sound lasts is voice_durations.py's.
"""
import numpy as np

GROUP_WORDS = 14
DECLINE_FROM = 4.5
DECLINE_TO = 0.0
PRIMARY_ACCENT = 5.5
SECONDARY_ACCENT = 2.0
VOWEL_HOLD = 0.35 # of a diphone of a vowel and a consonant, where the vowel's pitch holds
HIGHEST = 12.0  # semitones above the recorded pitch


def sound_pitch(g, vowel, stress, word):
    """Pitch targets (semitones, float) of n sounds.

    vowel is a boolean per sound, stress its stress (0 none, 1 secondary, 2 primary), word the
    index of its word.
    """
    count = g.op("Shape", [vowel])
    index = g.arange(count)
    first_word = g.first(word, g.i64(0))
    words = g.to_float(g.op("Sub", [g.last(word, g.i64(0)), g.op("Sub", [first_word, g.i64(1)])]))
    word = g.to_float(g.op("Sub", [word, first_word]))

    # Declination: the fraction of its group each word lies at.
    groups = g.op("Max", [g.op("Round", [g.op("Div", [words, g.f32(GROUP_WORDS)])]), g.f32(1)])
    along = g.op("Mod", [g.op("Div", [g.op("Mul", [word, groups]), words]), g.f32(1)], fmod=1)
    pitch = g.op("Add", [g.op("Mul", [along, g.f32(DECLINE_TO - DECLINE_FROM)]), g.f32(DECLINE_FROM)])

    # Accents by stress, on vowels only.
    kind = g.op("Add", [g.op("Mul", [stress, g.i64(2)]), g.to_int(vowel)])
    accents = np.array([0, 0, 0, SECONDARY_ACCENT, 0, PRIMARY_ACCENT], np.float32)
    pitch = g.op("Add", [pitch, g.op("Gather", [g.const("accent", accents), kind])])

    # The final fall: from the last word's first accented vowel (or its first sound when it
    # has none) down to the recorded pitch at the end.
    end = g.op("Reshape", [count, g.i64()])
    in_last = g.op("Equal", [word, g.op("Sub", [words, g.f32(1)])])
    accented = g.op("Equal", [kind, g.i64(5)])
    nucleus = g.op("ReduceMin", [g.op("Concat", [g.where(g.op("And", [in_last, accented]), index, end),
                                                 count], axis=0)], keepdims=0)
    start = g.op("ReduceMin", [g.op("Concat", [g.where(in_last, index, end), count], axis=0)],
                 keepdims=0)
    start = g.where(g.op("Less", [nucleus, end]), nucleus, start)
    peak = g.op("Gather", [g.op("Concat", [pitch, g.f32(0)], axis=0), start])
    progress = g.op("Div", [g.to_float(g.op("Sub", [index, start])),
                            g.to_float(g.op("Sub", [end, start]))])
    falling = g.op("Mul", [peak, g.op("Sub", [g.f32(1), progress])])
    pitch = g.where(g.op("Greater", [index, start]), falling, pitch)
    return g.op("Clip", [pitch, g.scalar_f32(0), g.scalar_f32(HIGHEST)])


def period_of(g, semitones, recorded_period):
    """The pitch period in samples (float) of a pitch so many semitones above the recorded."""
    return g.op("Mul", [g.scalar_f32(recorded_period),
                        g.op("Exp", [g.op("Mul", [semitones, g.scalar_f32(-np.log(2) / 12)])])])
