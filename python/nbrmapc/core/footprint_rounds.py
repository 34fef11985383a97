"""Erosions, dilations, openings and closings by one footprint through the engine, on arrays of any layout."""

import numpy as np

from .. import _host
from .fused import _stack


def footprint_rounds(pixels, footprint, operations, iterations, border, planes):
    """The operations in turn, each `iterations` times, over a bool array; the result in its shape.

    `footprint` is a 2-d bool array in the image's orientation. A 2-d array
    whose rows are not one byte apart (C order, or a view into one) runs as its
    transpose with the footprint transposed too, without a copy; stacks are
    laid out as the fused passes lay them out, so `planes` reads them alike.
    """
    if pixels.size == 0:
        return np.zeros(pixels.shape, dtype=bool)  # the engine reads a stack's strides, which say nothing here
    transposed = (
        pixels.ndim == 2 and pixels.shape[0] > 1 and pixels.strides[0] != 1 and pixels.strides[1] == 1
    )
    if transposed:
        pixels, footprint = pixels.T, footprint.T
    stack = _stack(pixels, planes)
    result = _host.footprint_steps(stack, footprint, list(operations), iterations, bool(border))
    result = result.reshape(pixels.shape, order="F")
    return result.T if transposed else result
