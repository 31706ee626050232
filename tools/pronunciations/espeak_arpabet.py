"""Pronunciations from espeak-ng's letter-to-sound rules and its own dictionary, in ARPAbet.

espeak-ng (US English) says each word as phoneme mnemonics, separated and with its stress
marks; every mnemonic maps to ARPAbet symbols with a stress digit on each vowel. A word with
a mnemonic that has no mapping gets no pronunciation.
"""
import subprocess

VOICE = "en-us"

# espeak-ng's US English vowels: ARPAbet vowels, the first of them carrying the stress.
VOWELS = {
    "a": ["AE"], "a#": ["AH"], "A:": ["AA"], "A": ["AA"], "0": ["AA"], "A@": ["AA", "R"],
    "aa": ["AE"], "O:": ["AO"], "O": ["AO"], "O@": ["AO", "R"], "o@": ["AO", "R"],
    "oU": ["OW"], "o": ["OW"], "OI": ["OY"], "aI": ["AY"], "aU": ["AW"], "aI@": ["AY", "ER"],
    "aI3": ["AY", "ER"], "aU@": ["AW", "ER"], "eI": ["EY"], "E": ["EH"], "e@": ["EH", "R"],
    "E@": ["EH", "R"], "I": ["IH"], "I2": ["IH"], "I#": ["IH"], "i": ["IY"], "i:": ["IY"],
    "i@": ["IY", "AH"], "i@3": ["IH", "R"], "@": ["AH"], "@-": ["AH"], "@2": ["AH"],
    "@5": ["AH"], "3": ["ER"], "3:": ["ER"], "@L": ["AH", "L"], "U": ["UH"], "U@": ["UH", "R"],
    "u:": ["UW"], "u": ["UW"], "V": ["AH"], "I@": ["IH", "AH"], "IR": ["IH", "R"],
    "VR": ["ER"], "ju:": ["Y", "UW"], "O2": ["AO"],
}
CONSONANTS = {
    "p": ["P"], "b": ["B"], "t": ["T"], "d": ["D"], "k": ["K"], "g": ["G"], "f": ["F"],
    "v": ["V"], "T": ["TH"], "D": ["DH"], "s": ["S"], "z": ["Z"], "S": ["SH"], "Z": ["ZH"],
    "tS": ["CH"], "dZ": ["JH"], "h": ["HH"], "m": ["M"], "n": ["N"], "N": ["NG"], "l": ["L"],
    "r": ["R"], "r-": ["R"], "j": ["Y"], "w": ["W"], "t#": ["T"], "d#": ["D"], "*": ["T"],
    "?": ["T"], "x": ["K"], "n-": ["AH0", "N"], "m-": ["AH0", "M"], "l-": ["AH0", "L"],
    "hw": ["W"], "z#": ["Z"], "t2": ["T"],
}
IGNORED = {";"}  # espeak-ng's mark of a palatal quality, part of the sound before it
STRESS_MARKS = {"'": "1", ",": "2"}


def to_arpabet(phonemes):
    """ARPAbet symbols for espeak-ng's separated mnemonics ("d_'E_b_i@_n"), or None."""
    symbols, stress = [], "0"
    for token in phonemes.split("_"):
        while token and token[0] in STRESS_MARKS:
            stress = STRESS_MARKS[token[0]]
            token = token[1:]
        if not token or token in IGNORED:
            continue
        if token in VOWELS:
            for k, base in enumerate(VOWELS[token]):
                if base in ("R", "L", "Y"):
                    symbols.append(base)
                else:
                    symbols.append(base + (stress if k == 0 else "0"))
            stress = "0"
        elif token in CONSONANTS:
            symbols.extend(CONSONANTS[token])
        else:
            return None
    # The linking "r" espeak-ng writes after an r-coloured vowel is part of that vowel.
    merged = []
    for symbol in symbols:
        if symbol == "R" and merged and (merged[-1] == "R" or merged[-1].startswith("ER")):
            continue
        merged.append(symbol)
    if not any(s.endswith("1") for s in merged):
        return None
    return merged


def espeak_phonemes(words):
    """espeak-ng's separated mnemonics for each word, in order."""
    text = "".join(word + ".\n" for word in words)
    result = subprocess.run(["espeak-ng", "-q", "-x", "-v", VOICE, "--sep=_"], input=text,
                            capture_output=True, text=True, check=True)
    lines = [line.strip() for line in result.stdout.splitlines() if line.strip()]
    if len(lines) != len(words):
        raise RuntimeError(f"espeak-ng gave {len(lines)} lines for {len(words)} words")
    return lines


def pronunciations(words, batch=500):
    """word -> ARPAbet symbols (list) or None, for each word."""
    result = {}
    for start in range(0, len(words), batch):
        part = words[start:start + batch]
        for word, phonemes in zip(part, espeak_phonemes(part)):
            # One word may come out as several (a spelled word with a break in it).
            result[word] = to_arpabet(phonemes.replace(" ", "_"))
    return result
