#!/usr/bin/python3
"""Writes a stand-in segmentation model for bench/rmbg_bench.sh.

It has the contract's shape (input "input", float32 [1, 3, 1024, 1024]; output
"output", float32 [1, 1, 1024, 1024]) and does work of the same kind as a real
one, with random weights: two strided 3 x 3 convolutions down to 256 x 256,
BLOCKS 3 x 3 convolutions of CHANNELS channels there, one 1 x 1 convolution to
a single plane, a linear stretch back to 1024 x 1024 and a sigmoid. Only its
running time means anything.
Usage: make_bench_model.py OUTPUT.onnx [CHANNELS [BLOCKS]]  (default 128 and 6)
"""
import sys

import numpy
import onnx
from onnx import TensorProto, helper, numpy_helper

SIZE = 1024


def main(path, channels=128, blocks=6):
    rng = numpy.random.default_rng(1)
    nodes, inits = [], []

    def conv(source, out_channels, in_channels, kernel, stride=1):
        name = f"conv{len(nodes)}"
        weight = rng.standard_normal((out_channels, in_channels, kernel, kernel), dtype=numpy.float32)
        weight *= numpy.float32((2.0 / (in_channels * kernel * kernel)) ** 0.5)
        inits.append(numpy_helper.from_array(weight, f"{name}_w"))
        inits.append(numpy_helper.from_array(numpy.zeros(out_channels, numpy.float32), f"{name}_b"))
        pad = kernel // 2
        nodes.append(helper.make_node("Conv", [source, f"{name}_w", f"{name}_b"], [f"{name}_out"],
                                      kernel_shape=[kernel, kernel], strides=[stride, stride], pads=[pad] * 4))
        return f"{name}_out"

    def relu(source):
        nodes.append(helper.make_node("Relu", [source], [f"{source}_relu"]))
        return f"{source}_relu"

    x = relu(conv("input", channels // 2, 3, 3, stride=2))
    x = relu(conv(x, channels, channels // 2, 3, stride=2))
    for _ in range(blocks):
        x = relu(conv(x, channels, channels, 3))
    x = conv(x, 1, channels, 1)
    inits.append(numpy_helper.from_array(numpy.array([1, 1, 4, 4], numpy.float32), "scales"))
    nodes.append(helper.make_node("Resize", [x, "", "scales"], ["stretched"], mode="linear"))
    nodes.append(helper.make_node("Sigmoid", ["stretched"], ["output"]))

    graph = helper.make_graph(
        nodes,
        "bench",
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, SIZE, SIZE])],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, SIZE, SIZE])],
        initializer=inits,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)], producer_name="brambleway-bench")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


if __name__ == "__main__":
    if not 2 <= len(sys.argv) <= 4:
        sys.exit(__doc__)
    main(sys.argv[1], *(int(a) for a in sys.argv[2:]))
