#!/usr/bin/python3
"""Speech said again on a flat pitch (tools/models/voice_flatten.py), on a made-up voice.

    flatten_test.py TOOLS_DIR

The voice is a train of damped resonances whose pitch glides from 85 to 135 Hz, each answered
by a nearly as loud opposite one, then a stretch of noise. Flattened to 100 Hz, every voiced
frame repeats every 160 samples, each period is like the one before, the pulses sit on one
grid of 160 samples from the start, the level stays within 1.5 dB, and the
noise keeps its spectrum above 150 Hz. Two phrases whose pulses' opposite answers differ
in loudness are flattened onto the same point of the waveform. Pulses that rise within one
sample are softened and smooth sound is kept. Exit status 1 when any of these fails.
"""
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import voice_flatten  # noqa: E402

RATE, PERIOD = 16000, 160


def made_up_voice():
    """Pulses gliding from 85 to 135 Hz through two resonances over 1 s, then 0.3 s of noise."""
    voiced = np.zeros(RATE)
    response_time = np.arange(400) / RATE
    response = np.exp(-response_time * 300) * (np.sin(2 * np.pi * 700 * response_time)
                                               + 0.5 * np.sin(2 * np.pi * 1200 * response_time))
    # A second, opposite answer just after each pulse, now a little louder, now a little
    # quieter than the first: the loudest point of a period is not always the same one.
    twin = np.random.default_rng(3).uniform(0.9, 1.1, RATE // 80)
    at, pulses = 200.0, []
    while at < RATE - 400:
        pulses.append(int(at))
        voiced[int(at):int(at) + 400] += 8000 * response
        voiced[int(at) + 25:int(at) + 425] -= 8000 * twin[len(pulses)] * response
        at += RATE / (85 + 50 * at / RATE)
    noise = np.random.default_rng(7).normal(0, 1500, RATE * 3 // 10)
    return np.concatenate([voiced, noise]), len(voiced)


def two_bumps(second):
    """A voice gliding from 85 to 135 Hz whose every pulse is a bump followed by an opposite
    one second times as high."""
    samples, at = np.zeros(RATE), 200.0
    bump = 8000 * np.hanning(14)
    while at < RATE - 400:
        samples[int(at):int(at) + 14] += bump
        samples[int(at) + 40:int(at) + 54] -= second * bump
        at += RATE / (85 + 50 * at / RATE)
    return samples


def phase_failures():
    """Two phrases of one voice, its pulses' opposite answer lower than the pulse in one and
    higher in the other, are put on the same point of its waveform: their periods join."""
    middle = [voice_flatten.flatten(two_bumps(second), RATE, PERIOD)[RATE // 2:][:PERIOD]
              for second in (0.7, 1.4)]
    alike = np.dot(middle[0], middle[1]) / (np.linalg.norm(middle[0]) * np.linalg.norm(middle[1]))
    return [] if alike >= 0.9 else [f"two phrases' periods correlate at {alike:.2f}"]


def softening_failures():
    """Pulses that rise and fall within one sample are spread over a few samples; smooth
    sound is left exactly as it is."""
    failures = []
    smooth = 6000 * np.sin(2 * np.pi * 180 * np.arange(RATE // 10) / RATE)
    if not np.array_equal(voice_flatten.softened_pulses(smooth, RATE), smooth):
        failures.append("smooth sound was changed")
    sharp, edges = smooth.copy(), []
    for start in range(400, len(sharp) - 400, PERIOD):
        sharp[start:start + 20] += 5000
        edges += [start, start + 20]
    softened = voice_flatten.softened_pulses(sharp, RATE)
    largest = lambda x: np.max(np.abs(np.diff(x)))
    if largest(softened) > largest(sharp) / 3:
        failures.append(f"a step of {largest(softened):.0f} is left of {largest(sharp):.0f}")
    near_edges = np.zeros(len(sharp), dtype=bool)
    for edge in edges:
        near_edges[edge - 3:edge + 3] = True
    if np.any(softened[~near_edges] != sharp[~near_edges]):
        failures.append("sound away from the pulses' edges was changed")
    return failures


def main():
    samples, voiced_end = made_up_voice()
    flat = voice_flatten.flatten(samples, RATE, PERIOD)
    failures = []
    if len(flat) != len(samples):
        failures.append(f"length {len(flat)}, not {len(samples)}")

    # Every voiced frame repeats every PERIOD samples.
    for start in range(1200, voiced_end - 2000, 800):
        frame = flat[start:start + 2 * PERIOD + 200]
        lags = np.arange(100, 260)
        scores = [np.dot(frame[:-lag or None][:len(frame) - 260], frame[lag:][:len(frame) - 260])
                  for lag in lags]
        best = int(lags[int(np.argmax(scores))])
        if abs(best - PERIOD) > 1:
            failures.append(f"period {best} at sample {start}")

    # Each period repeats the one before it.
    periods = flat[3 * PERIOD:voiced_end - PERIOD * 5].reshape(-1, PERIOD)
    alike = np.einsum("ij,ij->i", periods[:-1], periods[1:]) / (
        np.linalg.norm(periods[:-1], axis=1) * np.linalg.norm(periods[1:], axis=1))
    if alike.min() < 0.9:
        failures.append(f"{np.sum(alike < 0.9)} periods unlike the one before (correlation "
                        f"down to {alike.min():.2f})")

    # The pulses sit on one grid from the start: the loudest sample of each period has one
    # place in it.
    places = np.argmax(np.abs(periods), axis=1)
    spread = (places - int(np.median(places)) + PERIOD // 2) % PERIOD - PERIOD // 2
    if np.ptp(spread) > 4:
        failures.append(f"pulses at {sorted(set(places.tolist()))} within their periods")

    level = lambda x: 20 * np.log10(np.sqrt(np.mean(x ** 2)))
    change = level(flat[400:voiced_end - 400]) - level(samples[400:voiced_end - 400])
    if abs(change) > 1.5:
        failures.append(f"voiced level changed by {change:.1f} dB")

    # The noise is taken as it is, but for its lowest 60 Hz: its spectrum above 150 Hz stays.
    inside = slice(voiced_end + 2 * PERIOD, len(samples) - 2 * PERIOD)
    bands = lambda x: np.add.reduceat(np.abs(np.fft.rfft(x)) ** 2, np.arange(40, 1200, 80))
    changed = np.max(np.abs(10 * np.log10(bands(flat[inside]) / bands(samples[inside]))))
    if changed > 0.5:
        failures.append(f"the noise's spectrum changed by {changed:.1f} dB")

    failures += phase_failures()
    failures += softening_failures()
    for failure in failures:
        print("flatten_test:", failure)
    print("flatten_test:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
