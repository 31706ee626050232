"""The sounds of the default voice and the symbols that name them.

A phone is one speech sound the voice can say: silence, a consonant or a vowel. The voice's
phoneme map names characters; a phone is reached from them as the text conversion writes it:
one character ("s", "ə") or two adjacent characters that spell one sound ("t" + "ʃ",
"a" + "ɪ"). Stress marks ("ˈ", "ˌ") change a sound's pitch and length, not which recorded
sound is said. Each phone carries the name the unit source (the recorded diphones) gives it.
"""
from dataclasses import dataclass

SILENCE = "pau"
PRIMARY_STRESS = "ˈ"
SECONDARY_STRESS = "ˌ"
WORD_GAP = " "
RESERVED = ["_", "^", "$"]  # pad, begin, end: carry no sound
PAUSES = [",", ".", "!", "?", ";", ":"]  # punctuation a phoneme string may hold: a short pause
IGNORED = ["'", "-", "(", ")", "\"", "ː"]  # carried by some phoneme strings, not spoken


@dataclass(frozen=True)
class Phone:
    name: str        # its characters ("" for silence)
    kind: str        # "silence", "consonant" or "vowel"
    mnemonic: str    # the unit source's name of it
    stop: bool = False  # a closure then a release: cut inside the closure


# Consonants: characters, the source's name, stop or affricate.
CONSONANTS = [
    ("b", "b", True), ("d", "d", True), ("f", "f", False), ("h", "hh", False),
    ("j", "y", False), ("k", "k", True), ("l", "l", False), ("m", "m", False),
    ("n", "n", False), ("p", "p", True), ("s", "s", False), ("t", "t", True),
    ("v", "v", False), ("w", "w", False), ("z", "z", False), ("ð", "dh", False),
    ("ŋ", "ng", False), ("ɡ", "g", True), ("ɹ", "r", False), ("ʃ", "sh", False),
    ("ʒ", "zh", False), ("θ", "th", False), ("tʃ", "ch", True), ("dʒ", "jh", True),
]

# Vowels: characters, the source's name.
VOWELS = [
    ("æ", "ae"), ("ɑ", "aa"), ("ɔ", "ao"), ("ə", "ax"), ("ɛ", "eh"), ("ɪ", "ih"),
    ("ʊ", "uh"), ("ʌ", "ah"), ("i", "iy"), ("u", "uw"), ("aɪ", "ay"), ("aʊ", "aw"),
    ("eɪ", "ey"), ("oʊ", "ow"), ("ɔɪ", "oy"), ("əɹ", "er"),
]


def phones():
    """Every phone, silence first; the order is the one the model's tables use."""
    result = [Phone("", "silence", SILENCE)]
    result += [Phone(chars, "consonant", mnemonic, stop) for chars, mnemonic, stop in CONSONANTS]
    result += [Phone(chars, "vowel", mnemonic) for chars, mnemonic in VOWELS]
    return result


# Two adjacent characters that spell one sound. No second character starts a pair.
DIGRAPHS = ["aɪ", "aʊ", "eɪ", "oʊ", "ɔɪ", "tʃ", "dʒ", "əɹ"]

# Characters that only begin digraphs, and the phone they are said as when they stand alone.
ALONE = {"a": "ɑ", "e": "ɛ", "o": "oʊ"}


def characters():
    """Every character a phone is spelled with, in a fixed order."""
    seen = []
    for chars, _, _ in CONSONANTS:
        seen += [c for c in chars if c not in seen]
    for chars, _ in VOWELS:
        seen += [c for c in chars if c not in seen]
    return seen


def phone_for(sound):
    """The phone index of a spelled sound (a character or a digraph)."""
    table = {phone.name: index for index, phone in enumerate(phones())}
    return table[ALONE.get(sound, sound)]


def sounds_of(phoneme_string):
    """(phone index, stress 0-2, word number) of each sound of a phoneme string, as the
    graph reads them: a stress mark gives the next sound its stress, a word gap starts a
    word, punctuation is a silence, and anything else unknown is passed over."""
    known = set(characters())
    result, stress, word, k = [], 0, 0, 0
    while k < len(phoneme_string):
        pair, character = phoneme_string[k:k + 2], phoneme_string[k]
        k += 1
        if character == WORD_GAP:
            word += 1
        elif character in (PRIMARY_STRESS, SECONDARY_STRESS):
            stress = 2 if character == PRIMARY_STRESS else 1
        elif character in PAUSES:
            result.append((0, 0, word))
        elif pair in DIGRAPHS or character in known:
            sound = pair if pair in DIGRAPHS else character
            k += len(sound) - 1
            result.append((phone_for(sound), stress, word))
            stress = 0
    return result
