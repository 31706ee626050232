"""How long the default voice says each sound: a table of factors, and its use in the graph.

A sound's length in seconds is the product of factors looked up by what the graph knows of it
(its phone, the stress on it, its neighbours, its place in its word and in the utterance):
- BASE: per phone, for no stress, secondary and primary stress (consonants: no stress);
- NEXT and PREVIOUS: by the class (CLASSES) of the sound after it and before it, one row for
  vowels and one for consonants (silence stands beyond the utterance);
- PLACE: of a consonant in its word (PLACES);
- FINAL: of the sounds from the utterance's last vowel on, one for vowels, one for consonants;
- FUNCTION: of the sounds of function words (voice_words.py), which count as unstressed, one
  for vowels, one for consonants.
The factors are fitted (fit_durations.py) to the lengths flite's rms voice, whose units the
voice says, gives the same sounds in prose, and kept in voice_durations.json beside this file;
the voice says every sound SLOWER times as long (as fitted: the pace of rms).
"""
import json
import os

import numpy as np

from voice_phones import phones
from voice_words import is_function, said

SLOWER = 1.0
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "voice_durations.json")

CLASSES = ["silence", "vowel", "nasal", "liquid", "voiced stop", "voiceless stop",
           "voiced fricative", "voiceless fricative"]
# A consonant's place in its word: between no vowels (a word without one), after its word's
# last vowel, before its first, between two. Vowels have a place of their own.
PLACES = ["vowel", "no vowel", "after the vowels", "before the vowels", "between vowels"]
VOICED = {"b", "d", "g", "v", "z", "dh", "zh", "jh", "m", "n", "ng", "l", "r", "w", "y"}


def phone_class(phone):
    if phone.kind != "consonant":
        return CLASSES.index(phone.kind)
    if phone.mnemonic in ("m", "n", "ng"):
        return CLASSES.index("nasal")
    if phone.mnemonic in ("l", "r", "w", "y"):
        return CLASSES.index("liquid")
    voiced = phone.mnemonic in VOICED
    if phone.stop:
        return CLASSES.index("voiced stop" if voiced else "voiceless stop")
    return CLASSES.index("voiced fricative" if voiced else "voiceless fricative")


def features(phone, stress, word):
    """Per sound (numpy int arrays of phone indices, stress 0-2 and word numbers): the index of
    each factor it takes, as the graph computes them."""
    inventory = phones()
    phone, stress, word = (np.asarray(x, dtype=np.int64) for x in (phone, stress, word))
    function = is_function(phone, word).astype(np.int64)
    phone = said(phone, word)
    stress = np.where(function == 1, 0, stress)
    vowel = np.array([inventory[p].kind == "vowel" for p in phone], dtype=np.int64)
    kind = np.array([phone_class(inventory[p]) for p in phone], dtype=np.int64)
    silence = CLASSES.index("silence")
    previous = np.concatenate([[silence], kind[:-1]])
    following = np.concatenate([kind[1:], [silence]])
    word = word - word[0] if len(word) else word
    totals = np.bincount(word, weights=vowel, minlength=int(word.max(initial=0)) + 1).astype(np.int64)
    before = np.cumsum(vowel) - vowel - (np.cumsum(totals) - totals)[word]
    after = totals[word] - before - vowel
    place = np.where(vowel == 1, 0, 1 + (before > 0) + 2 * (after > 0))
    index = np.arange(len(phone))
    last_vowel = index[vowel == 1].max() if vowel.any() else len(phone)
    final = (index >= last_vowel).astype(np.int64)
    return {
        "base": phone * 3 + stress * vowel,
        "next": vowel * len(CLASSES) + following,
        "previous": vowel * len(CLASSES) + previous,
        "place": place,
        "final": vowel * 2 + final,
        "function": vowel * 2 + function,
    }


def sizes():
    return {"base": len(phones()) * 3, "next": 2 * len(CLASSES), "previous": 2 * len(CLASSES),
            "place": len(PLACES), "final": 4, "function": 4}


def to_table(weights):
    """The readable table (seconds and factors) of log-factors by feature whose reference
    levels (a consonant's place, a sound not final) are 0; consonants have one length."""
    inventory = phones()
    rows = ("consonant", "vowel")

    def base(k, p):
        found = [round(float(np.exp(weights["base"][k * 3 + s])), 4) for s in range(3)]
        return found if p.kind == "vowel" else found[0]
    return {
        "base_seconds": {p.mnemonic: base(k, p) for k, p in enumerate(inventory)
                         if p.kind != "silence"},
        "next": {row: {c: round(float(np.exp(weights["next"][r * len(CLASSES) + k])), 3)
                       for k, c in enumerate(CLASSES)} for r, row in enumerate(rows)},
        "previous": {row: {c: round(float(np.exp(weights["previous"][r * len(CLASSES) + k])), 3)
                           for k, c in enumerate(CLASSES)} for r, row in enumerate(rows)},
        "place": {p: round(float(np.exp(weights["place"][k])), 3) for k, p in enumerate(PLACES)
                  if k > 0},
        "final": {row: round(float(np.exp(weights["final"][r * 2 + 1])), 3)
                  for r, row in enumerate(rows)},
        "function": {row: round(float(np.exp(weights["function"][r * 2 + 1])), 3)
                     for r, row in enumerate(rows)},
    }


