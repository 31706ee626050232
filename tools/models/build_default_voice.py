#!/usr/bin/python3
"""Builds the default voice: a diphone voice with the neural voices' tensor interface.

    build_default_voice.py OUTPUT_DIR [--jobs N]

Writes OUTPUT_DIR/en_US-hfc_male-medium.onnx, the stored sound it uses beside it
(OUTPUT_DIR/en_US-hfc_male-medium.onnx.data) and its voice configuration
OUTPUT_DIR/en_US-hfc_male-medium.onnx.json. The sound comes from espeak-ng (Debian's
libespeak-ng1), said with a flat pitch and cut into one diphone per pair of phones
(voice_units.py); the graph that gives them a melody and joins them is in voice_graph.py. The same inputs give the
same bytes, whatever the number of jobs (default: the processors this process may use).
"""
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

import argparse
import json
import multiprocessing
import os
import time

import numpy as np

import voice_graph
import voice_units
from voice_phones import phones

VOICE_NAME = "en_US-hfc_male-medium"

_worker = {}


def _start_worker(ratio, references):
    _worker.update(espeak=voice_units.Espeak(), ratio=ratio, references=references)


def _render(pair):
    blocks = voice_units.render_unit(_worker["espeak"], _worker["ratio"], _worker["references"],
                                     *pair)
    return blocks.astype(np.float32)


def render_units(jobs):
    """Blocks of every diphone, in the order (x, y) -> x * phones + y."""
    espeak = voice_units.Espeak()
    period = voice_units.measure_period(espeak)
    ratio = voice_units.PERIOD / period
    references = voice_units.pulse_references(espeak, ratio)
    espeak.close()
    count = len(phones())
    pairs = [(x, y) for x in range(count) for y in range(count)]
    print(f"voice: espeak-ng speaks with a period of {period:.3f} samples; "
          f"rendering {len(pairs)} diphones with {jobs} jobs", flush=True)
    units = []
    context = multiprocessing.get_context("spawn")
    with context.Pool(jobs, initializer=_start_worker, initargs=(ratio, references)) as pool:
        for done, blocks in enumerate(pool.imap(_render, pairs, chunksize=16), 1):
            units.append(blocks)
            if done % 500 == 0 or done == len(pairs):
                print(f"voice: {done}/{len(pairs)} diphones", flush=True)
    return units


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output_dir")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    arguments = parser.parse_args()
    started = time.monotonic()
    os.makedirs(arguments.output_dir, exist_ok=True)

    units = voice_units.even_levels(render_units(max(1, arguments.jobs)))
    table, first = [], 0
    for blocks in units:
        table.append((first, len(blocks) - 1))
        first += len(blocks)
    bank = np.concatenate(units)
    print(f"voice: {len(bank)} blocks of {voice_units.PERIOD} samples; building the graph",
          flush=True)
    path = os.path.join(arguments.output_dir, VOICE_NAME + ".onnx")
    data_name = VOICE_NAME + ".onnx.data"
    model, data = voice_graph.build_model(table, bank, voice_units.PERIOD, data_name)

    write_atomically(os.path.join(arguments.output_dir, data_name), data)
    write_atomically(path, model.SerializeToString())
    configuration = json.dumps(voice_graph.voice_configuration(VOICE_NAME), ensure_ascii=False,
                               indent=2) + "\n"
    write_atomically(path + ".json", configuration.encode("utf-8"))
    size = os.path.getsize(path) + len(data)
    print(f"voice: wrote {path} and its stored sound ({size / 1e6:.1f} MB) in "
          f"{time.monotonic() - started:.1f} s", flush=True)


if __name__ == "__main__":
    sys.exit(main())
