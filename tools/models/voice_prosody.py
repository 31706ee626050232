"""The default voice's melody and timing, computed in the graph from the sounds alone.

Every sound gets a pitch target in semitones above the pitch the units were recorded at,
which is the lowest the voice speaks, and a length factor:
- the baseline declines over each group of about GROUP_WORDS words, from DECLINE_FROM to
  DECLINE_TO semitones (a long text is one utterance, so the melody starts afresh in groups);
- a vowel with primary stress carries a pitch accent of PRIMARY_ACCENT semitones and is
  PRIMARY_LONGER times as long; secondary stress gets SECONDARY_ACCENT and SECONDARY_LONGER;
- over the last word, from its accented vowel on, the pitch falls to the recorded pitch at
  the end (the final fall), and the last vowel with the sounds after it is FINAL_LONGER
  times as long.
The pitch glides linearly from one sound's middle to the next, which is where diphones join,
except that a vowel holds its pitch into the diphones it shares with consonants.
"""
import numpy as np

GROUP_WORDS = 14
DECLINE_FROM = 4.5
DECLINE_TO = 0.5
CONSONANT_LONGER = 1.1  # the recorded units' lengths, for a listening pace
VOWEL_LONGER = 1.3
PRIMARY_ACCENT = 3.0
SECONDARY_ACCENT = 1.5
PRIMARY_LONGER = 1.2
SECONDARY_LONGER = 1.1
FINAL_LONGER = 1.4
VOWEL_HOLD = 0.35 # of a diphone of a vowel and a consonant, where the vowel's pitch holds
HIGHEST = 12.0  # semitones above the recorded pitch


def sound_prosody(g, vowel, stress, word):
    """Pitch targets (semitones, float) and length factors (float) of n sounds.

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

    # Accents and lengths by stress, on vowels only.
    kind = g.op("Add", [g.op("Mul", [stress, g.i64(2)]), g.to_int(vowel)])
    accents = np.array([0, 0, 0, SECONDARY_ACCENT, 0, PRIMARY_ACCENT], np.float32)
    longer = np.array([CONSONANT_LONGER, VOWEL_LONGER] * 3, np.float32) * \
        np.array([1, 1, 1, SECONDARY_LONGER, 1, PRIMARY_LONGER], np.float32)
    pitch = g.op("Add", [pitch, g.op("Gather", [g.const("accent", accents), kind])])
    length = g.op("Gather", [g.const("longer", longer), kind])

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
    pitch = g.op("Clip", [pitch, g.scalar_f32(0), g.scalar_f32(HIGHEST)])

    # The last syllable: the last vowel and whatever follows it.
    last_vowel = g.op("ReduceMax", [g.op("Concat", [g.where(vowel, index, g.i64(-1)),
                                                    g.i64(-1)], axis=0)], keepdims=0)
    last_vowel = g.where(g.op("Less", [last_vowel, g.scalar_i64(0)]), end, last_vowel)
    final = g.op("GreaterOrEqual", [index, last_vowel])
    length = g.op("Mul", [length, g.where(final, g.f32(FINAL_LONGER), g.f32(1))])
    return pitch, length


def period_of(g, semitones, recorded_period):
    """The pitch period in samples (float) of a pitch so many semitones above the recorded."""
    return g.op("Mul", [g.scalar_f32(recorded_period),
                        g.op("Exp", [g.op("Mul", [semitones, g.scalar_f32(-np.log(2) / 12)])])])
