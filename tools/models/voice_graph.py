"""The default voice's ONNX graph and its voice configuration.

The graph gets only what every voice gets: the phoneme IDs, their count and three scales. It
maps each ID to a symbol class, drops pads and anything it does not know, merges the two
characters of a digraph into one sound and a vowel with the "ɹ" that closes its syllable
into an r-coloured vowel, turns a stress mark into a flag on the sound after it, and frames
the sounds with silence (punctuation, which the text conversion does not write, pauses).
Each pair of neighbouring sounds picks its diphone; the diphones' lengths in pitch periods,
stretched by length_scale, give the output periods, and each output period takes two stored
blocks, windowed, and overlap-adds them. noise_scale and noise_w have no use here.
"""
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

from voice_phones import (DIGRAPHS, IGNORED, PAUSES, PRIMARY_STRESS, RESERVED, RHOTIC,
                          SECONDARY_STRESS, WORD_GAP, characters, is_vowel, phone_for, phones)

OPSET = 17
IR_VERSION = 8
LENGTH_SCALE_RANGE = (0.25, 8.0)
PEAK = 0.9  # the loudest sample of the output

# Symbol classes, then one class per character, digraph and r-coloured vowel.
IGNORE, GAP, STRESS, PAUSE = 0, 1, 2, 3
FIRST_SOUND = 4


def map_symbols():
    """The phoneme map's symbols in ID order."""
    return RESERVED + [WORD_GAP, PRIMARY_STRESS, SECONDARY_STRESS] + characters() + PAUSES + IGNORED


def sound_classes():
    """Characters, digraphs and r-coloured vowels, in class order from FIRST_SOUND."""
    return characters() + DIGRAPHS + RHOTIC


class Tables:
    """The lookup tables of the graph, by symbol class."""

    def __init__(self):
        sounds = sound_classes()
        self.of = {sound: FIRST_SOUND + index for index, sound in enumerate(sounds)}
        self.of.update({WORD_GAP: GAP, PRIMARY_STRESS: STRESS, SECONDARY_STRESS: STRESS})
        self.of.update({symbol: PAUSE for symbol in PAUSES})
        # ID -> class, with one more entry for IDs out of range.
        self.id_class = np.array([self.of.get(symbol, IGNORE) for symbol in map_symbols()] +
                                 [IGNORE], dtype=np.int64)
        self.count = FIRST_SOUND + len(sounds)
        self.digraph = self._pairs(DIGRAPHS)
        self.rhotic = self._pairs(RHOTIC)
        self.vowel = np.array([index >= FIRST_SOUND and is_vowel(sounds[index - FIRST_SOUND])
                               for index in range(self.count)])
        self.plain = np.zeros(self.count, dtype=np.int64)  # classes without sound say silence
        self.stressed = np.zeros(self.count, dtype=np.int64)
        for sound, index in self.of.items():
            if index >= FIRST_SOUND:
                self.plain[index] = phone_for(sound, False)
                self.stressed[index] = phone_for(sound, True)

    def _pairs(self, merged_sounds):
        """(class, class) -> merged class or -1, flattened."""
        pairs = np.full((self.count, self.count), -1, dtype=np.int64)
        for sound in merged_sounds:
            first, second = sound[:-1], sound[-1]
            pairs[self.of[first], self.of[second]] = self.of[sound]
        return pairs.reshape(-1)


def voice_configuration(name):
    return {
        "dataset": name,
        "audio": {"sample_rate": 22050, "quality": "medium"},
        "espeak": {"voice": "en-us"},
        "language": {"code": "en_US"},
        "inference": {"noise_scale": 0.667, "length_scale": 1, "noise_w": 0.8},
        "phoneme_type": "espeak",
        "phoneme_map": {},
        "phoneme_id_map": {symbol: [index] for index, symbol in enumerate(map_symbols())},
        "num_symbols": len(map_symbols()),
        "num_speakers": 1,
        "speaker_id_map": {},
        "model_version": "diphone-1",
    }


