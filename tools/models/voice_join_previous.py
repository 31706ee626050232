"""The waveform loop of the voice before this one, kept to measure the graph against it.

It joins the same grains into the same samples as voice_join.join, from blocks stored as
16-bit values: per chunk it takes the fading and the rising samples of its rows in two passes
of Compress each (and the fading window in a third), converts them to floats and mixes them.
`make bench` runs both side by side (previous-join.onnx beside the default voice).
"""
import numpy as np
from onnx import TensorProto, helper

from voice_join import CHUNK, _counts_up_to


GAIN = 1.0 / 32767


def stored(bank):
    """The stored blocks of blocks at the output's level: 16-bit values, GAIN apart."""
    return np.round(bank / GAIN).astype(np.int16)


def join(g, bank, grain_period, grain_block, period):
    """The output samples (float [chunks, 1, chunk samples]) of the grains: GAIN times the
    stored values of bank (int16 [blocks, period], the last block silent)."""
    gain = GAIN
    silent = g.op("Sub", [g.op("Gather", [g.op("Shape", [bank]), g.i64(0)]), g.i64(1)])
    # Row r runs from pulse r - 1 to pulse r: the fading end of grain r - 1 and the rising
    # start of grain r; the first row has no fading end, the last no rising start.
    row_period = g.op("Concat", [grain_period, g.tail(grain_period, -1)], axis=0)
    row_fading = g.op("Concat", [silent, g.op("Add", [grain_block, g.scalar_i64(1)])], axis=0)
    row_rising = g.op("Concat", [grain_block, silent], axis=0)
    row_start = g.cumsum(row_period, exclusive=1)
    samples = g.op("ReduceSum", [row_period], keepdims=1)

    # The samples come in equal chunks of at most CHUNK (the last one may end in a little
    # silence); first_row[c] is the last row that starts at or before chunk c.
    chunks = g.op("Max", [g.op("Div", [g.op("Add", [samples, g.i64(CHUNK - 1)]), g.i64(CHUNK)]),
                          g.i64(1)])
    size = g.op("Div", [g.op("Add", [samples, g.op("Sub", [chunks, g.i64(1)])]), chunks])
    first_chunk = g.op("Min", [g.op("Div", [g.op("Add", [row_start, g.op("Sub", [size, g.i64(1)])]),
                                            size]), chunks])
    first_row = g.op("Sub", [_counts_up_to(g, first_chunk, chunks), g.scalar_i64(1)])
    chunk_start = g.op("Mul", [g.arange(chunks), size])

    # Fading window with the output gain, by period length and position: row T holds
    # gain * (1 + cos(pi * o / T)) / 2 for o < T.
    lengths = np.arange(period + 1)[:, None]
    offsets = np.arange(period)[None, :]
    fade = np.where(offsets < lengths,
                    0.5 * gain * (1 + np.cos(np.pi * offsets / np.maximum(lengths, 1))), 0)
    fade = g.const("fade", fade.astype(np.float32))
    within = g.const("within", np.arange(period, dtype=np.int64)[None, :])

    body = g.body()
    begin, this_row, last_row = body.name("begin"), body.name("this_row"), body.name("last_row")
    one = body.i64(1)
    first = body.op("Reshape", [this_row, one])
    after_last = body.op("Add", [body.op("Reshape", [last_row, one]), one])

    def rows_of(x):  # the rows this_row ..= last_row
        return body.op("Slice", [x, first, after_last])

    length = body.op("Unsqueeze", [rows_of(row_period), one])
    early = body.op("Reshape", [body.op("Less", [within, length]), body.i64(-1)])
    late = body.op("Reshape", [body.op("GreaterOrEqual", [body.op("Add", [within, length]),
                                                          body.scalar_i64(period)]), body.i64(-1)])

    def samples_of(table, which, mask):
        rows = body.op("Gather", [table, rows_of(which)])
        return body.compress(body.op("Reshape", [rows, body.i64(-1)]), mask)

    fading = body.to_float(samples_of(bank, row_fading, early))
    rising = body.to_float(samples_of(bank, row_rising, late))
    window = samples_of(fade, row_period, early)
    value = body.op("Add", [body.op("Mul", [rising, body.scalar_f32(gain)]),
                            body.op("Mul", [body.op("Sub", [fading, rising]), window])])
    # The rows cover the chunk; after the last one comes silence.
    value = body.op("Pad", [value, body.op("Concat", [body.i64(0), size], axis=0)])
    skip = body.op("Sub", [body.op("Reshape", [begin, one]), body.op("Gather", [row_start, first])])
    value = body.op("Slice", [value, skip, body.op("Add", [skip, size])])
    out = body.op("Unsqueeze", [value, body.i64(0)])
    scan_body = helper.make_graph(
        body.nodes, "chunk",
        [helper.make_tensor_value_info(name, TensorProto.INT64, [])
         for name in (begin, this_row, last_row)],
        [helper.make_tensor_value_info(out, TensorProto.FLOAT, [1, "chunk"])], body.initializers)
    output = g.name("chunks")
    g.nodes.append(helper.make_node("Scan", [chunk_start, g.head(first_row, -1), g.tail(first_row, 1)],
                                    [output], body=scan_body, num_scan_inputs=3))
    return output
