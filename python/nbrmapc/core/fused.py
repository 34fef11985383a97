"""Rounds of logical tables through the multi-pass engine, on NumPy arrays of any layout."""

import math

import numpy as np

from .. import _host
from .neighbourhoods import TRANSPOSED_INDEX
from .plugin import plugin


def _stack(pixels):
    """The pixels as (rows, columns, planes), rows one byte apart, by the module's reading of axes."""
    if pixels.ndim == 2 and (pixels.strides[0] == 1 or pixels.shape[0] <= 1):
        return pixels[:, :, np.newaxis]
    rows = pixels.shape[0] if pixels.ndim else 1
    shape = (rows, math.prod(pixels.shape[1:]), 1)
    if pixels.ndim == 2:
        stack = pixels[:, :, np.newaxis]
    else:
        stack = np.reshape(np.asfortranarray(pixels), shape, order="F")
    if stack.shape[0] > 1 and stack.strides[0] != 1:
        stack = np.asfortranarray(stack)
    return stack


def _readable(stack):
    """Whether the engine reads a (rows, columns, planes) view as it is: rows one byte apart, no
    stride negative."""
    return (stack.shape[0] <= 1 or stack.strides[0] == 1) and min(stack.strides) >= 0


def _planes_stack(pixels):
    """A stack of planes along its leading axes, each image in the last two, as the engine's
    (rows, columns, planes): a view where the strides allow, and whether it holds every plane
    transposed (when the columns, not the rows, are one byte apart, as in C order)."""
    rows, columns = pixels.shape[-2:]
    planes = pixels.reshape(math.prod(pixels.shape[:-2]), rows, columns)  # a copy only if it must
    across = planes.transpose(1, 2, 0)
    if _readable(across):
        return across, False
    down = planes.transpose(2, 1, 0)
    if _readable(down):
        return down, True
    # A copy, made along the image axis whose pixels lie closer together: NumPy's copy across
    # the other one reads memory far apart (in a Fortran-ordered stack, a whole plane apart).
    if abs(planes.strides[1]) <= abs(planes.strides[2]):
        return np.asfortranarray(across), False
    return np.ascontiguousarray(planes).transpose(2, 1, 0), True


def _transposed_2d(pixels):
    """Whether a 2-d array's columns, not its rows, are one byte apart (C order, or a view into one)."""
    return pixels.ndim == 2 and pixels.shape[0] > 1 and pixels.strides[0] != 1 and pixels.strides[1] == 1


def engine_stack(pixels, planes):
    """The array as the engine's (rows, columns, planes) stack, and whether it holds the images
    transposed (their columns one byte apart, as in C order): a view wherever the strides allow.

    With `planes` an array of more than two axes is a stack of images in its last two axes;
    otherwise it is read as the module reads it.
    """
    if planes and pixels.ndim > 2:
        return _planes_stack(pixels)
    transposed = _transposed_2d(pixels)
    return _stack(pixels.T if transposed else pixels), transposed


def from_engine(result, pixels, planes, transposed):
    """The engine's (rows, columns, planes) result for `engine_stack(pixels, planes)` in the shape
    of `pixels`."""
    if planes and pixels.ndim > 2:
        # Back to planes first: (planes, rows, columns), then the leading axes as they were.
        result = result.transpose(2, 1, 0) if transposed else result.transpose(2, 0, 1)
        return result.reshape(pixels.shape)
    if transposed:
        return result.reshape(pixels.shape[::-1], order="F").T
    return result.reshape(pixels.shape, order="F")


def fused_rounds(
    pixels, tables, max_rounds, until_stable, border, planes, progress=None, watch=None, **layout
):
    """Rounds of bool tables over a bool array; returns the result in the array's shape and the run's findings.

    Each round runs every table once, in order; the rounds stop after the first that changes
    nothing. A 2-d array whose rows are not one byte apart (C order, or a view into one) runs
    as its transpose with every table's neighbourhood bits permuted to match, without a copy.
    With `planes` an array of more than two axes is a stack of images in its last two axes,
    which reaches the engine without a copy where the strides allow, in the same way.
    With `watch`, rows ``[r0, r1)`` x columns ``[c0, c1)`` of a 2-d array, the findings hold
    per round that ran whether any pixel there changed (``found["watch_changes"]``).
    """
    if watch is not None and pixels.ndim != 2:
        raise ValueError("a watch rectangle needs a 2-d array")
    # The plug-in defines a pass and the engine only repeats it faster: a plug-in that cannot be
    # loaded is refused here as a lookup refuses it, not run around.
    plugin()
    stack, transposed = engine_stack(pixels, planes)
    if transposed:
        tables = [table[TRANSPOSED_INDEX[table.size]] for table in tables]
        if watch is not None:
            watch = (watch[2], watch[3], watch[0], watch[1])
    result, found = _host.fused_passes(
        stack, list(tables), max_rounds, until_stable, bool(border), progress, watch=watch, **layout
    )
    return from_engine(result, pixels, planes, transposed), found
