#!/usr/bin/python3
"""compare_wav.py A.wav B.wav [TOLERANCE]

Succeeds when both files are 16-bit mono PCM at the same rate with the same number of
samples, and no two samples differ by more than TOLERANCE (default 2) steps."""
import sys
import wave


def read(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit(f"{path}: not 16-bit mono")
        frames = w.readframes(w.getnframes())
        return w.getframerate(), memoryview(frames).cast("h")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    tolerance = int(sys.argv[3]) if len(sys.argv) == 4 else 2
    rate_a, a = read(sys.argv[1])
    rate_b, b = read(sys.argv[2])
    if rate_a != rate_b:
        sys.exit(f"sample rates differ: {rate_a} and {rate_b}")
    if len(a) != len(b):
        sys.exit(f"sample counts differ: {len(a)} and {len(b)}")
    worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
    if worst > tolerance:
        sys.exit(f"samples differ by up to {worst} steps (tolerance {tolerance})")
    print(f"{len(a)} samples at {rate_a} Hz agree within {worst} steps")


if __name__ == "__main__":
    main()
