#!/usr/bin/python3
"""compare_wav.py [--padded] A.wav B.wav [TOLERANCE]

Succeeds when both files are 16-bit mono PCM at the same rate with the same number of
samples, and no two samples differ by more than TOLERANCE (default 2) steps.

With --padded, B may hold A's samples between runs of silence (zero samples) of at most 0.2 s
each: a sound device's capture, where Wine pads the stream to whole periods."""
import sys
import wave

MAX_PADDING_SECONDS = 0.2


def read(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit(f"{path}: not 16-bit mono")
        frames = w.readframes(w.getnframes())
        return w.getframerate(), memoryview(frames).cast("h")


def leading_zeros(samples):
    return next((i for i, x in enumerate(samples) if x), len(samples))


def unpad(a, b, rate):
    """B's span that lines up with A, after the silence Wine added before and after it."""
    before = leading_zeros(b) - leading_zeros(a)
    after = len(b) - len(a) - before
    if before < 0 or after < 0 or any(b[before + len(a) :]):
        sys.exit(f"{len(b)} samples are not the {len(a)} expected ones between silence")
    if max(before, after) > MAX_PADDING_SECONDS * rate:
        sys.exit(f"{before} samples of silence before and {after} after: too many")
    if before or after:
        print(f"{before} samples of silence before and {after} after")
    return b[before : before + len(a)]


def main():
    arguments = sys.argv[1:]
    padded = bool(arguments) and arguments[0] == "--padded"
    if padded:
        arguments = arguments[1:]
    if len(arguments) not in (2, 3):
        sys.exit(__doc__)
    tolerance = int(arguments[2]) if len(arguments) == 3 else 2
    rate_a, a = read(arguments[0])
    rate_b, b = read(arguments[1])
    if rate_a != rate_b:
        sys.exit(f"sample rates differ: {rate_a} and {rate_b}")
    if padded:
        b = unpad(a, b, rate_a)
    if len(a) != len(b):
        sys.exit(f"sample counts differ: {len(a)} and {len(b)}")
    worst = max((abs(x - y) for x, y in zip(a, b)), default=0)
    if worst > tolerance:
        sys.exit(f"samples differ by up to {worst} steps (tolerance {tolerance})")
    print(f"{len(a)} samples at {rate_a} Hz agree within {worst} steps")


if __name__ == "__main__":
    main()
