"""Rounds of logical tables through the multi-pass engine, on NumPy arrays of any layout."""

import math

import numpy as np

from .. import _host
from .neighbourhoods import TRANSPOSED_INDEX
from .plugin import plugin


def _stack(pixels, planes):
    """The pixels as (rows, columns, planes), rows one byte apart, by the module's reading of axes."""
    if pixels.ndim == 2 and (pixels.strides[0] == 1 or pixels.shape[0] <= 1):
        return pixels[:, :, np.newaxis]
    rows = pixels.shape[0] if pixels.ndim else 1
    if planes and pixels.ndim > 2:
        shape = (rows, pixels.shape[1], math.prod(pixels.shape[2:]))
    else:
        shape = (rows, math.prod(pixels.shape[1:]), 1)
    if pixels.ndim == 2:
        stack = pixels[:, :, np.newaxis]
    else:
        stack = np.reshape(np.asfortranarray(pixels), shape, order="F")
    if stack.shape[0] > 1 and stack.strides[0] != 1:
        stack = np.asfortranarray(stack)
    return stack


def fused_rounds(
    pixels, tables, max_rounds, until_stable, border, planes, progress=None, watch=None, **layout
):
    """Rounds of bool tables over a bool array; returns the result in the array's shape and the run's findings.

    Each round runs every table once, in order; the rounds stop after the first that changes
    nothing. A 2-d array whose rows are not one byte apart (C order, or a view into one) runs
    as its transpose with every table's neighbourhood bits permuted to match, without a copy.
    With `watch`, rows ``[r0, r1)`` x columns ``[c0, c1)`` of a 2-d array, the findings hold
    per round that ran whether any pixel there changed (``found["watch_changes"]``).
    """
    if watch is not None and pixels.ndim != 2:
        raise ValueError("a watch rectangle needs a 2-d array")
    # The plug-in defines a pass and the engine only repeats it faster: a plug-in that cannot be
    # loaded is refused here as a lookup refuses it, not run around.
    plugin()
    transposed = (
        pixels.ndim == 2 and pixels.shape[0] > 1 and pixels.strides[0] != 1 and pixels.strides[1] == 1
    )
    if transposed:
        pixels = pixels.T
        tables = [table[TRANSPOSED_INDEX[table.size]] for table in tables]
        if watch is not None:
            watch = (watch[2], watch[3], watch[0], watch[1])
    stack = _stack(pixels, planes)
    result, found = _host.fused_passes(
        stack, list(tables), max_rounds, until_stable, bool(border), progress, watch=watch, **layout
    )
    result = result.reshape(pixels.shape, order="F")
    return (result.T if transposed else result), found
