#!/usr/bin/python3
"""capture_audio.py FIFO DIR

The sound device of the Wine scenes. ALSA's file plugin writes every played stream, as a WAV
header and its samples, into FIFO; this reader drains it at the byte rate the header gives, as
a sound card would consume the samples, so that playback is paced as on hardware (pause,
reset and the end of a stream happen in real time). Each stream that carried a header becomes
DIR/stream-N.wav (N from 1), complete once DIR/stream-N.done exists; DIR/streams.log gets one
line per event, times in seconds since the epoch:
    N open TIME RATE CHANNELS BITS
    N gap TIME SECONDS        (the writer sent nothing for that long within the stream)
    N close TIME FRAMES
Runs until it is ended by a signal."""
import fcntl
import os
import struct
import sys
import time
import wave

F_SETPIPE_SZ = 1031  # fcntl.F_SETPIPE_SZ, missing from older Pythons
PIPE_SIZE = 4096  # the least the kernel allows: about 90 ms of 22050 Hz 16-bit mono
CHUNK_SECONDS = 0.005
GAP_SECONDS = 0.03


def read_exactly(fd, count):
    data = b""
    while len(data) < count:
        part = os.read(fd, count - len(data))
        if not part:
            return None
        data += part
    return data


def read_header(fd):
    """The stream's format from its WAV header, or None when the writer closed before one."""
    riff = read_exactly(fd, 12)
    if riff is None or riff[:4] != b"RIFF" or riff[8:12] != b"WAVE":
        return None
    form = None
    while True:
        chunk = read_exactly(fd, 8)
        if chunk is None:
            return None
        tag, size = chunk[:4], struct.unpack("<I", chunk[4:])[0]
        if tag == b"data":
            return form
        body = read_exactly(fd, size + (size & 1))
        if body is None:
            return None
        if tag == b"fmt ":
            _, channels, rate, byte_rate, block, bits = struct.unpack("<HHIIHH", body[:16])
            form = (channels, rate, byte_rate, block, bits)


class Log:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1)

    def write(self, *fields):
        self.file.write(" ".join(str(f) for f in fields) + "\n")


def drain(fd, number, folder, log):
    form = read_header(fd)
    if form is None:
        return False
    channels, rate, byte_rate, block, bits = form
    log.write(number, "open", f"{time.time():.3f}", rate, channels, bits)
    out = wave.open(os.path.join(folder, f"stream-{number}.wav"), "wb")
    out.setnchannels(channels)
    out.setsampwidth(bits // 8)
    out.setframerate(rate)
    chunk = max(block, int(byte_rate * CHUNK_SECONDS) // block * block)
    played_until = None  # when the samples taken so far have been played
    frames = 0
    pending = b""
    while True:
        if played_until is not None:
            delay = played_until - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        asked = time.monotonic()
        data = os.read(fd, chunk)
        if not data:
            break
        arrived = time.monotonic()
        waited = arrived - asked
        if played_until is not None and waited > GAP_SECONDS:
            log.write(number, "gap", f"{time.time():.3f}", f"{waited:.3f}")
        # A device that ran dry starts again when samples come; one that was only served late
        # catches up, so that on the whole it takes the samples at the real rate.
        if played_until is None or waited > GAP_SECONDS:
            played_until = arrived
        played_until += len(data) / byte_rate
        pending += data
        whole = len(pending) // block * block
        out.writeframes(pending[:whole])
        frames += whole // block
        pending = pending[whole:]
    out.close()
    log.write(number, "close", f"{time.time():.3f}", frames)
    open(os.path.join(folder, f"stream-{number}.done"), "w").close()
    return True


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    fifo, folder = sys.argv[1:]
    log = Log(os.path.join(folder, "streams.log"))
    number = 1
    while True:
        fd = os.open(fifo, os.O_RDONLY)  # waits for the next writer
        try:
            fcntl.fcntl(fd, F_SETPIPE_SZ, PIPE_SIZE)
            if drain(fd, number, folder, log):
                number += 1
        finally:
            os.close(fd)


if __name__ == "__main__":
    main()
