"""Pitch-synchronous joining of the default voice's stored periods, in the graph.

The units were recorded at one pitch period P, the voice's lowest pitch, and are stored as
blocks of P samples whose boundaries lie on pitch pulses; a grain is the two blocks around
one pulse. Output pulses follow each other at the output period T <= P, and the T samples
from one output pulse to the next are the first T samples after the earlier grain's pulse,
fading out, plus the last T samples before the later grain's pulse, fading in, under the two
halves of a Hann window that add up to one. With T = P the blocks are joined as recorded.

The samples are made by a Scan in chunks of at most CHUNK, which writes each chunk straight
into the output: only the output grows with the length of the text (4 bytes a sample, and
about half a byte for the grains), the work space of one chunk serves the next. Each chunk
takes its rows' blocks whole (a copy of a row each), aligns the rising ends by one gather of
elements, mixes them in one pass and gathers the samples of the rows' lengths into the chunk
by one more, their places counted up by one running sum. Silent rows after the last one fill
the last chunk, so that no chunk needs padding.
"""
import numpy as np
from onnx import TensorProto, helper

CHUNK = 1 << 16  # samples made at a time, at most


def grains(g, unit, stretch_x, stretch_y, start_period, end_period, glide_from, glide_to,
           voiced, period):
    """The output grains of the diphones: the period after each grain's pulse (samples, int)
    and the stored block before it.

    Per diphone: unit (int [n, 3]) its first recorded block, how many there are and the first
    of its second phone; stretch_x and stretch_y (float) how much longer its first and second
    phone are to last; start_period and end_period (float) the pitch period at its two ends,
    between which the pitch glides from the fraction glide_from of its length to the fraction
    glide_to. voiced (bool, per stored block) says which blocks are voiced: those are said at
    the pitch, one grain a period, as often as their length asks; the others keep their
    recorded period and are said about once each, so that they gain no pitch of their own.
    """
    first_block = g.op("Gather", [unit, g.scalar_i64(0)], axis=1)
    frames = g.op("Gather", [unit, g.scalar_i64(1)], axis=1)
    second = g.op("Gather", [unit, g.scalar_i64(2)], axis=1)
    # Every recorded block of the diphones, in order.
    ends = g.cumsum(frames)
    owner = g.owners(ends, g.tail(ends, -1))
    local = g.op("Sub", [g.arange(g.tail(ends, -1)), g.op("Gather", [g.op("Sub", [ends, frames]), owner])])
    block = g.op("Add", [g.op("Gather", [first_block, owner]), local])
    where = g.op("Div", [g.op("Add", [g.to_float(local), g.f32(0.5)]),
                         g.to_float(g.op("Gather", [frames, owner]))])
    glide_from = g.op("Gather", [glide_from, owner])
    where = g.op("Clip", [g.op("Div", [g.op("Sub", [where, glide_from]),
                                       g.op("Sub", [g.op("Gather", [glide_to, owner]), glide_from])]),
                          g.scalar_f32(0), g.scalar_f32(1)])
    start = g.op("Gather", [start_period, owner])
    glide = g.op("Add", [start, g.op("Mul", [g.op("Sub", [g.op("Gather", [end_period, owner]), start]),
                                             where])])
    is_voiced = g.op("Gather", [voiced, block])
    block_period = g.op("Clip", [g.where(is_voiced, g.round_to_int(glide), g.i64(period)),
                                 g.scalar_i64(2), g.scalar_i64(period)])
    stretch = g.where(g.op("Less", [local, g.op("Gather", [second, owner])]),
                      g.op("Gather", [stretch_x, owner]), g.op("Gather", [stretch_y, owner]))
    # Grains per block: its stretched length in its periods, rounded where they add up.
    share = g.op("Div", [g.op("Mul", [stretch, g.f32(period)]), g.to_float(block_period)])
    due = g.to_int(g.op("Round", [g.op("CumSum", [share, g.scalar_i64(0)])]))
    due = g.op("Max", [due, g.i64(1)])  # at least one grain in all
    owner = g.owners(due, g.tail(due, -1))
    return (g.op("Gather", [block_period, owner], "grain_period"),
            g.op("Gather", [block, owner], "grain_block"))


def stored(bank):
    """The stored blocks of blocks at the output's level: as they are, in floats."""
    return bank.astype(np.float32)


