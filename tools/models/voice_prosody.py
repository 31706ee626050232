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
PRIMARY_ACCENT = 3.0
SECONDARY_ACCENT = 1.5
PRIMARY_LONGER = 1.2
SECONDARY_LONGER = 1.1
FINAL_LONGER = 1.4
VOWEL_HOLD = 0.35 # of a diphone of a vowel and a consonant, where the vowel's pitch holds
HIGHEST = 12.0  # semitones above the recorded pitch


def sound_prosody(g, vowel, primary, secondary, word):
    """Pitch targets (semitones, float) and length factors (float) of n sounds.

    vowel, primary and secondary are booleans per sound; word is the index of its word.
    """
    count = g.op("Shape", [vowel])
    index = g.arange(count)
    none = g.i64(0)
    first_word = g.first(word, none)
    last_word = g.last(word, none)
    words = g.to_float(g.op("Add", [g.op("Sub", [last_word, first_word]), g.scalar_i64(1)]))
    word = g.to_float(g.op("Sub", [word, first_word]))

    # Declination: the fraction of its group each word lies at.
    groups = g.op("Max", [g.op("Floor", [g.op("Add", [g.op("Div", [words, g.scalar_f32(GROUP_WORDS)]),
                                                      g.scalar_f32(0.5)])]), g.scalar_f32(1)])
    along = g.op("Div", [g.op("Mul", [word, groups]), words])
    along = g.op("Sub", [along, g.op("Floor", [along])])
    pitch = g.op("Sub", [g.scalar_f32(DECLINE_FROM),
                         g.op("Mul", [along, g.scalar_f32(DECLINE_FROM - DECLINE_TO)])])

    accented = g.op("And", [vowel, primary])
    lesser = g.op("And", [vowel, g.op("And", [secondary, g.op("Not", [primary])])])
    zero = g.scalar_f32(0)
    pitch = g.op("Add", [pitch, g.where(accented, g.scalar_f32(PRIMARY_ACCENT),
                                        g.where(lesser, g.scalar_f32(SECONDARY_ACCENT), zero))])
    length = g.where(accented, g.scalar_f32(PRIMARY_LONGER),
                     g.where(lesser, g.scalar_f32(SECONDARY_LONGER), g.scalar_f32(1)))

    # The final fall: from the last word's first accented vowel (or its first sound when it
    # has none) down to the recorded pitch at the end.
    in_last = g.op("Equal", [word, g.op("Sub", [words, g.scalar_f32(1)])])
    end = g.op("Reshape", [count, g.i64()])
    nucleus = g.where(g.op("And", [in_last, accented]), index, end)
    nucleus = g.op("ReduceMin", [g.op("Concat", [nucleus, count], axis=0)], keepdims=0)
    start = g.op("ReduceMin", [g.op("Concat", [g.where(in_last, index, end), count], axis=0)],
                 keepdims=0)
    start = g.where(g.op("Less", [nucleus, end]), nucleus, start)
    peak = g.op("Gather", [g.op("Concat", [pitch, g.f32(0)], axis=0), start])
    progress = g.op("Div", [g.to_float(g.op("Sub", [index, start])),
                            g.to_float(g.op("Sub", [end, start]))])
    falling = g.op("Mul", [peak, g.op("Sub", [g.scalar_f32(1), progress])])
    pitch = g.where(g.op("Greater", [index, start]), falling, pitch)
    pitch = g.op("Clip", [pitch, g.scalar_f32(0), g.scalar_f32(HIGHEST)])

    # The last syllable: the last vowel and whatever follows it.
    last_vowel = g.op("ReduceMax", [g.op("Concat", [g.where(vowel, index, g.scalar_i64(-1)),
                                                    g.i64(-1)], axis=0)], keepdims=0)
    last_vowel = g.where(g.op("Less", [last_vowel, g.scalar_i64(0)]),
                         g.op("Reshape", [count, g.i64()]), last_vowel)
    final = g.op("GreaterOrEqual", [index, last_vowel])
    length = g.op("Mul", [length, g.where(final, g.scalar_f32(FINAL_LONGER), g.scalar_f32(1))])
    return pitch, length


def period_of(g, semitones, recorded_period):
    """The pitch period in samples (float) of a pitch so many semitones above the recorded."""
    return g.op("Mul", [g.scalar_f32(recorded_period),
                        g.op("Exp", [g.op("Mul", [semitones, g.scalar_f32(-np.log(2) / 12)])])])
