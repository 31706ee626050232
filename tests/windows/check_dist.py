#!/usr/bin/python3
"""check_dist.py ZIP

Checks what the Windows zip holds: one folder with Narrix.exe, onnxruntime.dll, QXL_ADV.dll,
the voice under its fixed names, both dictionaries and a README.txt with Windows line ends, and
nothing else."""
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
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = archive.namelist()
        readme = archive.read(FOLDER + "README.txt") if FOLDER + "README.txt" in names else b""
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
    if readme.replace(b"\r\n", b"").count(b"\n") or not readme.endswith(b"\r\n"):
        problems.append("README.txt does not have Windows line ends throughout")
    if problems:
        sys.exit("check_dist: " + "; ".join(problems))
    print(f"check_dist: {len(inside)} entries in {FOLDER}")


if __name__ == "__main__":
    main()