def join(g, bank, grain_period, grain_block, period):
    """The output samples (float [chunks, 1, chunk samples]) of the grains: the stored values
    of bank (float [blocks, period], at the output's level, the last block silent)."""
    silent = g.op("Sub", [g.op("Gather", [g.op("Shape", [bank]), g.i64(0)]), g.i64(1)])
    # Row r runs from pulse r - 1 to pulse r: the fading end of grain r - 1 and the rising
    # start of grain r; the first row has no fading end, the last no rising start.
    row_period = g.op("Concat", [grain_period, g.tail(grain_period, -1)], axis=0)
    samples = g.op("ReduceSum", [row_period], keepdims=1)
    chunks, size = _chunk_size(g, samples)
    # Silent rows after them, of a whole period each, fill the last chunk up.
    filling = g.op("Add", [g.op("Div", [chunks, g.i64(period)]), g.i64(1)])
    fill = g.op("Expand", [silent, filling])
    row_period = g.op("Concat", [row_period, g.op("Expand", [g.i64(period), filling])], axis=0)
    row_fading = g.op("Concat", [silent, g.op("Add", [grain_block, g.scalar_i64(1)]), fill], axis=0)
    row_rising = g.op("Concat", [grain_block, silent, fill], axis=0)
    row_start = g.cumsum(row_period, exclusive=1)
    chunk_start, first_row = _chunk_rows(g, row_start, chunks, size)

    # By period length T and position o: the fading window, (1 + cos(pi * o / T)) / 2 for
    # o < T, and where in its block a row's rising start lies: its block's last T samples.
    lengths = np.arange(period + 1)[:, None]
    offsets = np.arange(period)[None, :]
    fade = np.where(offsets < lengths, 0.5 * (1 + np.cos(np.pi * offsets / np.maximum(lengths, 1))), 0)
    fade = g.const("fade", fade.astype(np.float32))
    late = g.const("late", (np.minimum(offsets - lengths, -1) + period).astype(np.int32))

    body = g.body()
    begin, this_row, last_row = body.name("begin"), body.name("this_row"), body.name("last_row")
    one = body.i64(1)
    first = body.op("Reshape", [this_row, one])
    after_last = body.op("Add", [body.op("Reshape", [last_row, one]), one])

    def rows_of(x):  # the rows this_row ..= last_row
        return body.op("Slice", [x, first, after_last])

    length = rows_of(row_period)
    fading = body.op("Gather", [bank, rows_of(row_fading)])
    rising = body.op("GatherElements", [body.op("Gather", [bank, rows_of(row_rising)]),
                                        body.op("Gather", [late, length])], axis=1)
    window = body.op("Gather", [fade, length])
    value = body.op("Add", [rising, body.op("Mul", [body.op("Sub", [fading, rising]), window])])
    # The rows hold their samples in their first T places of period: the chunk's samples are
    # gathered from them, the place of each counted up from the chunk's first row start, with
    # a leap over the unused places at the start of each row after it (the silent rows the
    # last chunk does not reach leap at its end).
    start = body.op("Sub", [rows_of(row_start), body.op("Gather", [row_start, first])])
    skip = body.op("Sub", [body.op("Reshape", [begin, one]), body.op("Gather", [row_start, first])])
    through = body.op("Add", [skip, size])
    leap = body.cast(body.op("Sub", [body.i64(period), body.head(length, -1)]), TensorProto.INT32)
    steps = body.op("ConstantOfShape", [body.op("Add", [through, one])],
                    value=helper.make_tensor("one", TensorProto.INT32, [1], [1]))
    steps = body.op("ScatterElements", [
        steps, body.op("Concat", [body.i64(0), body.op("Min", [body.tail(start, 1), through])], axis=0),
        body.op("Concat", [body.small(np.array([-1], np.int32)), leap], axis=0)],
        axis=0, reduction="add")
    place = body.op("Slice", [body.op("CumSum", [steps, body.scalar_i64(0)]), skip, through])
    out = body.op("GatherElements", [body.op("Reshape", [value, body.i64(1, -1)]),
                                     body.op("Unsqueeze", [place, body.i64(0)])], axis=1)
    scan_body = helper.make_graph(
        body.nodes, "chunk",
        [helper.make_tensor_value_info(name, TensorProto.INT64, [])
         for name in (begin, this_row, last_row)],
        [helper.make_tensor_value_info(out, TensorProto.FLOAT, [1, "chunk"])], body.initializers)
    output = g.name("chunks")
    g.nodes.append(helper.make_node("Scan", [chunk_start, g.head(first_row, -1), g.tail(first_row, 1)],
                                    [output], body=scan_body, num_scan_inputs=3))
    return output


def _chunk_size(g, samples):
    """The samples come in equal chunks of at most CHUNK (the last one may end in a little
    silence): their count and size ([1])."""
    chunks = g.op("Max", [g.op("Div", [g.op("Add", [samples, g.i64(CHUNK - 1)]), g.i64(CHUNK)]),
                          g.i64(1)])
    size = g.op("Div", [g.op("Add", [samples, g.op("Sub", [chunks, g.i64(1)])]), chunks])
    return chunks, size


def _chunk_rows(g, row_start, chunks, size):
    """Where each chunk starts, and first_row[c], the last row that starts at or before chunk
    c (for c = 0 .. chunks)."""
    first_chunk = g.op("Min", [g.op("Div", [g.op("Add", [row_start, g.op("Sub", [size, g.i64(1)])]),
                                            size]), chunks])
    first_row = g.op("Sub", [_counts_up_to(g, first_chunk, chunks), g.scalar_i64(1)])
    chunk_start = g.op("Mul", [g.arange(chunks), size])
    return chunk_start, first_row


def _counts_up_to(g, keys, last):
    """For c = 0 .. last: how many keys are at most c (keys are ints in 0 .. last)."""
    histogram = g.op("ConstantOfShape", [g.op("Add", [last, g.i64(1)])],
                     value=helper.make_tensor("zero", TensorProto.INT64, [1], [0]))
    ones = g.op("ConstantOfShape", [g.op("Shape", [keys])],
                value=helper.make_tensor("one", TensorProto.INT64, [1], [1]))
    return g.cumsum(g.op("ScatterElements", [histogram, keys, ones], axis=0, reduction="add"))
