#!/usr/bin/python3
"""check_dist.py ZIP

Checks what the Windows zip holds: one folder with Narrix.exe, onnxruntime.dll, QXL_ADV.dll,
the voice under its fixed names, both dictionaries, a README.txt and a NOTICES.txt with Windows
line ends, the notices naming each component with its licence, and nothing else."""
import sys
import zipfile

FOLDER = "Narrix/"
EXPECTED = {
    "Narrix.exe",
    "onnxruntime.dll",
    "QXL_ADV.dll",
    "models/",
    "models/en_US-hfc_male-medium.onnx",
    "models/en_US-hfc_male-medium.onnx.data",
    "models/en_US-hfc_male-medium.onnx.json",
    "cmudict.dict",
    "TavixPronunciations.dict",
    "README.txt",
    "NOTICES.txt",
}
# What NOTICES.txt must hold: each component and a line of its licence text.
NOTICES = [
    b"ONNX Runtime 1.",
    b"Permission is hereby granted, free of charge, to any person obtaining",
    b"The Carnegie Mellon Pronouncing Dictionary",
    b"Copyright (C) 1993-2015 Carnegie Mellon University",
    b"The voice's sound",
    b"Language Technologies Institute",
    b"Narrix's own pronunciations",
    b"Copyright 2000-2011 by Kevin Atkinson",
    b"The MinGW-w64 runtime",
    b"Copyright 2011-2016 mingw-w64 project",
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = archive.namelist()
        texts = {name: archive.read(FOLDER + name) if FOLDER + name in names else b""
                 for name in ("README.txt", "NOTICES.txt")}
        damaged = archive.testzip()
    problems = []
    if damaged:
        problems.append(f"{damaged} is damaged")
    outside = [n for n in names if not n.startswith(FOLDER)]
    if outside:
        problems.append("outside the folder: " + " ".join(outside))
    inside = {n[len(FOLDER):] for n in names if n.startswith(FOLDER)} - {""}
    missing = sorted(EXPECTED - inside)
    extra = sorted(inside - EXPECTED)
    if missing:
        problems.append("missing: " + " ".join(missing))
    if extra:
        problems.append("not expected: " + " ".join(extra))
    for name, text in texts.items():
        if text.replace(b"\r\n", b"").count(b"\n") or not text.endswith(b"\r\n"):
            problems.append(f"{name} does not have Windows line ends throughout")
    absent = [line.decode() for line in NOTICES if line not in texts["NOTICES.txt"]]
    if absent:
        problems.append("NOTICES.txt lacks: " + "; ".join(absent))
    if problems:
        sys.exit("check_dist: " + "; ".join(problems))
    print(f"check_dist: {len(inside)} entries in {FOLDER}")


if __name__ == "__main__":
    main()
