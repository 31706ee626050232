#!/usr/bin/python3
"""Builds the small ONNX models and voice configurations the tests and benchmarks run.

    build_test_models.py OUTPUT_DIR EMITTED_SYMBOLS_JSON

Every model has the voice interface (inputs "input" int64 [1, N], "input_lengths" int64 [1],
"scales" float [3]; output "output" float) unless its purpose is to lack it:

  echo.onnx      output [1, 1, N + 4] = N, the N IDs, the three scales (as floats), so a test
                 can read back exactly what reached the model
  renamed.onnx   the echo graph with other input names: running it with the voice's names fails
  silent.onnx    an output with zero elements
  tone.onnx      a voice for playback: per ID, TONE_SAMPLES samples of a sine at 25 Hz x (ID + 1)
                 at a quarter of full scale, output [1, 1, N x TONE_SAMPLES], at TONE_RATE samples
                 per second, so every text plays long enough to be paused and stopped; as a voice
                 does, it follows the length scale: floor(TONE_SAMPLES x length_scale) samples an
                 ID (at most TONE_LONGEST x TONE_SAMPLES)
  stored/en_US-hfc_male-medium.onnx
                 the tone voice with its sound stored beside it, under the default voice's
                 names: each ID's samples are a row of a bank kept in the weights file
                 en_US-hfc_male-medium.onnx.data (mapped by the runtime), which every run reads

Beside each model goes a voice configuration (MODEL.onnx.json) laid out like a real voice's,
with a phoneme map that holds the reserved symbols and every symbol the text conversion emits,
as the engine lists them (EMITTED_SYMBOLS_JSON, written by the build from the conversion's own
tables). The output is the same for the same inputs.
"""
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, external_data_helper, helper

OPSET = 13
TONE_RATE = 8000
TONE_SAMPLES = 200  # 25 ms per ID at length scale 1
TONE_LONGEST = 4  # the longest an ID may sound, in TONE_SAMPLES

# Reserved symbols first, then every symbol the phoneme conversion emits, then further IPA
# and punctuation symbols as a real voice map holds them.
RESERVED = ["_", "^", "$", " "]
EXTRA = ["!", "'", "(", ")", ",", "-", ".", ":", ";", "?", "c", "g", "q", "r", "x", "y", "ç",
         "ø", "ħ", "œ", "ǀ", "ǁ", "ǂ", "ǃ", "ɐ", "ɒ", "ɓ", "ɕ", "ɖ", "ɗ", "ɘ", "ɚ", "ɜ", "ɞ",
         "ɟ", "ɠ", "ɢ", "ɣ", "ɤ", "ɥ", "ɦ", "ɧ", "ɨ", "ɬ", "ɭ", "ɮ", "ɯ", "ɰ", "ɱ", "ɲ", "ɳ",
         "ɴ", "ɵ", "ɶ", "ɸ", "ɺ", "ɻ", "ɽ", "ɾ", "ʀ", "ʁ", "ʂ", "ʄ", "ʈ", "ʉ", "ʋ", "ʍ", "ʎ",
         "ʏ", "ʐ", "ʑ", "ʔ", "ʕ", "ʘ", "ʙ", "ʛ", "ʜ", "ʝ", "ʟ", "ʡ", "ʢ", "ʲ", "ː", "ˑ", "˞",
         "β", "χ", "ᵻ", "ⱱ", "\u0303", "\u0327", "\u032a", "\u032f", "\u0329", "ʰ", "ˤ", "ε",
         "↓", "↑", "\u2016", "\u007c"]


def phoneme_id_map(emitted):
    symbols = list(RESERVED)
    for symbol in emitted + EXTRA:
        if symbol not in symbols:
            symbols.append(symbol)
    return {symbol: [index] for index, symbol in enumerate(symbols)}


def voice_configuration(model_name, sample_rate, emitted):
    return {
        "dataset": model_name,
        "audio": {"sample_rate": sample_rate, "quality": "medium"},
        "espeak": {"voice": "en-us"},
        "language": {"code": "en_US"},
        "inference": {"noise_scale": 0.667, "length_scale": 1, "noise_w": 0.8},
        "phoneme_type": "espeak",
        "phoneme_map": {},
        "phoneme_id_map": phoneme_id_map(emitted),
        "num_symbols": 256,
        "num_speakers": 1,
        "speaker_id_map": {},
        "model_version": "test",
    }


def voice_inputs(names=("input", "input_lengths", "scales")):
    return [
        helper.make_tensor_value_info(names[0], TensorProto.INT64, [1, "N"]),
        helper.make_tensor_value_info(names[1], TensorProto.INT64, [1]),
        helper.make_tensor_value_info(names[2], TensorProto.FLOAT, [3]),
    ]


def constant(name, values):
    return helper.make_node("Constant", [], [name], value=helper.make_tensor(
        name + "_value", TensorProto.INT64, [len(values)], values))


def echo_graph(names):
    ids, lengths, scales = names
    nodes = [
        constant("flat_shape", [-1]),
        constant("output_shape", [1, 1, -1]),
        helper.make_node("Reshape", [ids, "flat_shape"], ["ids_flat"]),
        helper.make_node("Cast", ["ids_flat"], ["ids_float"], to=TensorProto.FLOAT),
        helper.make_node("Cast", [lengths], ["length_float"], to=TensorProto.FLOAT),
        helper.make_node("Concat", ["length_float", "ids_float", scales], ["echo"], axis=0),
        helper.make_node("Reshape", ["echo", "output_shape"], ["output"]),
    ]
    output = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, "M"])
    return helper.make_graph(nodes, "echo", voice_inputs(names), [output])


