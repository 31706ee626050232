"""Function words of the default voice: the short words a reader leaves unaccented.

The graph knows no words, only their sounds, so a word is told by its phones: each word gets a
code, the sum of its phones' indices times BASE to the power of their places in it (silence
left out), and a word whose code is that of one of FUNCTION_WORDS (as the text conversion
writes them, stress marks aside) is a function word. Its vowels carry no pitch accent and take
the lengths of unstressed sounds in function words (voice_durations.py). Those of REDUCED, said
weakly in running speech, have their vowel said as a schwa (REDUCTION), unless they end the
utterance ("what is it for").
"""
import numpy as np
from onnx import TensorProto, helper

from voice_phones import PRIMARY_STRESS, SECONDARY_STRESS, phones, sounds_of

# Articles, pronouns and their possessives, prepositions, conjunctions and auxiliaries of one
# syllable; words that are often stressed (negations, demonstratives, question words) are not.
FUNCTION_WORDS = """
ə æn ən ðə ði ðæt ðət
aɪ ju wi hi ʃi ðeɪ ɪt mi hɪm həɹ ʌs ðɛm
maɪ jɔɹ jʊɹ hɪz ɪts aʊəɹ ðɛɹ
æt ʌv əv tu tə fɔɹ fəɹ ɪn ɑn ɔn wɪð wɪθ baɪ fɹʌm ɪntu æz əz ðæn
ænd ənd bʌt ɔɹ əɹ ɪf
ɪz æm ɑɹ wɑz wʌz wəɹ bi bɪn hæz hæv hæd həv dʌz
wɪl wʊd ʃæl ʃʊd kæn kən kʊd meɪ maɪt mʌst
""".split()
# Function words whose vowel becomes a schwa in running speech, as a dictionary gives their
# full forms: to, into. (Said with a schwa, the other weak forms were understood less well.)
REDUCED = "tu ɪntu".split()
REDUCTION = {"uw": "ax"}
BASE = 64      # above every phone index
LONGEST = 7    # phones of the longest function word, at least


def word_code(phones):
    """The code of a word of phone indices (silence, 0, left out)."""
    phones = [p for p in phones if p]
    return sum(int(p) * BASE ** min(k, LONGEST) for k, p in enumerate(phones))


def codes(words=FUNCTION_WORDS):
    """The codes of words (FUNCTION_WORDS), sorted, one each."""
    found = set()
    for word in words:
        assert PRIMARY_STRESS not in word and SECONDARY_STRESS not in word
        phones = [p for p, _, _ in sounds_of(word)]
        assert 0 < len(phones) <= LONGEST, word
        found.add(word_code(phones))
    return np.array(sorted(found), dtype=np.int64)


def reduction_table():
    """Per phone index: the phone a reduced function word says in its place."""
    inventory = phones()
    index = {p.mnemonic: k for k, p in enumerate(inventory)}
    return np.array([index[REDUCTION.get(p.mnemonic, p.mnemonic)] for p in inventory], np.int64)


def is_function(phone, word, words=FUNCTION_WORDS):
    """Per sound (numpy phone indices and non-decreasing word numbers): whether its word is a
    function word (one of words), as the graph finds it."""
    phone, word = np.asarray(phone, dtype=np.int64), np.asarray(word, dtype=np.int64)
    table = set(codes(words).tolist())
    result = np.zeros(len(phone), dtype=bool)
    for w in np.unique(word):
        at = word == w
        phones = phone[at]
        result[at] = np.count_nonzero(phones) <= LONGEST and word_code(phones) in table
    return result


def said(phone, word):
    """The phones the graph says for sounds (numpy phone indices, non-decreasing word
    numbers): those of reduced function words before the last word changed."""
    phone, word = np.asarray(phone, dtype=np.int64), np.asarray(word, dtype=np.int64)
    reduce = is_function(phone, word, REDUCED)
    if len(word):
        reduce &= word != word[-1]
    return np.where(reduce, reduction_table()[phone], phone)


def function_sounds(g, phone, word):
    """The graph's bool per sound, whether its word is a function word, and the phones said:
    those of a reduced function word before the last word changed. phone (int), word (int,
    non-decreasing)."""
    zero = helper.make_tensor("zero", TensorProto.INT64, [1], [0])
    sounding = g.to_int(g.op("Greater", [phone, g.i64(0)]))
    word = g.op("Sub", [word, g.first(word, g.i64(0))])
    words = g.op("ConstantOfShape", [g.op("Add", [g.last(word, g.i64(0)), g.i64(1)])], value=zero)
    counts = g.op("ScatterElements", [words, word, sounding], axis=0, reduction="add")
    place = g.op("Sub", [g.cumsum(sounding, exclusive=1),
                         g.op("Gather", [g.cumsum(counts, exclusive=1), word])])
    power = g.const("word_code_power", np.array([BASE ** k for k in range(LONGEST + 1)], np.int64))
    term = g.op("Mul", [phone, g.op("Gather", [power, g.op("Min", [place, g.i64(LONGEST)])])])
    code = g.op("ScatterElements", [words, word, term], axis=0, reduction="add")
    short = g.op("LessOrEqual", [counts, g.i64(LONGEST)])

    def listed(words, hint):
        table = g.const(hint, codes(words).reshape(1, -1))
        found = g.op("ReduceMax", [g.cast(g.op("Equal", [g.op("Unsqueeze", [code, g.i64(1)]),
                                                         table]), TensorProto.INT32)],
                     axes=[1], keepdims=0)
        return g.op("Gather", [g.op("And", [g.cast(found, TensorProto.BOOL), short]), word])
    function = listed(FUNCTION_WORDS, "function_word_codes")
    reduce = g.op("And", [listed(REDUCED, "reduced_word_codes"),
                          g.op("Less", [word, g.last(word, g.i64(0))])])
    reduced = g.op("Gather", [g.const("reduction", reduction_table()), phone])
    return function, g.where(reduce, reduced, phone)