class Graph:
    """A small helper that names nodes and constants in order."""

    def __init__(self):
        self.nodes, self.initializers, self.count = [], [], 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, hint, array):
        name = self.name(hint)
        self.initializers.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def op(self, op_type, inputs, hint=None, **attributes):
        output = self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [output], **attributes))
        return output

    def i64(self, *values):
        return self.const("k", np.array(values, dtype=np.int64))

    def f32(self, *values):
        return self.const("k", np.array(values, dtype=np.float32))

    def tail(self, x, start):          # x[start:]
        return self.op("Slice", [x, self.i64(start), self.i64(2 ** 62)])

    def head(self, x, stop):           # x[:stop], stop may be negative
        return self.op("Slice", [x, self.i64(0), self.i64(stop)])

    def compress(self, x, keep):
        return self.op("Compress", [x, keep], axis=0)


def build_model(units, bank, period):
    """The model: units is a list of (first block, frames) per diphone in phone-pair order,
    bank the blocks (float array [blocks, period])."""
    tables = Tables()
    phone_count = len(phones())
    classes = tables.count
    g = Graph()

    # IDs to sound classes: the first input_lengths IDs; unknown ones are ignored.
    ids = g.op("Reshape", ["input", g.i64(-1)], "ids")
    length = g.op("Min", [g.op("Max", ["input_lengths", g.i64(0)]), g.op("Shape", [ids])])
    ids = g.op("Slice", [ids, g.i64(0), length], "ids")
    limit = len(tables.id_class) - 1
    known = g.op("And", [g.op("GreaterOrEqual", [ids, g.i64(0)]), g.op("Less", [ids, g.i64(limit)])])
    ids = g.op("Where", [known, ids, g.i64(limit)])
    cls = g.op("Gather", [g.const("id_class", tables.id_class), ids], "classes")
    cls = g.compress(cls, g.op("Not", [g.op("Equal", [cls, g.i64(IGNORE)])]))
    cls = g.op("Concat", [cls, g.i64(GAP)], axis=0)  # never empty from here on

    def merge(cls, table, condition=None):
        """Each class followed by its partner in table becomes the merged class."""
        following = g.op("Concat", [g.tail(cls, 1), g.i64(IGNORE)], axis=0)
        merged = g.op("Gather", [g.const("pairs", table),
                                 g.op("Add", [g.op("Mul", [cls, g.i64(classes)]), following])])
        is_pair = g.op("GreaterOrEqual", [merged, g.i64(0)])
        if condition is not None:
            is_pair = g.op("And", [is_pair, condition])
        cls = g.op("Where", [is_pair, merged, cls])
        second = g.op("Concat", [g.const("no", np.array([False])), g.head(is_pair, -1)], axis=0)
        return g.compress(cls, g.op("Not", [second]))

    # Digraphs: a first character followed by its second becomes one sound.
    cls = merge(cls, tables.digraph)
    # A vowel and an "ɹ" that no vowel follows become one r-coloured vowel.
    padded = g.op("Concat", [cls, g.i64(IGNORE, IGNORE, IGNORE)], axis=0)
    vowel = g.op("Gather", [g.const("vowel", tables.vowel), padded])
    mark = g.op("Equal", [padded, g.i64(STRESS)])
    sounds = g.op("Shape", [cls])

    def ahead(x, k):  # x[i + k] for every i of cls
        return g.op("Slice", [x, g.i64(k), g.op("Add", [sounds, g.i64(k)])])

    vowel_follows = g.op("Or", [ahead(vowel, 2), g.op("And", [ahead(mark, 2), ahead(vowel, 3)])])
    cls = merge(cls, tables.rhotic, g.op("Not", [vowel_follows]))

    # Stress marks flag the sound after them; marks and word gaps carry no sound.
    mark = g.op("Equal", [cls, g.i64(STRESS)])
    flag = g.op("Concat", [g.const("no", np.array([False])), g.head(mark, -1)], axis=0)
    sounding = g.op("GreaterOrEqual", [cls, g.i64(PAUSE)])
    cls = g.compress(cls, sounding)
    flag = g.compress(flag, sounding)
    phone = g.op("Where", [flag, g.op("Gather", [g.const("stressed", tables.stressed), cls]),
                           g.op("Gather", [g.const("plain", tables.plain), cls])], "phones")
    phone = g.op("Concat", [g.i64(0), phone, g.i64(0)], axis=0)  # silence around the utterance

    # Diphones and their lengths in periods.
    diphone = g.op("Add", [g.op("Mul", [g.head(phone, -1), g.i64(phone_count)]), g.tail(phone, 1)])
    first_block = g.op("Gather", [g.const("unit_first", np.array([u[0] for u in units], np.int64)),
                                  diphone])
    frames = g.op("Gather", [g.const("unit_frames", np.array([u[1] for u in units], np.int64)),
                             diphone])

    # length_scale stretches every diphone; out-of-range or NaN values are held in range.
    scale = g.op("Slice", [g.op("Concat", ["scales", g.f32(1, 1, 1)], axis=0), g.i64(1), g.i64(2)])
    scale = g.op("Where", [g.op("Equal", [scale, scale]), scale, g.f32(1)])
    scale = g.op("Clip", [scale, g.f32(LENGTH_SCALE_RANGE[0]), g.f32(LENGTH_SCALE_RANGE[1])])
    scale = g.op("Reshape", [scale, g.i64()])
    total = g.op("Cast", [g.op("CumSum", [frames, g.const("axis", np.array(0, np.int64))])],
                 to=TensorProto.FLOAT)
    ends = g.op("Floor", [g.op("Add", [g.op("Mul", [total, scale]), g.f32(0.5)])])
    ends = g.op("Max", [g.op("Cast", [ends], to=TensorProto.INT64), g.i64(1)], "ends")
    starts = g.op("Concat", [g.i64(0), g.head(ends, -1)], axis=0, hint="starts")
    periods = g.tail(ends, -1)  # [1]: the number of output periods

    # For each output period: its diphone, and the stored frame it takes.
    marks = g.op("ConstantOfShape", [g.op("Add", [periods, g.i64(1)])],
                 value=helper.make_tensor("zero", TensorProto.INT64, [1], [0]))
    ones = g.op("ConstantOfShape", [g.op("Shape", [ends])],
                value=helper.make_tensor("one", TensorProto.INT64, [1], [1]))
    marks = g.op("ScatterElements", [marks, ends, ones], axis=0, reduction="add")
    owner = g.head(g.op("CumSum", [marks, g.const("axis", np.array(0, np.int64))]), -1)
    position = g.op("Range", [g.const("zero", np.array(0, np.int64)),
                              g.op("Reshape", [periods, g.i64()]), g.const("one", np.array(1, np.int64))])
    local = g.op("Sub", [position, g.op("Gather", [starts, owner])])
    span = g.op("Max", [g.op("Sub", [g.op("Gather", [ends, owner]), g.op("Gather", [starts, owner])]),
                        g.i64(1)])
    count = g.op("Gather", [frames, owner])
    step = g.op("Min", [g.op("Div", [g.op("Mul", [local, count]), span]),
                        g.op("Sub", [count, g.i64(1)])])
    frame = g.op("Add", [g.op("Gather", [first_block, owner]), step], "frame")

    # Overlap-add: each period's two blocks under a Hann window, shifted by one period.
    peak = float(np.abs(bank).max()) or 1.0
    stored = np.round(bank * (32767.0 / peak)).astype(np.int16)
    window = (0.5 - 0.5 * np.cos(np.pi * np.arange(2 * period) / period)).astype(np.float32)
    gain = PEAK / 32767.0
    bank_name = g.const("bank", stored)
    rising = g.op("Mul", [g.op("Cast", [g.op("Gather", [bank_name, frame])], to=TensorProto.FLOAT),
                          g.const("rise", window[:period] * gain)])
    falling = g.op("Mul", [g.op("Cast", [g.op("Gather", [bank_name, g.op("Add", [frame, g.i64(1)])])],
                                to=TensorProto.FLOAT),
                           g.const("fall", window[period:] * gain)])
    silence = g.const("silent_period", np.zeros((1, period), np.float32))
    blocks = g.op("Add", [g.op("Concat", [rising, silence], axis=0),
                          g.op("Concat", [silence, falling], axis=0)])
    g.nodes.append(helper.make_node("Reshape", [blocks, g.i64(1, 1, -1)], ["output"]))

    inputs = [
        helper.make_tensor_value_info("input", TensorProto.INT64, [1, "N"]),
        helper.make_tensor_value_info("input_lengths", TensorProto.INT64, [1]),
        helper.make_tensor_value_info("scales", TensorProto.FLOAT, [3]),
    ]
    output = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, "samples"])
    graph = helper.make_graph(g.nodes, "default_voice", inputs, [output], g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="narrix-default-voice")
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    return model
