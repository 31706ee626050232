"""The default voice's ONNX graph and its voice configuration.

The graph gets only what every voice gets: the phoneme IDs, their count and three scales. It
maps each ID to a symbol class, drops pads and anything it does not know, merges the two
characters of a digraph into one sound and a vowel with the "ɹ" that closes its syllable
into an r-coloured vowel, turns a stress mark into a flag on the sound after it, counts
words at the word gaps, and frames the sounds with silence (punctuation, which the text
conversion does not write, pauses). The melody and the lengths come from the stress flags
and the word positions (voice_prosody.py). Each pair of neighbouring sounds picks its
diphone, stretched by its sounds' length factors and length_scale, and its grains are joined
at the pitch the melody asks for (voice_join.py). noise_scale and noise_w have no use here.
"""
import numpy as np
import onnx
from onnx import TensorProto, external_data_helper, helper

import voice_join
import voice_prosody
from voice_onnx import Graph

from voice_phones import (DIGRAPHS, IGNORED, PAUSES, PRIMARY_STRESS, RESERVED, RHOTIC,
                          SECONDARY_STRESS, WORD_GAP, characters, is_vowel, phone_for, phones)

OPSET = 17
IR_VERSION = 8
LENGTH_SCALE_RANGE = (0.25, 8.0)
PEAK = 0.9  # the loudest sample of the output

# Symbol classes, then one class per character, digraph and r-coloured vowel.
IGNORE, GAP, STRESS, LESSER_STRESS, PAUSE = 0, 1, 2, 3, 4
FIRST_SOUND = 5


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
        self.of.update({WORD_GAP: GAP, PRIMARY_STRESS: STRESS, SECONDARY_STRESS: LESSER_STRESS})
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


def _sounds(g, tables):
    """The sounds of the input: their classes, primary and secondary stress flags and word
    numbers (the "input_lengths" first IDs; unknown ones are ignored)."""
    classes = tables.count
    ids = g.op("Reshape", ["input", g.i64(-1)], "ids")
    length = g.op("Min", [g.op("Max", ["input_lengths", g.i64(0)]), g.op("Shape", [ids])])
    ids = g.op("Slice", [ids, g.i64(0), length], "ids")
    limit = len(tables.id_class) - 1
    known = g.op("And", [g.op("GreaterOrEqual", [ids, g.i64(0)]), g.op("Less", [ids, g.i64(limit)])])
    ids = g.where(known, ids, g.i64(limit))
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
        cls = g.where(is_pair, merged, cls)
        return g.compress(cls, g.op("Not", [g.shift_in(is_pair, g.small(np.array([False])))]))

    def is_mark(x):
        return g.op("Or", [g.op("Equal", [x, g.i64(STRESS)]), g.op("Equal", [x, g.i64(LESSER_STRESS)])])

    # Digraphs: a first character followed by its second becomes one sound.
    cls = merge(cls, tables.digraph)
    # A vowel and an "ɹ" that no vowel follows become one r-coloured vowel.
    padded = g.op("Concat", [cls, g.i64(IGNORE, IGNORE, IGNORE)], axis=0)
    vowel = g.op("Gather", [g.const("vowel", tables.vowel), padded])
    mark = is_mark(padded)
    sounds = g.op("Shape", [cls])

    def ahead(x, k):  # x[i + k] for every i of cls
        return g.op("Slice", [x, g.i64(k), g.op("Add", [sounds, g.i64(k)])])

    vowel_follows = g.op("Or", [ahead(vowel, 2), g.op("And", [ahead(mark, 2), ahead(vowel, 3)])])
    cls = merge(cls, tables.rhotic, g.op("Not", [vowel_follows]))

    # Stress marks flag the sound after them; marks and word gaps carry no sound.
    no = g.small(np.array([False]))
    primary = g.shift_in(g.op("Equal", [cls, g.i64(STRESS)]), no)
    secondary = g.shift_in(g.op("Equal", [cls, g.i64(LESSER_STRESS)]), no)
    word = g.cumsum(g.to_int(g.op("Equal", [cls, g.i64(GAP)])))
    sounding = g.op("GreaterOrEqual", [cls, g.i64(PAUSE)])
    return tuple(g.compress(x, sounding) for x in (cls, primary, secondary, word))


