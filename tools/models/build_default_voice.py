#!/usr/bin/python3
"""Builds the default voice: a diphone voice with the neural voices' tensor interface.

    build_default_voice.py OUTPUT_DIR [--jobs N] [--units SOURCE]

Writes OUTPUT_DIR/en_US-hfc_male-medium.onnx, the stored sound it uses beside it
(OUTPUT_DIR/en_US-hfc_male-medium.onnx.data) and its voice configuration
OUTPUT_DIR/en_US-hfc_male-medium.onnx.json. The sound comes from recorded human speech: the
diphones of a male speaker of American English, said on one flat pitch (SOURCE: rms, by
default, flite's voice trained on a speaker's recordings, which says each phrase as a made-up
word on its own pitch, flattened after; kal16, flite's recorded diphones; kal_diphone or
ked_diphone, festival's) and cut into one unit per pair of phones (voice_units.py); the graph
that gives them a melody and joins them is in voice_graph.py. The same inputs give the same
bytes, whatever the number of jobs (default: the processors this process may use).
"""
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

import argparse
import json
import os
import tempfile
import time

import numpy as np

import voice_graph
import voice_join_previous
import voice_units

VOICE_NAME = "en_US-hfc_male-medium"


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output_dir")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--units", default="rms", choices=sorted(voice_units.SOURCES))
    parser.add_argument("--previous-join", metavar="DIR",
                        help="also write DIR/previous-join.onnx: the voice with the waveform loop "
                             "of the one before it, to measure against")
    arguments = parser.parse_args()
    started = time.monotonic()
    os.makedirs(arguments.output_dir, exist_ok=True)

    print(f"voice: {voice_units.SOURCES[arguments.units]}; rendering "
          f"{len(voice_units.pairs())} diphones with {arguments.jobs} jobs", flush=True)
    with tempfile.TemporaryDirectory(prefix="narrix-voice-") as work:
        units, offset = voice_units.render_units(arguments.units, max(1, arguments.jobs), work)
    levels = voice_units.running_levels() if arguments.units in voice_units.FLATTENED else None
    units = voice_units.even_levels(units, levels)
    table, first = [], 0
    for unit in units:
        table.append((first, len(unit.blocks) - 1, unit.second))
        first += len(unit.blocks)
    bank = np.concatenate([unit.blocks for unit in units])
    voiced = np.concatenate([unit.voiced for unit in units])
    print(f"voice: {len(bank)} blocks of {voice_units.PERIOD} samples (pulses at {offset}); "
          f"building the graph", flush=True)
    path = os.path.join(arguments.output_dir, VOICE_NAME + ".onnx")
    data_name = VOICE_NAME + ".onnx.data"
    model, data = voice_graph.build_model(table, bank, voiced, voice_units.PERIOD,
                                          voice_units.SAMPLE_RATE, data_name)

    write_atomically(os.path.join(arguments.output_dir, data_name), data)
    write_atomically(path, model.SerializeToString())
    configuration = voice_graph.voice_configuration(VOICE_NAME, voice_units.SAMPLE_RATE)
    text = json.dumps(configuration, ensure_ascii=False, indent=2) + "\n"
    write_atomically(path + ".json", text.encode("utf-8"))
    if arguments.previous_join:
        os.makedirs(arguments.previous_join, exist_ok=True)
        other = os.path.join(arguments.previous_join, "previous-join.onnx")
        previous, previous_data = voice_graph.build_model(
            table, bank, voiced, voice_units.PERIOD, voice_units.SAMPLE_RATE,
            "previous-join.onnx.data", voice_join_previous)
        write_atomically(other + ".data", previous_data)
        write_atomically(other, previous.SerializeToString())
    size = os.path.getsize(path) + len(data)
    print(f"voice: wrote {path} and its stored sound ({size / 1e6:.1f} MB), "
          f"{len(model.graph.node)} nodes, in {time.monotonic() - started:.1f} s", flush=True)


if __name__ == "__main__":
    sys.exit(main())
