#!/usr/bin/python3
"""Speech said again on a flat pitch (tools/models/voice_flatten.py), on a made-up voice.

    flatten_test.py TOOLS_DIR

The voice is a train of damped resonances whose pitch glides from 85 to 135 Hz, then a
stretch of noise. Flattened to 100 Hz, every voiced frame repeats every 160 samples, the
pulses sit on one grid of 160 samples from the start, the level stays within 1.5 dB, and the
noise keeps its spectrum above 150 Hz. Exit status 1 when any of these fails.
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
    at, pulses = 200.0, []
    while at < RATE - 400:
        pulses.append(int(at))
        voiced[int(at):int(at) + 400] += 8000 * response
        at += RATE / (85 + 50 * at / RATE)
    noise = np.random.default_rng(7).normal(0, 1500, RATE * 3 // 10)
    return np.concatenate([voiced, noise]), len(voiced)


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

    # The pulses sit on one grid from the start: the loudest sample of each period has one
    # place in it.
    periods = flat[3 * PERIOD:voiced_end - PERIOD * 5].reshape(-1, PERIOD)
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

    for failure in failures:
        print("flatten_test:", failure)
    print("flatten_test:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