def build_model(units, bank, period, data_location):
    """The model and the bytes of its stored blocks: units is a list of (first block, frames)
    per diphone in phone-pair order, bank the blocks (float array [blocks, period]). The model
    finds the stored blocks in the file data_location beside it, from where the runtime maps
    them into memory instead of reading and copying them."""
    tables = Tables()
    inventory = phones()
    g = Graph()

    cls, primary, secondary, word = _sounds(g, tables)
    phone = g.where(g.op("Or", [primary, secondary]),
                    g.op("Gather", [g.const("stressed", tables.stressed), cls]),
                    g.op("Gather", [g.const("plain", tables.plain), cls]))
    vowel = g.op("Gather", [g.const("phone_vowel", np.array([p.kind == "vowel" for p in inventory])),
                            phone])
    pitch, length = voice_prosody.sound_prosody(g, vowel, primary, secondary, word)

    # Silence around the utterance: it starts at the first sound's pitch and ends at the
    # recorded one.
    phone = g.op("Concat", [g.i64(0), phone, g.i64(0)], axis=0)
    pitch = g.op("Concat", [g.op("Reshape", [g.first(pitch, g.f32(0)), g.i64(1)]), pitch, g.f32(0)],
                 axis=0)
    length = g.op("Concat", [g.f32(1), length, g.f32(1)], axis=0)
    pitch_period = voice_prosody.period_of(g, pitch, period)

    # length_scale stretches every diphone; out-of-range or NaN values are held in range.
    scale = g.op("Slice", [g.op("Concat", ["scales", g.f32(1, 1, 1)], axis=0), g.i64(1), g.i64(2)])
    scale = g.where(g.op("Equal", [scale, scale]), scale, g.f32(1))
    scale = g.op("Clip", [scale, g.scalar_f32(LENGTH_SCALE_RANGE[0]), g.scalar_f32(LENGTH_SCALE_RANGE[1])])
    scale = g.op("Reshape", [scale, g.i64()])

    # Diphones: where their grains lie, how long and at which pitch they are said.
    diphone = g.op("Add", [g.op("Mul", [g.head(phone, -1), g.i64(len(inventory))]), g.tail(phone, 1)])
    first_block = g.op("Gather", [g.const("unit_first", np.array([u[0] for u in units], np.int64)),
                                  diphone])
    frames = g.op("Gather", [g.const("unit_frames", np.array([u[1] for u in units], np.int64)),
                             diphone])
    stretch = g.op("Mul", [g.op("Mul", [g.op("Add", [g.head(length, -1), g.tail(length, 1)]),
                                        g.scalar_f32(0.5)]), scale])
    # A vowel holds its pitch over the share VOWEL_HOLD of a diphone of a vowel and a
    # consonant; the pitch moves in the rest of it, and across the whole of any other.
    vowel = g.op("Concat", [g.small(np.array([False])), vowel,
                            g.small(np.array([False]))], axis=0)
    from_vowel = g.op("And", [g.head(vowel, -1), g.op("Not", [g.tail(vowel, 1)])])
    to_vowel = g.op("And", [g.tail(vowel, 1), g.op("Not", [g.head(vowel, -1)])])
    hold = voice_prosody.VOWEL_HOLD
    glide_from = g.where(from_vowel, g.scalar_f32(hold), g.scalar_f32(0))
    glide_to = g.where(to_vowel, g.scalar_f32(1 - hold), g.scalar_f32(1))
    grain_period, grain_block = voice_join.grains(g, first_block, frames, stretch,
                                                  g.head(pitch_period, -1), g.tail(pitch_period, 1),
                                                  glide_from, glide_to, period)

    # The blocks, scaled to 16 bits, with one silent block after them.
    peak = float(np.abs(bank).max()) or 1.0
    stored = np.round(bank * (32767.0 / peak)).astype(np.int16)
    stored = np.concatenate([stored, np.zeros((1, period), np.int16)])
    stored_name = g.const("bank", stored)
    samples = voice_join.join(g, stored_name, grain_period, grain_block, period, PEAK / 32767.0)
    g.nodes.append(helper.make_node("Identity", [samples], ["output"]))

    inputs = [
        helper.make_tensor_value_info("input", TensorProto.INT64, [1, "N"]),
        helper.make_tensor_value_info("input_lengths", TensorProto.INT64, [1]),
        helper.make_tensor_value_info("scales", TensorProto.FLOAT, [3]),
    ]
    output = helper.make_tensor_value_info("output", TensorProto.FLOAT, ["chunks", 1, "chunk"])
    graph = helper.make_graph(g.nodes, "default_voice", inputs, [output], g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="narrix-default-voice")
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    stored_tensor = next(t for t in model.graph.initializer if t.name == stored_name)
    data = stored_tensor.raw_data
    external_data_helper.set_external_data(stored_tensor, data_location, 0, len(data))
    stored_tensor.data_location = TensorProto.EXTERNAL
    stored_tensor.ClearField("raw_data")
    return model, data
