"""The default voice's ONNX graph and its voice configuration.

The graph gets only what every voice gets: the phoneme IDs, their count and three scales. It
maps each ID to a symbol class, drops pads and anything it does not know, merges the two
characters of a digraph into one sound, gives each sound the stress of the mark before it,
counts words at the word gaps, and frames the sounds with silence (punctuation, which the
text conversion does not write, is a sound of silence). The melody and the lengths come from
the stress and the word positions (voice_prosody.py). Each pair of neighbouring sounds picks
its diphone, stretched by its sounds' length factors and length_scale (slow speech parts its
words by pauses: voice_rate.py), and its grains are joined at the pitch the melody asks for
(voice_join.py). noise_scale and noise_w have no use here. Tables built here do what they
can, so that the graph has few nodes.
"""
import numpy as np
import onnx
from onnx import TensorProto, external_data_helper, helper

import voice_durations
import voice_join
import voice_prosody
import voice_rate
import voice_words
from voice_onnx import Graph

from voice_phones import (DIGRAPHS, IGNORED, PAUSES, PRIMARY_STRESS, RESERVED,
                          SECONDARY_STRESS, WORD_GAP, characters, phone_for, phones)

OPSET = 17
IR_VERSION = 8
LENGTH_SCALE_RANGE = (0.25, 8.0)
PEAK = 0.9  # the loudest sample of the output

# Symbol classes, then one class per character and digraph. Classes from PAUSE on sound.
IGNORE, GAP, STRESS, LESSER_STRESS, PAUSE = 0, 1, 2, 3, 4
FIRST_SOUND = 5


def map_symbols():
    """The phoneme map's symbols in ID order: the pad "_" first, as ID 0."""
    return RESERVED + [WORD_GAP, PRIMARY_STRESS, SECONDARY_STRESS] + characters() + PAUSES + IGNORED


def sound_classes():
    """Characters and digraphs, in class order from FIRST_SOUND."""
    return characters() + DIGRAPHS


class Tables:
    """The lookup tables of the graph, by symbol class."""

    def __init__(self):
        sounds = sound_classes()
        of = {sound: FIRST_SOUND + index for index, sound in enumerate(sounds)}
        of.update({WORD_GAP: GAP, PRIMARY_STRESS: STRESS, SECONDARY_STRESS: LESSER_STRESS})
        of.update({symbol: PAUSE for symbol in PAUSES})
        # ID -> class; IDs out of range are held to the last entry, which is ignored.
        self.id_class = np.array([of.get(symbol, IGNORE) for symbol in map_symbols()] + [IGNORE],
                                 dtype=np.int64)
        self.count = count = FIRST_SOUND + len(sounds)
        # (class, next class) -> the class said there, and whether the next is kept.
        self.merged = np.tile(np.arange(count, dtype=np.int64)[:, None], (1, count))
        self.keep_next = np.ones((count, count), dtype=bool)
        for sound in DIGRAPHS:
            first, second = of[sound[:-1]], of[sound[-1]]
            self.merged[first, second] = of[sound]
            self.keep_next[first, second] = False
        self.merged, self.keep_next = self.merged.reshape(-1), self.keep_next.reshape(-1)
        self.stress = np.zeros(count, dtype=np.int64)  # 2 primary, 1 secondary
        self.stress[STRESS], self.stress[LESSER_STRESS] = 2, 1
        self.gap = (np.arange(count) == GAP).astype(np.int64)
        self.sounding = np.arange(count) >= PAUSE
        self.phone = np.zeros(count, dtype=np.int64)  # classes without a sound say silence
        for sound, index in of.items():
            if index >= FIRST_SOUND:
                self.phone[index] = phone_for(sound)


def voice_configuration(name, sample_rate):
    return {
        "dataset": name,
        "audio": {"sample_rate": sample_rate, "quality": "medium"},
        "espeak": {"voice": "en-us"},
        "language": {"code": "en_US"},
        "inference": {"noise_scale": 0.667, "length_scale": 1, "noise_w": 0.8},
        "phoneme_type": "espeak",
        "phoneme_map": {},
        "phoneme_id_map": {symbol: [index] for index, symbol in enumerate(map_symbols())},
        "num_symbols": len(map_symbols()),
        "num_speakers": 1,
        "speaker_id_map": {},
        "model_version": "diphone-2",
    }


def _sounds(g, tables):
    """The sounds of the input: their classes, stress (0, 1 secondary, 2 primary) and word
    numbers (the "input_lengths" first IDs; unknown ones are ignored)."""
    ids = g.op("Reshape", ["input", g.i64(-1)])
    ids = g.op("Slice", [ids, g.i64(0), g.op("Max", ["input_lengths", g.i64(0)])])
    ids = g.op("Clip", [ids, g.scalar_i64(0), g.scalar_i64(len(tables.id_class) - 1)])
    cls = g.op("Gather", [g.const("id_class", tables.id_class), ids])
    cls = g.compress(cls, g.cast(cls, TensorProto.BOOL))  # IGNORE is 0
    # Framed by word gaps, so that every class has a neighbour on each side; the classes are
    # those of each pair's first, the first gap left out, the last one kept.
    cls = g.op("Concat", [g.i64(GAP), cls, g.i64(GAP, GAP)], axis=0)
    pair = g.op("Add", [g.op("Mul", [g.head(cls, -1), g.i64(tables.count)]), g.tail(cls, 1)])
    merged = g.op("Gather", [g.const("merged", tables.merged), pair])
    keep = g.op("Gather", [g.const("keep_next", tables.keep_next), pair])
    cls = g.compress(g.tail(merged, 1), g.head(keep, -1))
    stress = g.shift_in(g.op("Gather", [g.const("stress", tables.stress), cls]), g.i64(0))
    word = g.cumsum(g.op("Gather", [g.const("gap", tables.gap), cls]))
    sounding = g.op("Gather", [g.const("sounding", tables.sounding), cls])
    return tuple(g.compress(x, sounding) for x in (cls, stress, word))


