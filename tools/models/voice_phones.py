"""The sounds of the default voice and the symbols that name them.

A phone is one speech sound the voice can say: silence, a consonant, or a vowel in a stressed
or an unstressed form. The voice's phoneme map names characters; a phone is reached from
them as the text conversion writes it: one character ("s", "ə"), two adjacent characters
that spell one sound ("t" + "ʃ", "a" + "ɪ"), or a vowel and the "ɹ" closing its syllable
("ɑ" + "ɹ"), with a stress mark ("ˈ" or "ˌ") just before the stressed sound. Each phone
carries the mnemonic that renders it with espeak-ng, which the builder takes its sound from.
"""
from dataclasses import dataclass

SILENCE = "#"
PRIMARY_STRESS = "ˈ"
SECONDARY_STRESS = "ˌ"
WORD_GAP = " "
RESERVED = ["_", "^", "$"]  # pad, begin, end: carry no sound
PAUSES = [",", ".", "!", "?", ";", ":"]  # punctuation a phoneme string may hold: a short pause
IGNORED = ["'", "-", "(", ")", "\"", "ː"]  # carried by some phoneme strings, not spoken


@dataclass(frozen=True)
class Phone:
    name: str        # its characters, "ˈ" first when stressed
    kind: str        # "silence", "consonant" or "vowel"
    mnemonic: str    # how the synthesizer spells it in phoneme input ("" for silence)
    stop: bool = False  # a closure then a release: cut inside the closure


# Consonants: characters, synthesizer mnemonic, stop or affricate.
CONSONANTS = [
    ("b", "b", True), ("d", "d", True), ("f", "f", False), ("h", "h", False),
    ("j", "j", False), ("k", "k", True), ("l", "l", False), ("m", "m", False),
    ("n", "n", False), ("p", "p", True), ("s", "s", False), ("t", "t", True),
    ("v", "v", False), ("w", "w", False), ("z", "z", False), ("ð", "D", False),
    ("ŋ", "N", False), ("ɡ", "g", True), ("ɹ", "r", False), ("ʃ", "S", False),
    ("ʒ", "Z", False), ("θ", "T", False), ("tʃ", "tS", True), ("dʒ", "dZ", True),
]

# Vowels: characters, mnemonic when stressed, mnemonic when unstressed.
VOWELS = [
    ("æ", "a", "a"), ("ɑ", "A:", "A:"), ("ɔ", "O:", "O:"), ("ə", "@", "@"),
    ("ɛ", "E", "E"), ("ɪ", "I", "I"), ("ʊ", "U", "U"), ("ʌ", "V", "V"),
    ("i", "i:", "i"), ("u", "u:", "u:"), ("aɪ", "aI", "aI"), ("aʊ", "aU", "aU"),
    ("eɪ", "eI", "eI"), ("oʊ", "oU", "oU"), ("ɔɪ", "OI", "OI"), ("əɹ", "3:", "3"),
    # A vowel and the "ɹ" that closes its syllable, said as one r-coloured vowel.
    ("ɑɹ", "A@", "A@"), ("ɔɹ", "O@", "O@"), ("ɛɹ", "e@", "e@"), ("ɪɹ", "i@", "i@"),
    ("ʊɹ", "U@", "U@"), ("oʊɹ", "o@", "o@"),
]


def phones():
    """Every phone, silence first; the order is the one the model's tables use."""
    result = [Phone(SILENCE, "silence", "")]
    result += [Phone(chars, "consonant", mnemonic, stop) for chars, mnemonic, stop in CONSONANTS]
    result += [Phone(chars, "vowel", unstressed) for chars, _, unstressed in VOWELS]
    result += [Phone(PRIMARY_STRESS + chars, "vowel", "'" + stressed) for chars, stressed, _ in VOWELS]
    return result


# Two adjacent characters that spell one sound. No second character starts a pair.
DIGRAPHS = ["aɪ", "aʊ", "eɪ", "oʊ", "ɔɪ", "tʃ", "dʒ", "əɹ"]

# A vowel followed by "ɹ" that no vowel follows (stress marks aside): one r-coloured vowel.
RHOTIC = ["ɑɹ", "ɔɹ", "ɛɹ", "ɪɹ", "iɹ", "ʊɹ", "uɹ", "oʊɹ"]

# Spellings without a phone of their own, and the phone they are said as: characters that only
# begin digraphs when they stand alone, and r-coloured vowels English does not tell apart.
# "ə" stressed is not an English sound; it is said as stressed "ʌ".
ALONE = {"a": "ɑ", "e": "ɛ", "o": "oʊ", "iɹ": "ɪɹ", "uɹ": "ʊɹ"}
STRESSED_ALIAS = {"ə": "ʌ"}


def characters():
    """Every character a phone is spelled with, in a fixed order."""
    seen = []
    for chars, _, _ in CONSONANTS:
        seen += [c for c in chars if c not in seen]
    for chars, _, _ in VOWELS:
        seen += [c for c in chars if c not in seen]
    return seen


def is_vowel(sound):
    """Whether a character or a spelled sound is a vowel (or the first character of one)."""
    return sound[0] in {chars[0] for chars, _, _ in VOWELS}


def phone_for(sound, stressed):
    """The phone index of a spelled sound, stressed or not (consonants ignore stress)."""
    table = {phone.name: index for index, phone in enumerate(phones())}
    sound = ALONE.get(sound, sound)
    consonant = any(sound == chars for chars, _, _ in CONSONANTS)
    if stressed and not consonant:
        return table[PRIMARY_STRESS + STRESSED_ALIAS.get(sound, sound)]
    return table[sound]
