"""A small helper that writes ONNX nodes and constants with names given in order."""
import itertools

import numpy as np
from onnx import TensorProto, helper, numpy_helper


class Graph:
    """Nodes and constants of one graph; a body graph shares its parent's names."""

    def __init__(self, counter=None):
        self.nodes, self.initializers = [], []
        self._counter = counter or itertools.count(1)
        self._small = {}  # (dtype, shape, bytes) -> name of a small constant already made

    def body(self):
        """An empty graph for a Scan body, which may use this graph's values by name."""
        return Graph(self._counter)

    def name(self, hint):
        return f"{hint}_{next(self._counter)}"

    def const(self, hint, array):
        name = self.name(hint)
        self.initializers.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def op(self, op_type, inputs, hint=None, **attributes):
        output = self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [output], **attributes))
        return output

    def small(self, array):
        """A small constant, made once per graph for each value."""
        key = (array.dtype.str, array.shape, array.tobytes())
        if key not in self._small:
            self._small[key] = self.const("k", array)
        return self._small[key]

    def i64(self, *values):
        return self.small(np.array(values, dtype=np.int64))

    def f32(self, *values):
        return self.small(np.array(values, dtype=np.float32))

    def scalar_i64(self, value):
        return self.small(np.array(value, dtype=np.int64))

    def scalar_f32(self, value):
        return self.small(np.array(value, dtype=np.float32))

    def tail(self, x, start):          # x[start:]
        return self.op("Slice", [x, self.i64(start), self.i64(2 ** 62)])

    def head(self, x, stop):           # x[:stop], stop may be negative
        return self.op("Slice", [x, self.i64(0), self.i64(stop)])

    def first(self, x, default):       # [x[0]], or default ([1]) when x is empty
        return self.head(self.op("Concat", [x, default], axis=0), 1)

    def last(self, x, default):        # [x[-1]], or default ([1]) when x is empty
        return self.tail(self.op("Concat", [default, x], axis=0), -1)

    def compress(self, x, keep):
        return self.op("Compress", [x, keep], axis=0)

    def where(self, condition, yes, no):
        return self.op("Where", [condition, yes, no])

    def cast(self, x, to):
        return self.op("Cast", [x], to=to)

    def to_float(self, x):
        return self.cast(x, TensorProto.FLOAT)

    def to_int(self, x):
        return self.cast(x, TensorProto.INT64)

    def round_to_int(self, x):         # nearest integer, halves up
        return self.to_int(self.op("Floor", [self.op("Add", [x, self.f32(0.5)])]))

    def cumsum(self, x, exclusive=0):
        return self.op("CumSum", [x, self.scalar_i64(0)], exclusive=exclusive)

    def shift_in(self, x, value):      # [value, x[0], ..., x[-2]]
        return self.op("Concat", [value, self.head(x, -1)], axis=0)

    def arange(self, count):           # 0 .. count - 1, count a [1] or scalar tensor
        return self.op("Range", [self.scalar_i64(0), self.op("Reshape", [count, self.i64()]),
                                 self.scalar_i64(1)])

    def owners(self, ends, total):
        """For every index below total, the number of ends at or before it: the owner of each
        element when ends are the cumulative lengths of consecutive runs."""
        marks = self.op("ConstantOfShape", [self.op("Add", [total, self.i64(1)])],
                        value=helper.make_tensor("zero", TensorProto.INT64, [1], [0]))
        ones = self.op("ConstantOfShape", [self.op("Shape", [ends])],
                       value=helper.make_tensor("one", TensorProto.INT64, [1], [1]))
        marks = self.op("ScatterElements", [marks, ends, ones], axis=0, reduction="add")
        return self.head(self.cumsum(marks), -1)