def build_model(units, bank, voiced, period, rate, data_location, join=voice_join):
    """The model and the bytes of its stored blocks: units is a list of (first block, frames,
    first block of the second phone) per diphone in phone-pair order, bank the blocks (float
    array [blocks, period]) at rate samples a second, voiced whether each block is voiced. The model
    finds the stored blocks in the file data_location beside it, from where the runtime maps
    them into memory instead of reading and copying them. join is the module that stores the
    blocks and joins the grains into samples (voice_join; voice_join_previous serves too)."""
    tables = Tables()
    inventory = phones()
    g = Graph()

    cls, stress, word = _sounds(g, tables)
    phone = g.op("Gather", [g.const("phone", tables.phone), cls])
    # Function words count as unstressed; some are said with a schwa.
    function, phone = voice_words.function_sounds(g, phone, word)
    vowel = g.op("Gather", [g.const("phone_vowel", np.array([p.kind == "vowel" for p in inventory])),
                            phone])
    stress = g.where(function, g.i64(0), stress)
    pitch = voice_prosody.sound_pitch(g, vowel, stress, word)
    seconds = voice_durations.sound_seconds(g, phone, vowel, stress, word, function)

    # length_scale stretches the utterance; out-of-range or NaN values are held in range.
    scale = g.op("Slice", [g.op("Concat", ["scales", g.f32(1, 1, 1)], axis=0), g.i64(1), g.i64(2)])
    scale = g.where(g.op("IsNaN", [scale]), g.f32(1), scale)
    scale = g.op("Clip", [scale, g.scalar_f32(LENGTH_SCALE_RANGE[0]), g.scalar_f32(LENGTH_SCALE_RANGE[1])])
    # Slow speech pauses between words (voice_rate.py); a pause keeps the pitch before it.
    (phone, pitch, vowel, seconds), pause, pause_seconds = voice_rate.word_pauses(
        g, scale, word, [(phone, g.i64(0)), (pitch, None), (vowel, None), (seconds, None)])
    vowel = g.op("And", [vowel, g.op("Not", [pause])])
    seconds = g.where(pause, pause_seconds, seconds)

    # Silence around the utterance: it starts at the first sound's pitch and ends at the
    # recorded one.
    sounds = phone
    phone = g.op("Concat", [g.i64(0), phone, g.i64(0)], axis=0)
    pitch = g.op("Concat", [g.first(pitch, g.f32(0)), pitch, g.f32(0)], axis=0)
    vowel = g.op("Concat", [g.small(np.array([False])), vowel, g.small(np.array([False]))], axis=0)
    pitch_period = voice_prosody.period_of(g, pitch, period)

    # Diphones: where their grains lie, how long and at which pitch they are said.
    diphone = g.op("Add", [g.op("Mul", [g.head(phone, -1), g.i64(len(inventory))]), g.tail(phone, 1)])
    unit = g.op("Gather", [g.const("unit", np.array(units, np.int64)), diphone])
    # Each sound lasts its seconds: its recorded blocks (the end of the diphone before it and
    # the start of the one after it) are stretched to them; silence keeps its own length.
    second = g.op("Gather", [unit, g.scalar_i64(2)], axis=1)
    ending = g.op("Sub", [g.op("Gather", [unit, g.scalar_i64(1)], axis=1), second])
    recorded = g.to_float(g.op("Max", [g.op("Add", [g.head(ending, -1), g.tail(second, 1)]),
                                       g.i64(1)]))
    stretch = g.op("Div", [seconds, g.op("Mul", [recorded, g.f32(period / rate)])])
    silence = g.op("And", [g.op("Equal", [sounds, g.i64(0)]), g.op("Not", [pause])])
    stretch = g.where(silence, g.f32(1), stretch)
    # length_scale changes them all alike but the pauses (voice_rate.py), and the silence
    # around the utterance.
    stretch = voice_rate.scaled(g, stretch, recorded, pause, scale)
    length = g.op("Concat", [scale, stretch, scale], axis=0)
    # A vowel holds its pitch over the share VOWEL_HOLD of a diphone of a vowel and a
    # consonant; the pitch moves in the rest of it, and across the whole of any other.
    before, after = g.head(vowel, -1), g.tail(vowel, 1)
    from_vowel = g.op("And", [before, g.op("Not", [after])])
    to_vowel = g.op("And", [after, g.op("Not", [before])])
    hold = voice_prosody.VOWEL_HOLD
    glide_from = g.where(from_vowel, g.scalar_f32(hold), g.scalar_f32(0))
    glide_to = g.where(to_vowel, g.scalar_f32(1 - hold), g.scalar_f32(1))
    voiced_blocks = g.const("voiced", np.concatenate([voiced, [False]]))
    grain_period, grain_block = voice_join.grains(g, unit, g.head(length, -1), g.tail(length, 1),
                                                  g.head(pitch_period, -1), g.tail(pitch_period, 1),
                                                  glide_from, glide_to, voiced_blocks, period)

    # The blocks at the output's level, with one silent block after them.
    peak = float(np.abs(bank).max()) or 1.0
    stored = join.stored(np.concatenate([bank * (PEAK / peak), np.zeros((1, period))]))
    stored_name = g.const("bank", stored)
    samples = join.join(g, stored_name, grain_period, grain_block, period)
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
