#!/usr/bin/python3
"""compare_wav.py [--padded | --cut | --paused] A.wav B.wav [TOLERANCE]

Succeeds when both files are 16-bit mono PCM at the same rate with the same number of
samples, and no two samples differ by more than TOLERANCE (default 2) steps.

B may be a sound device's capture of A, where Wine pads a stream with runs of silence (zero
samples) of at most 0.2 s each:
  --padded  B holds A's samples between such silence;
  --cut     B holds the beginning of A's samples between such silence, and fewer of them
            than A (playback was stopped);
  --paused  B holds A's samples between such silence with at most 0.1 s of them missing at
            one place (a pause drops the samples the device held), where such silence may
            come first (a pause early in the stream: the rest of the device's period)."""
import sys
import wave

MAX_PADDING_SECONDS = 0.2
MAX_DROPPED_SECONDS = 0.1


def read(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit(f"{path}: not 16-bit mono")
        frames = w.readframes(w.getnframes())
        return w.getframerate(), memoryview(frames).cast("h")


def leading_zeros(samples):
    return next((i for i, x in enumerate(samples) if x), len(samples))


def trailing_zeros(samples):
    return next((i for i, x in enumerate(reversed(samples)) if x), len(samples))


def padding(name, count, rate):
    if count < 0:
        sys.exit(f"less silence {name} than expected")
    if count > MAX_PADDING_SECONDS * rate:
        sys.exit(f"{count} samples of silence {name}: too many")


def unpad_start(a, b, rate):
    """B from where A's first samples line up, after the silence Wine added before them."""
    before = leading_zeros(b) - leading_zeros(a)
    padding("before", before, rate)
    return before, b[before:]


def unpad(a, b, rate):
    """B's span that lines up with A, after the silence Wine added before and after it."""
    before, b = unpad_start(a, b, rate)
    after = trailing_zeros(b) - trailing_zeros(a)
    padding("after", after, rate)
    if before or after:
        print(f"{before} samples of silence before and {after} after")
    return b[: len(b) - after]


def worst(a, b):
    return max((abs(x - y) for x, y in zip(a, b)), default=0)


def first_difference(a, b, tolerance):
    return next((i for i, (x, y) in enumerate(zip(a, b)) if abs(x - y) > tolerance), len(b))


def check(steps, tolerance):
    if steps > tolerance:
        sys.exit(f"samples differ by up to {steps} steps (tolerance {tolerance})")


def compare_paused(a, b, rate, tolerance):
    at = first_difference(a, b, tolerance)
    # A pause early in the stream may leave the rest of the device's period silent first.
    silence = leading_zeros(b[at:])
    padding("at the pause", silence, rate)
    rest = b[at + silence :]
    missing = len(a) - at - len(rest)
    if missing < 0 or missing > MAX_DROPPED_SECONDS * rate:
        sys.exit(f"{len(b)} samples: not the {len(a)} expected, less at most 0.1 s of them")
    check(worst(a[len(a) - len(rest) :], rest), tolerance)
    print(
        f"{at + len(rest)} of {len(a)} samples at {rate} Hz agree, {missing} missing at sample"
        f" {at}" + (f" after {silence} of silence" if silence else "")
    )


def main():
    arguments = sys.argv[1:]
    mode = arguments.pop(0) if arguments and arguments[0].startswith("--") else None
    if mode not in (None, "--padded", "--cut", "--paused") or len(arguments) not in (2, 3):
        sys.exit(__doc__)
    tolerance = int(arguments[2]) if len(arguments) == 3 else 2
    rate_a, a = read(arguments[0])
    rate_b, b = read(arguments[1])
    if rate_a != rate_b:
        sys.exit(f"sample rates differ: {rate_a} and {rate_b}")
    if mode == "--cut":
        _, b = unpad_start(a, b, rate_a)
        # Wine pads a stopped stream with silence up to a whole device period, where A goes on.
        after = trailing_zeros(b)
        padding("after the cut", after, rate_a)
        b = b[: len(b) - after]
        if len(b) >= len(a):
            sys.exit(f"{len(b)} samples: not cut short of the {len(a)} expected")
        check(worst(a, b), tolerance)
        print(f"the first {len(b)} of {len(a)} samples at {rate_a} Hz agree")
        return
    if mode in ("--padded", "--paused"):
        b = unpad(a, b, rate_a)
    if mode == "--paused":
        compare_paused(a, b, rate_a, tolerance)
        return
    if len(a) != len(b):
        sys.exit(f"sample counts differ: {len(a)} and {len(b)}")
    steps = worst(a, b)
    check(steps, tolerance)
    print(f"{len(a)} samples at {rate_a} Hz agree within {steps} steps")


if __name__ == "__main__":
    main()
