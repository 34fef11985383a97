"""Erosions, dilations, openings and closings by one footprint through the engine, on arrays of any layout."""

import numpy as np

from .. import _host
from .fused import engine_stack, from_engine


def footprint_rounds(pixels, footprint, operations, iterations, border, planes):
    """The operations in turn, each `iterations` times, over a bool array; the result in its shape.

    `footprint` is a 2-d bool array in the image's orientation. The array reaches the engine
    as the fused passes lay it out, so `planes` reads it alike; where the engine holds the
    images transposed (C order), the footprint is transposed with them.
    """
    if pixels.size == 0:
        return np.zeros(pixels.shape, dtype=bool)  # the engine reads a stack's strides, which say nothing here
    stack, transposed = engine_stack(pixels, planes)
    if transposed:
        footprint = footprint.T
    result = _host.footprint_steps(stack, footprint, list(operations), iterations, bool(border))
    return from_engine(result, pixels, planes, transposed)
