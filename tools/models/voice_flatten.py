"""Recorded speech said again on one flat pitch, its timing kept (pitch-synchronous overlap-add).

A voice whose synthesizer cannot hold its pitch flat still gives units on the pulse grid of
the diphone voices. Its sound below the pitch is taken away first, as it would break into
steps where periods are moved. Its pitch pulses are found (the epochs of a zero-frequency
filter, in the stretches a pitch tracker finds voiced, moved to a high point of their
smoothed periods that stays in place from one period to the next), and each output pulse on
the grid of PERIOD samples takes the grain, two local periods long under a Hann window, around
the input pulse nearest to it in time. Unvoiced sound is taken as it is, a grain a period at
the same place.
The overlapping grains are weighted by their windows' sum, so the level stays that of the
input. A vocoder's pulses may rise within one sample, which clicks: softened_pulses spreads
such steps.
"""
import functools

import numpy as np

FRAME = 80               # samples between pitch estimates (5 ms at 16 kHz)
WINDOW = 640             # samples of sound each estimate looks at
LOWEST_HZ, HIGHEST_HZ = 60.0, 220.0
VOICED_CORRELATION = 0.55  # normalized autocorrelation at the period, at least
PEAK_WIDTH = 16           # samples of the Hann window that smooths the sound a mark is put on
CANDIDATES = 4            # highest points of a period a pulse's mark may move to
JUMP_COST = 2.0           # what moving a pulse within its period by a whole period costs
AWAY_COST = 2.0           # what a mark a whole period away from its epoch costs
UNLIKE_COST = 10.0        # what two successive grains as unlike as noise cost (1 - correlation)
DRIFT_HZ = 60.0          # sound below this is taken away first (Hz)
QUIET = 0.02             # below this fraction of the loudest frame's level: not voiced
SHARP = 6.0              # a step this many times the RMS of the steps 5 ms around it is sharp
SHARP_LEAST = 328.0      # and at least this (1 % of the 16-bit range)


