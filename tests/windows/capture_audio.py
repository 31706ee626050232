#!/usr/bin/python3
"""capture_audio.py FIFO DIR

The sound device of the Wine scenes. ALSA's file plugin writes every played stream, as a WAV
header and its samples, into FIFO; this reader drains it at the byte rate the header gives, as
a sound card would consume the samples, so that playback is paced as on hardware (pause,
reset and the end of a stream happen in real time). Each stream that carried a header becomes
DIR/stream-N.wav (N from 1), complete once DIR/stream-N.done exists; DIR/streams.log gets one
line per event, times in seconds since the epoch (DIR/ready appears once the device is open):
    N open TIME RATE CHANNELS BITS
    N stall TIME              (the writer has sent nothing for a while: the device runs dry)
    N gap TIME SECONDS        (the writer sent nothing for that long within the stream)
    N close TIME FRAMES
A stream ends when its writer closes the FIFO, or where the next stream's header follows its
samples (a writer that opens the device while the last one's samples are still in the pipe).
Runs until it is ended by a signal."""
import errno
import fcntl
import os
import select
import struct
import sys
import time
import wave

F_SETPIPE_SZ = 1031  # fcntl.F_SETPIPE_SZ, missing from older Pythons
PIPE_SIZE = 4096  # the least the kernel allows: about 90 ms of 22050 Hz 16-bit mono
CHUNK_SECONDS = 0.005
GAP_SECONDS = 0.03
HEADER_START = 12  # "RIFF", the size, "WAVE"


class Device:
    """The FIFO's bytes, writer after writer, through one non-blocking end that is opened
    anew after each writer (before the old one closes, so that the pipe and its small size
    stay): a writer's close then shows as the end of its bytes, and waiting for the next one
    is a poll."""

    def __init__(self, fifo):
        self.fifo = fifo
        self.fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.poll = select.poll()
        self.poll.register(self.fd, select.POLLIN)
        self.streaming = False  # bytes have come from the present writer
        self.held = b""
        # The pipe cannot shrink below what it holds: a writer that came at once waits.
        while True:
            try:
                fcntl.fcntl(self.fd, F_SETPIPE_SZ, PIPE_SIZE)
                break
            except OSError as error:
                if error.errno != errno.EBUSY:
                    raise
                self.held += os.read(self.fd, PIPE_SIZE)
                self.streaming = True

    def reopen(self):
        fresh = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.poll.unregister(self.fd)
        os.close(self.fd)
        self.fd = fresh
        self.poll.register(self.fd, select.POLLIN)

    def read(self, count, stalled=None):
        """Up to count bytes, waiting for them; b"" when the writer closed after sending.
        stalled() is called once when the wait lasts longer than GAP_SECONDS."""
        if self.held:
            data, self.held = self.held[:count], self.held[count:]
            return data
        while True:
            try:
                data = os.read(self.fd, count)
            except BlockingIOError:  # a writer that has not written yet
                data = None
            if data:
                self.streaming = True
                return data
            if data == b"" and self.streaming:
                self.streaming = False
                self.reopen()
                return b""
            ready = self.poll.poll(GAP_SECONDS * 1000 if stalled else None)
            if not ready:
                stalled()
                stalled = None
                continue
            events = dict(ready).get(self.fd, 0)
            if events & select.POLLHUP and not events & select.POLLIN:
                self.reopen()  # a writer came and went without a byte

    def read_exactly(self, count):
        data = b""
        while len(data) < count:
            part = self.read(count - len(data))
            if not part:
                return None
            data += part
        return data

    def give_back(self, data):
        self.held = data + self.held


def header_at(data):
    """Where a WAV header begins in data, or None."""
    at = data.find(b"RIFF")
    while at >= 0:
        if data[at + 8 : at + HEADER_START] == b"WAVE":
            return at
        at = data.find(b"RIFF", at + 1)
    return None


def read_header(device):
    """The stream's format from its WAV header, or None when the writer closed before one."""
    riff = device.read_exactly(HEADER_START)
    if riff is None or riff[:4] != b"RIFF" or riff[8:12] != b"WAVE":
        return None
    form = None
    while True:
        chunk = device.read_exactly(8)
        if chunk is None:
            return None
        tag, size = chunk[:4], struct.unpack("<I", chunk[4:])[0]
        if tag == b"data":
            return form
        body = device.read_exactly(size + (size & 1))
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


def drain(device, number, folder, log):
    form = read_header(device)
    if form is None:
        return False
    channels, rate, byte_rate, block, bits = form
    log.write(number, "open", f"{time.time():.3f}", rate, channels, bits)
    out = wave.open(os.path.join(folder, f"stream-{number}.wav"), "wb")
    out.setnchannels(channels)
    out.setsampwidth(bits // 8)
    out.setframerate(rate)
    chunk = max(block, int(byte_rate * CHUNK_SECONDS) // block * block)

    def stalled():
        log.write(number, "stall", f"{time.time():.3f}")
    played_until = None  # when the samples taken so far have been played
    frames = 0
    pending = b""  # taken but not yet written: a partial frame, or what may begin a header
    while True:
        if played_until is not None:
            delay = played_until - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        asked = time.monotonic()
        data = device.read(chunk, stalled if played_until is not None else None)
        arrived = time.monotonic()
        waited = arrived - asked
        if data and played_until is not None and waited > GAP_SECONDS:
            log.write(number, "gap", f"{time.time():.3f}", f"{waited:.3f}")
        pending += data
        at = header_at(pending)
        if at is not None:
            device.give_back(pending[at:])
            pending = pending[:at]
        ended = not data or at is not None
        # A header may be split between two reads: its first bytes wait for the next.
        usable = len(pending) if ended else max(0, len(pending) - (HEADER_START - 1))
        whole = usable // block * block
        out.writeframes(pending[:whole])
        frames += whole // block
        pending = pending[whole:]
        if ended:
            break
        # A device that ran dry starts again when samples come; one that was only served late
        # catches up, so that on the whole it takes the samples at the real rate.
        if played_until is None or waited > GAP_SECONDS:
            played_until = arrived
        played_until += len(data) / byte_rate
    out.close()
    log.write(number, "close", f"{time.time():.3f}", frames)
    open(os.path.join(folder, f"stream-{number}.done"), "w").close()
    return True


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    fifo, folder = sys.argv[1:]
    device = Device(fifo)
    log = Log(os.path.join(folder, "streams.log"))
    open(os.path.join(folder, "ready"), "w").close()
    number = 1
    while True:
        if drain(device, number, folder, log):
            number += 1


if __name__ == "__main__":
    main()
