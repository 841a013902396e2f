#!/usr/bin/python3
"""Writes the small ONNX models the background-removal tests run.

Each takes the contract's input "input", float32 [1, 3, 1024, 1024], and
answers planes cut from it, so a test can predict the mask from the picture:
  contract.onnx     outputs "aux" (the green plane) and "output" (the red
                    plane), in that order: results must be found by name
  constant.onnx     "output" is all zeros
  no_output.onnx    the red plane, named "mask" instead of "output"
  nan.onnx          "output" is the square root of the red plane: not a
                    number wherever red is below the middle
  small_output.onnx "output" is the red plane's top-left 512 x 512 corner
  conv.onnx         "output" from a few convolutions with fixed weights: work
                    enough in each step to keep several threads busy
Usage: make_test_models.py OUTPUT_FOLDER
"""
import os
import sys

import onnx
from onnx import TensorProto, helper

SIZE = 1024


def ints(name, values):
    return helper.make_tensor(name, TensorProto.INT64, [len(values)], values)


def plane_slice(name, output, channel, size=SIZE):
    """Slice node cutting channel `channel` (rows and columns up to `size`)."""
    starts, ends, axes = f"{name}_starts", f"{name}_ends", f"{name}_axes"
    inits = [ints(starts, [channel, 0, 0]), ints(ends, [channel + 1, size, size]), ints(axes, [1, 2, 3])]
    return helper.make_node("Slice", ["input", starts, ends, axes], [output], name=name), inits


def conv(name, source, out_channels, in_channels, kernel, stride=1):
    """Conv node with fixed weights of a few distinct values, and its weights."""
    count = out_channels * in_channels * kernel * kernel
    weights = helper.make_tensor(f"{name}_w", TensorProto.FLOAT, [out_channels, in_channels, kernel, kernel],
                                 [((i * 7) % 13 - 6) / (4.0 * in_channels * kernel) for i in range(count)])
    node = helper.make_node("Conv", [source, f"{name}_w"], [name], kernel_shape=[kernel, kernel],
                            strides=[stride, stride], pads=[kernel // 2] * 4)
    return node, [weights]


def save(folder, file_name, nodes, inits, outputs):
    graph = helper.make_graph(
        nodes,
        file_name.removesuffix(".onnx"),
        [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 3, SIZE, SIZE])],
        [helper.make_tensor_value_info(name, TensorProto.FLOAT, shape) for name, shape in outputs],
        initializer=inits,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)], producer_name="brambleway-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, file_name))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    plane = [1, 1, SIZE, SIZE]

    red, red_inits = plane_slice("red", "output", 0)
    green, green_inits = plane_slice("green", "aux", 1)
    save(folder, "contract.onnx", [green, red], green_inits + red_inits, [("aux", plane), ("output", plane)])

    red, red_inits = plane_slice("red", "red_plane", 0)
    zero = helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0])
    times = helper.make_node("Mul", ["red_plane", "zero"], ["output"])
    save(folder, "constant.onnx", [red, times], red_inits + [zero], [("output", plane)])

    red, red_inits = plane_slice("red", "mask", 0)
    save(folder, "no_output.onnx", [red], red_inits, [("mask", plane)])

    red, red_inits = plane_slice("red", "red_plane", 0)
    root = helper.make_node("Sqrt", ["red_plane"], ["output"])
    save(folder, "nan.onnx", [red, root], red_inits, [("output", plane)])

    corner, corner_inits = plane_slice("corner", "output", 0, SIZE // 2)
    save(folder, "small_output.onnx", [corner], corner_inits, [("output", [1, 1, SIZE // 2, SIZE // 2])])

    nodes, inits = [], []
    for name, source, out_channels, in_channels, kernel, stride in [
        ("full", "input", 16, 3, 3, 1),
        ("half", "full_relu", 32, 16, 3, 2),
        ("deep", "half_relu", 32, 32, 3, 1),
    ]:
        node, weights = conv(name, source, out_channels, in_channels, kernel, stride)
        nodes += [node, helper.make_node("Relu", [name], [f"{name}_relu"])]
        inits += weights
    node, weights = conv("plane", "deep_relu", 1, 32, 1)
    scales = helper.make_tensor("scales", TensorProto.FLOAT, [4], [1, 1, 2, 2])
    nodes += [node, helper.make_node("Resize", ["plane", "", "scales"], ["output"], mode="linear")]
    save(folder, "conv.onnx", nodes, inits + weights + [scales], [("output", plane)])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