def silent_graph():
    nodes = [
        constant("zero", [0]),
        helper.make_node("Slice", ["scales", "zero", "zero"], ["output"]),
    ]
    output = helper.make_tensor_value_info("output", TensorProto.FLOAT, [0])
    return helper.make_graph(nodes, "silent", voice_inputs(), [output])


def tone_graph():
    # The ramp is long enough for the slowest rate's length scale; per ID the first
    # floor(TONE_SAMPLES x length_scale) of it sound.
    longest = TONE_LONGEST * TONE_SAMPLES
    step = 2 * math.pi * 25 / TONE_RATE
    values = [k * step for k in range(longest)]
    ramp = helper.make_tensor("ramp_value", TensorProto.FLOAT, [1, longest], values)
    nodes = [
        constant("column_shape", [-1, 1]),
        constant("output_shape", [1, 1, -1]),
        constant("one_index", [1]),
        constant("zero_start", [0]),
        constant("time_axis", [1]),
        constant("longest", [longest]),
        helper.make_node("Constant", [], ["ramp"], value=ramp),
        helper.make_node("Constant", [], ["one"], value=helper.make_tensor(
            "one_value", TensorProto.FLOAT, [], [1.0])),
        helper.make_node("Constant", [], ["level"], value=helper.make_tensor(
            "level_value", TensorProto.FLOAT, [], [0.25])),
        helper.make_node("Constant", [], ["id_samples"], value=helper.make_tensor(
            "id_samples_value", TensorProto.FLOAT, [], [float(TONE_SAMPLES)])),
        helper.make_node("Gather", ["scales", "one_index"], ["length_scale"], axis=0),
        helper.make_node("Mul", ["length_scale", "id_samples"], ["samples_float"]),
        helper.make_node("Floor", ["samples_float"], ["samples_floor"]),
        helper.make_node("Cast", ["samples_floor"], ["samples_wanted"], to=TensorProto.INT64),
        helper.make_node("Min", ["samples_wanted", "longest"], ["samples_end"]),
        helper.make_node("Slice", ["ramp", "zero_start", "samples_end", "time_axis"],
                         ["ramp_used"]),
        helper.make_node("Reshape", ["input", "column_shape"], ["ids_column"]),
        helper.make_node("Cast", ["ids_column"], ["ids_float"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["ids_float", "one"], ["harmonic"]),
        helper.make_node("Mul", ["harmonic", "ramp_used"], ["phase"]),
        helper.make_node("Sin", ["phase"], ["wave"]),
        helper.make_node("Mul", ["wave", "level"], ["tone"]),
        helper.make_node("Reshape", ["tone", "output_shape"], ["output"]),
    ]
    output = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, "M"])
    return helper.make_graph(nodes, "tone", voice_inputs(), [output])


def stored_graph(symbols):
    """The tone voice's samples for every ID of the map, as rows of one stored bank."""
    phase = np.arange(TONE_SAMPLES) * (2 * math.pi * 25 / TONE_RATE)
    bank = np.stack([0.25 * np.sin((k + 1) * phase) for k in range(symbols)]).astype(np.float32)
    nodes = [
        constant("flat_shape", [-1]),
        constant("output_shape", [1, 1, -1]),
        helper.make_node("Reshape", ["input", "flat_shape"], ["ids_flat"]),
        helper.make_node("Gather", ["bank", "ids_flat"], ["rows"], axis=0),
        helper.make_node("Reshape", ["rows", "output_shape"], ["output"]),
    ]
    output = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, "M"])
    initializer = helper.make_tensor("bank", TensorProto.FLOAT, bank.shape,
                                     bank.tobytes(), raw=True)
    return helper.make_graph(nodes, "stored", voice_inputs(), [output], [initializer])


def save_stored(directory, emitted):
    name = "en_US-hfc_male-medium"
    folder = os.path.join(directory, "stored")
    os.makedirs(folder, exist_ok=True)
    model = helper.make_model(stored_graph(len(phoneme_id_map(emitted))),
                              opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="narrix-test-models")
    model.ir_version = 8
    onnx.checker.check_model(model)
    bank = model.graph.initializer[0]
    data = bank.raw_data
    external_data_helper.set_external_data(bank, name + ".onnx.data", 0, len(data))
    bank.data_location = TensorProto.EXTERNAL
    bank.ClearField("raw_data")
    path = os.path.join(folder, name + ".onnx")
    with open(path + ".data", "wb") as out:
        out.write(data)
    with open(path, "wb") as out:
        out.write(model.SerializeToString())
    with open(path + ".json", "w", encoding="utf-8") as out:
        json.dump(voice_configuration(name, TONE_RATE, emitted), out, ensure_ascii=False,
                  indent=2)
        out.write("\n")


def save(graph, directory, name, emitted, sample_rate=22050):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="narrix-test-models")
    model.ir_version = 8
    onnx.checker.check_model(model)
    path = os.path.join(directory, name + ".onnx")
    with open(path, "wb") as out:
        out.write(model.SerializeToString())
    with open(path + ".json", "w", encoding="utf-8") as out:
        json.dump(voice_configuration(name, sample_rate, emitted), out, ensure_ascii=False,
                  indent=2)
        out.write("\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: build_test_models.py OUTPUT_DIR EMITTED_SYMBOLS_JSON")
    directory = sys.argv[1]
    with open(sys.argv[2], encoding="utf-8") as listed:
        emitted = json.load(listed)
    os.makedirs(directory, exist_ok=True)
    save(echo_graph(("input", "input_lengths", "scales")), directory, "echo", emitted)
    save(echo_graph(("phonemes", "phoneme_lengths", "knobs")), directory, "renamed", emitted)
    save(silent_graph(), directory, "silent", emitted)
    save(tone_graph(), directory, "tone", emitted, TONE_RATE)
    save_stored(directory, emitted)


if __name__ == "__main__":
    main()
