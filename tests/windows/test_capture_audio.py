#!/usr/bin/python3
"""The sound device of the Wine scenes (capture_audio.py), fed as ALSA's file plugin feeds it:
a WAV header with unknown sizes, then the samples, through a FIFO."""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050
BYTE_RATE = RATE * 2


def header():
    # The sizes stay at 0: the plugin cannot seek back on a FIFO to fill them in.
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, BYTE_RATE, 2, 16)
    return b"RIFF" + struct.pack("<I", 0) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + \
        b"data" + struct.pack("<I", 0)


def samples(count, start=0):
    return struct.pack(f"<{count}h", *(((start + i) * 37) % 20000 - 10000 for i in range(count)))


class CaptureAudio(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(self.fifo)
        self.reader = subprocess.Popen([os.path.join(HERE, "capture_audio.py"), self.fifo, self.dir])
        self.wait_for("ready")

    def wait_for(self, name):
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(self.dir, name)):
            self.assertIsNone(self.reader.poll(), "the reader ended")
            self.assertLess(time.monotonic(), deadline, f"no {name} within 30 s")
            time.sleep(0.01)

    def tearDown(self):
        self.reader.send_signal(signal.SIGTERM)
        self.reader.wait(timeout=10)
        self.folder.cleanup()

    def play(self, *parts):
        """Writes the parts (bytes, or a pause in seconds) as one stream."""
        with open(self.fifo, "wb", buffering=0) as device:
            for part in parts:
                if isinstance(part, float):
                    time.sleep(part)  # the program pauses its playback
                else:
                    device.write(part)

    def wait_done(self, number):
        self.wait_for(f"stream-{number}.done")

    def events(self, number):
        with open(os.path.join(self.dir, "streams.log")) as log:
            return [line.split()[1:] for line in log if line.split()[0] == str(number)]

    def captured(self, number):
        with wave.open(os.path.join(self.dir, f"stream-{number}.wav")) as w:
            self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (1, 2, RATE))
            return w.readframes(w.getnframes())

    def test_a_stream_is_kept_whole_and_takes_its_real_time(self):
        sound = samples(RATE // 2)  # 0.5 s
        started = time.monotonic()
        self.play(header() + sound)
        written = time.monotonic() - started
        self.wait_done(1)
        self.assertEqual(self.captured(1), sound)
        events = self.events(1)
        self.assertEqual([e[0] for e in events], ["open", "close"])
        self.assertEqual(events[0][2:], [str(RATE), "1", "16"])
        self.assertEqual(events[1][2], str(RATE // 2))
        # Paced: the writer could not hand over the samples faster than they play (less the
        # few that the pipe holds), and the stream lasted at least as long.
        self.assertGreater(written, 0.35)
        self.assertGreaterEqual(float(events[1][1]) - float(events[0][1]), 0.35)

    def test_a_pause_is_a_gap_and_each_opening_a_new_stream(self):
        first, second = samples(RATE // 5), samples(RATE // 5, RATE)
        self.play(header() + first, 0.3, second)
        self.play(b"")  # opened and closed with nothing written: no stream
        self.play(header(), samples(100))
        self.wait_done(2)
        self.assertEqual(self.captured(1), first + second)
        events = self.events(1)
        gaps = [float(e[2]) for e in events if e[0] == "gap"]
        self.assertTrue(any(gap >= 0.2 for gap in gaps), f"gaps: {gaps}")
        # The device ran dry during the pause, and said so before the samples came again.
        kinds = [e[0] for e in events]
        self.assertIn("stall", kinds)
        self.assertLess(kinds.index("stall"), kinds.index("gap"))
        self.assertEqual(self.captured(2), samples(100))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "stream-3.wav")))

    def test_a_header_after_samples_begins_the_next_stream(self):
        # The next writer opens while the last one's samples are still in the pipe: no end of
        # file comes between the two streams.
        first, second = samples(3001), samples(2000, 7)
        with open(self.fifo, "wb", buffering=0) as one, open(self.fifo, "wb", buffering=0) as two:
            one.write(header() + first)
            two.write(header() + second)
        self.wait_done(2)
        self.assertEqual(self.captured(1), first)
        self.assertEqual(self.captured(2), second)

    def test_a_partial_last_frame_is_dropped_and_the_rest_kept(self):
        self.play(header() + samples(1000) + b"\x01")
        self.wait_done(1)
        self.assertEqual(self.captured(1), samples(1000))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"] + sys.argv[1:])