def periods(samples, rate):
    """The pitch period (samples, 0 where unvoiced) every FRAME samples."""
    shortest, longest = int(rate / HIGHEST_HZ), int(rate / LOWEST_HZ)
    padded = np.concatenate([np.zeros(WINDOW // 2), samples, np.zeros(WINDOW)])
    count = len(samples) // FRAME + 1
    frames = np.lib.stride_tricks.sliding_window_view(padded, WINDOW)[::FRAME][:count]
    frames = frames - frames.mean(axis=1, keepdims=True)
    level = np.sqrt((frames ** 2).mean(axis=1))
    spectrum = np.fft.rfft(frames, 2 * WINDOW, axis=1)
    correlation = np.fft.irfft(np.abs(spectrum) ** 2, axis=1)[:, :longest + 1]
    # Normalized by the energy of the overlapping parts, so long lags are not penalized.
    energy = np.cumsum(frames[:, ::-1] ** 2, axis=1)[:, ::-1]
    lags = np.arange(longest + 1)
    norm = np.sqrt(energy[:, :1] * energy[:, lags]) + 1e-9
    normalized = correlation / norm
    best = shortest + np.argmax(normalized[:, shortest:], axis=1)
    strength = normalized[np.arange(count), best]
    voiced = (strength >= VOICED_CORRELATION) & (level >= QUIET * level.max())
    return np.where(voiced, best, 0)


def _remove_trend(signal, half):
    kernel = np.ones(2 * half + 1) / (2 * half + 1)
    padded = np.pad(signal, half, mode="edge")
    return signal - np.convolve(padded, kernel, mode="valid")


def epochs(samples, mean_period):
    """Sample positions of the pitch pulses: the zero crossings of the zero-frequency filter's
    output (the difference signal integrated four times, its trend removed) in the one
    direction, of the two, that lies in the louder part of the periods (which of them that
    is depends on the sound's polarity)."""
    half = max(2, int(round(0.75 * mean_period)))
    signal = np.diff(samples, prepend=samples[:1])
    for _ in range(2):
        signal = np.cumsum(np.cumsum(signal))
        for _ in range(3):
            signal = _remove_trend(signal, half)
    rising = np.flatnonzero((signal[:-1] < 0) & (signal[1:] >= 0)) + 1
    falling = np.flatnonzero((signal[:-1] >= 0) & (signal[1:] < 0)) + 1
    around = max(1, int(mean_period // 8))
    energy = np.concatenate([[0.0], np.cumsum(samples ** 2)])

    def loudness_around(marks):
        starts = np.maximum(marks - around, 0)
        ends = np.minimum(marks + around, len(samples))
        return float(np.mean(energy[ends] - energy[starts])) if len(marks) else 0.0
    return rising if loudness_around(rising) >= loudness_around(falling) else falling


def steady_peaks(samples, marks, mark_period):
    """Each pulse's mark moved to one of the highest points of its period (within half a
    period) in the sound smoothed over PEAK_WIDTH samples: the voice's answer to the pulse,
    the same point of the waveform in every phrase, where the units are joined. Along a voiced
    stretch the points are chosen together (by dynamic programming): high, near the epoch
    (AWAY_COST per period away), each as far from its mark as the one before it from its own
    (a move costing JUMP_COST per period), and the grains around them alike (UNLIKE_COST). A
    period whose two highest points are nearly equal then keeps its mark where its neighbours
    have theirs, instead of jumping between them, and the nearer one to the epoch, where the
    pulse starts, in every phrase."""
    window = np.hanning(PEAK_WIDTH + 2)[1:-1]
    height = np.maximum(np.convolve(samples, window / window.sum(), mode="same"), 0.0) ** 2
    shifts, scores = [], []
    for mark, length in zip(marks, mark_period):
        a, b = max(0, mark - length // 2), min(len(samples), mark + length // 2 + 1)
        part = height[a:b] if b > a else np.zeros(1)
        peaks = np.flatnonzero((part >= np.roll(part, 1)) & (part >= np.roll(part, -1)))
        best = peaks[np.argsort(part[peaks])[::-1][:CANDIDATES]] if len(peaks) else np.zeros(1, int)
        shifts.append(a + best - mark)
        scores.append(part[best] / (part[best].max() + 1e-9)
                      - AWAY_COST * np.abs(shifts[-1]) / length)

    reach = int(np.max(mark_period, initial=0)) + 1
    padded = np.pad(samples, reach)

    def grains(k, half):
        """The normalized stretches of 2 * half samples around mark k's candidates."""
        rows = np.array([padded[c - half:c + half] for c in reach + marks[k] + shifts[k]])
        return rows / (np.linalg.norm(rows, axis=1, keepdims=True) + 1e-9)
    result = np.array(marks, dtype=int)
    # Marks more than one and a half periods apart belong to different voiced stretches.
    breaks = np.flatnonzero(np.diff(marks) > 1.5 * mark_period[:-1]) + 1
    for stretch in np.split(np.arange(len(marks)), breaks):
        cost, back = -scores[stretch[0]], []
        for previous, k in zip(stretch[:-1], stretch[1:]):
            jump = np.abs(shifts[k][:, None] - shifts[previous][None, :]) / mark_period[k]
            half = int(min(mark_period[k], mark_period[previous])) // 2
            unlike = 1.0 - grains(k, half) @ grains(previous, half).T
            total = cost[None, :] + JUMP_COST * jump + UNLIKE_COST * unlike
            back.append(np.argmin(total, axis=1))
            cost = total[np.arange(len(shifts[k])), back[-1]] - scores[k]
        choice = int(np.argmin(cost))
        for step, k in enumerate(stretch[::-1]):
            result[k] = marks[k] + shifts[k][choice]
            if step < len(back):
                choice = int(back[-1 - step][choice])
    return result


@functools.lru_cache(maxsize=None)
def high_pass_response(rate, corner_hz, length=2048):
    """The first length samples of the impulse response of the second-order Butterworth
    high pass at corner_hz, whose tail is gone long before them."""
    w0 = 2 * np.pi * corner_hz / rate
    alpha = np.sin(w0) / (2 * np.sqrt(0.5))
    b = np.array([1 + np.cos(w0), -2 * (1 + np.cos(w0)), 1 + np.cos(w0)]) / 2
    a = np.array([1 + alpha, -2 * np.cos(w0), 1 - alpha])
    b, a = b / a[0], a / a[0]
    response = np.zeros(length)
    x1 = x2 = y1 = y2 = 0.0
    for n in range(length):
        x0 = 1.0 if n == 0 else 0.0
        y0 = b[0] * x0 + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
        response[n], x2, x1, y2, y1 = y0, x1, x0, y1, y0
    return response


def high_pass(samples, rate, corner_hz):
    """samples through that high pass (as a convolution, by the FFT)."""
    response = high_pass_response(rate, corner_hz)
    size = 1 << int(np.ceil(np.log2(len(samples) + len(response))))
    return np.fft.irfft(np.fft.rfft(samples, size) * np.fft.rfft(response, size), size)[:len(samples)]


def flatten(samples, rate, period):
    """samples said on the flat pitch rate / period, with pulses every period samples from
    the first sample; the length and the timing stay."""
    samples = high_pass(np.asarray(samples, dtype=np.float64), rate, DRIFT_HZ)
    track = periods(samples, rate)
    voiced_periods = track[track > 0]
    if len(voiced_periods) == 0:
        return samples.copy()
    marks = epochs(samples, float(np.median(voiced_periods)))
    frame_of = np.minimum(marks // FRAME, len(track) - 1)
    marks = marks[track[frame_of] > 0]
    local = np.diff(marks)
    # Each mark's period: the mean of its distances to its neighbours, where those are periods.
    expected = track[np.minimum(marks // FRAME, len(track) - 1)]
    left = np.concatenate([[0], local])
    right = np.concatenate([local, [0]])
    fits = lambda d: (d > 0.6 * expected) & (d < 1.5 * expected)
    chosen = np.where(fits(left) & fits(right), (left + right) / 2,
                      np.where(fits(left), left, np.where(fits(right), right, expected)))
    mark_period = np.round(chosen).astype(int)
    marks = steady_peaks(samples, marks, mark_period)

    out = np.zeros(len(samples))
    weight = np.zeros(len(samples))
    for at in range(0, len(samples) + period, period):
        nearest = np.searchsorted(marks, at)
        candidates = [k for k in (nearest - 1, nearest) if 0 <= k < len(marks)]
        source = min(candidates, key=lambda k: abs(marks[k] - at)) if candidates else None
        if source is not None and abs(marks[source] - at) <= mark_period[source]:
            centre, half = int(marks[source]), int(mark_period[source])
        else:
            centre, half = at, period
        window = np.hanning(2 * half + 1)
        a, b = max(0, at - half), min(len(samples), at + half + 1)
        sa, sb = centre - half + (a - (at - half)), centre - half + (b - (at - half))
        if sa < 0 or sb > len(samples) or b <= a:
            continue
        w = window[a - (at - half):b - (at - half)]
        out[a:b] += samples[sa:sb] * w
        weight[a:b] += w
    return np.where(weight > 1e-3, out / np.maximum(weight, 1e-3), 0.0)


def softened_pulses(samples, rate):
    """samples with each sharp step, with which a vocoder's pulse may rise within one sample
    and click, spread over four samples along a straight line."""
    around = rate // 200
    result = np.array(samples, dtype=np.float64)
    for _ in range(3):  # a softened step may leave a sharp one beside it
        step = np.diff(result, prepend=result[:1])
        squares = np.concatenate([[0.0], np.cumsum(step ** 2)])
        k = np.arange(len(result))
        low, high = np.maximum(k - around, 1), np.minimum(len(result), k + around + 1)
        others = np.sqrt(np.maximum(0.0, squares[high] - squares[low] - step ** 2)
                         / np.maximum(high - low - 1, 1))
        sharp = np.flatnonzero((np.abs(step) >= SHARP_LEAST) & (np.abs(step) > SHARP * others))
        sharp = sharp[(sharp >= 3) & (sharp < len(result) - 2)]
        if len(sharp) == 0:
            break
        for at in sharp:
            result[at - 2:at + 2] = np.linspace(result[at - 3], result[at + 2], 6)[1:-1]
    return result
