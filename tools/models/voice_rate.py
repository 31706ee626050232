"""How the default voice speaks faster or slower than its own rate: length_scale, in the graph.

At length_scale s the speech from its first sound to its last lasts s times as long as at 1.
Faster speech shortens every sound alike. Slower speech puts a pause after every word once s
is above PAUSE_FROM, PAUSE_SECONDS long for each unit of scale above it, and stretches every
sound alike by what is left of the s times:

    k = (s * B - P) / B,   B the speech's length at scale 1, P the pauses' length,

so that slow speech keeps the pace it is asked for without drawling its sounds. The silence
before and after the utterance changes s times. At s = 1 there are no pauses and k is exactly
1: the voice's own rate is said as before, to the bit.

Measured with the recognizer of make voice-rates: slow speech stretched alike runs its words
together and is heard far worse than the voice's own rate; the pauses bring it back to that
rate's errors. Stretching vowels more than consonants did not help slow speech, and shortening
them more made fast speech worse, so every sound keeps its share.
"""
# Slower than this (83 % of the voice's rate) words are parted by pauses; the recognizer hears
# the short pauses just above 1 worse than none.
PAUSE_FROM = 1.2
PAUSE_SECONDS = 0.3  # a pause's length for each unit of scale above PAUSE_FROM


def word_pauses(g, scale, word, said):
    """The sounds with a pause after every word when the scale ([1]) is above PAUSE_FROM.
    word numbers each sound's word; said is a list of (values per sound, value of a pause or
    None for the value of the sound before it). Returns those values with the pauses among
    them, whether each is a pause, and the seconds of a pause ([1])."""
    seconds = g.op("Mul", [g.op("Max", [g.op("Sub", [scale, g.f32(PAUSE_FROM)]), g.f32(0)]),
                           g.f32(PAUSE_SECONDS)])
    following = g.tail(g.op("Concat", [word, g.last(word, g.i64(0))], axis=0), 1)
    word_end = g.op("Greater", [following, word])  # the last sound's is its own word's
    word_end = g.op("And", [word_end, g.op("Greater", [seconds, g.f32(0)])])
    # Each sound takes one slot, and a word's last sound one more for the pause after it.
    slots = g.op("Add", [g.to_int(word_end), g.i64(1)])
    ends = g.cumsum(slots)
    owner = g.owners(ends, g.last(ends, g.i64(0)))
    pause = g.op("Greater", [g.op("Sub", [g.arange(g.op("Shape", [owner])),
                                          g.op("Gather", [g.op("Sub", [ends, slots]), owner])]),
                             g.i64(0)])
    result = []
    for values, pause_value in said:
        values = g.op("Gather", [values, owner])
        result.append(values if pause_value is None else g.where(pause, pause_value, values))
    return result, pause, seconds


def scaled(g, length, recorded, pause, scale):
    """The sounds' lengths (float, their stretches of their recorded blocks) at scale ([1]):
    recorded (float) is how many blocks each sound has, pause (bool) which are pauses, whose
    lengths stay as they are; the others change by k."""
    zero = g.f32(0)
    said = g.op("Mul", [length, recorded])
    speech = g.op("ReduceSum", [g.where(pause, zero, said)], keepdims=1)
    pauses = g.op("ReduceSum", [g.where(pause, said, zero)], keepdims=1)
    k = g.op("Div", [g.op("Sub", [g.op("Mul", [scale, speech]), pauses]),
                     g.op("Max", [speech, g.f32(1e-6)])])
    # Many short words at a scale far above any rate could leave the sounds shorter than at
    # scale 1: they keep at least that, and the speech lasts a little longer than s times.
    k = g.op("Max", [k, g.op("Min", [scale, g.f32(1)])])
    return g.where(pause, length, g.op("Mul", [length, k]))