def load(path=TABLE):
    """Log-factors by feature (float32 arrays, in the order of features()) from the table."""
    with open(path, encoding="utf-8") as source:
        table = json.load(source)
    inventory = phones()
    base = np.zeros(len(inventory) * 3)
    for k, p in enumerate(inventory):
        seconds = table["base_seconds"].get(p.mnemonic, 0.1)
        base[k * 3:k * 3 + 3] = np.log(seconds)
    rows = ("consonant", "vowel")
    weights = {
        "base": base,
        "next": np.log([table["next"][row][c] for row in rows for c in CLASSES]),
        "previous": np.log([table["previous"][row][c] for row in rows for c in CLASSES]),
        "place": np.log([1.0] + [table["place"][p] for p in PLACES[1:]]),
        "final": np.log([1.0, table["final"]["consonant"], 1.0, table["final"]["vowel"]]),
        "function": np.log([1.0, table["function"]["consonant"], 1.0, table["function"]["vowel"]]),
    }
    return {name: value.astype(np.float32) for name, value in weights.items()}


def seconds(phone, stress, word, weights=None):
    """The lengths in seconds of sounds, as the graph makes them."""
    weights = weights or load()
    found = features(phone, stress, word)
    return SLOWER * np.exp(sum(weights[name][index] for name, index in found.items()))


def sound_seconds(g, phone, vowel, stress, word, function):
    """The graph's lengths in seconds (float) of n sounds: phone (int), vowel (bool), stress
    (int, 0-2; 0 in function words), word (int, non-decreasing), function (bool: in a function
    word)."""
    weights = load()
    inventory = phones()
    count = g.op("Shape", [phone])
    index = g.arange(count)
    vowel = g.to_int(vowel)
    kind = g.op("Gather", [g.const("phone_class", np.array([phone_class(p) for p in inventory],
                                                           np.int64)), phone])
    silence = g.i64(CLASSES.index("silence"))
    previous = g.shift_in(kind, silence)
    following = g.op("Concat", [g.tail(kind, 1), silence], axis=0)
    classes = g.i64(len(CLASSES))
    # Vowels before a sound in its word, and after it.
    word = g.op("Sub", [word, g.first(word, g.i64(0))])
    words = g.op("Add", [g.last(word, g.i64(0)), g.i64(1)])
    totals = g.op("ScatterElements", [
        g.op("ConstantOfShape", [words], value=_zero()), word, vowel], axis=0, reduction="add")
    before = g.op("Sub", [g.cumsum(vowel, exclusive=1),
                          g.op("Gather", [g.cumsum(totals, exclusive=1), word])])
    after = g.op("Sub", [g.op("Sub", [g.op("Gather", [totals, word]), before]), vowel])
    one, none = g.i64(1), g.i64(0)
    place = g.op("Add", [g.op("Add", [one, g.where(g.op("Greater", [before, none]), one, none)]),
                         g.where(g.op("Greater", [after, none]), g.i64(2), none)])
    place = g.where(g.cast(vowel, 9), none, place)  # 9: bool
    last_vowel = g.op("ReduceMax", [g.op("Concat", [g.where(g.cast(vowel, 9), index, g.i64(-1)),
                                                    g.i64(-1)], axis=0)], keepdims=0)
    last_vowel = g.where(g.op("Less", [last_vowel, g.scalar_i64(0)]),
                         g.op("Reshape", [count, g.i64()]), last_vowel)
    final = g.to_int(g.op("GreaterOrEqual", [index, last_vowel]))
    found = {
        "base": g.op("Add", [g.op("Mul", [phone, g.i64(3)]), g.op("Mul", [stress, vowel])]),
        "next": g.op("Add", [g.op("Mul", [vowel, classes]), following]),
        "previous": g.op("Add", [g.op("Mul", [vowel, classes]), previous]),
        "place": place,
        "final": g.op("Add", [g.op("Mul", [vowel, g.i64(2)]), final]),
        "function": g.op("Add", [g.op("Mul", [vowel, g.i64(2)]), g.to_int(function)]),
    }
    total = None
    for name, at in found.items():
        term = g.op("Gather", [g.const("log_" + name, weights[name]), at])
        total = term if total is None else g.op("Add", [total, term])
    return g.op("Mul", [g.op("Exp", [total]), g.f32(SLOWER)])


def _zero():
    from onnx import TensorProto, helper
    return helper.make_tensor("zero", TensorProto.INT64, [1], [0])
