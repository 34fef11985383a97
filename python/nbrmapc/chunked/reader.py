"""Reading a chunk of a Zarr array into a frame of the outside's value, with no need of dask.

Shared by the store-to-store tasks and the command line's whole-image read of
a store; every failure to read a chunk is a `ChunkError` that names its key.
"""

import math

import numpy as np

from ..core.frame import framed_array


class ChunkError(ValueError):
    """A chunk of the input that cannot be read: missing from a store without a fill value, or damaged."""


def grid(array):
    """The number of chunks along each axis."""
    return tuple(math.ceil(size / chunk) if size else 0 for size, chunk in zip(array.shape, array.chunks))


def _slices(index, chunks, shape):
    return tuple(
        slice(at * chunk, min((at + 1) * chunk, size)) for at, chunk, size in zip(index, chunks, shape)
    )


def selection(array, index):
    """The part of `array` that its chunk at `index` (a place in its `grid`) covers."""
    return _slices(index, array.chunks, array.shape)


def _chunk_key(array, index):
    """The chunk's key in its store, as its file is named ('2.3', or '2/3' with nested keys)."""
    separator = getattr(array, "_dimension_separator", None) or "."
    return separator.join(map(str, index))


def read_chunk(source, index, chunks, margin, border, level):
    """The chunk of `source` at `index` as bool, framed by `margin` pixels of the outside on its last two axes.

    `chunks` is the grid the tasks share (the target's); a chunk missing from a
    store without a fill value, or one that cannot be decoded, raises
    `ChunkError` naming its key rather than giving pixels that depend on memory.
    """
    region = _slices(index, chunks, source.shape)
    key = _chunk_key(source, index)
    stored = source._chunk_key(index) if hasattr(source, "_chunk_key") else key  # with the array's path
    if source.fill_value is None and chunks == source.chunks and stored not in source.chunk_store:
        raise ChunkError(f"chunk {key} is missing, and the store has no fill value to read it as")
    lead = tuple(part.stop - part.start for part in region[:-2])
    height, width = (part.stop - part.start for part in region[-2:])
    frame = [(0, 0)] * len(lead) + [(margin, margin)] * 2
    work, inside = framed_array((*lead, height, width), frame, border)
    try:
        # Read whole and then copied in: zarr fills a strided `out` far more slowly. Zeros first,
        # so a chunk missing from a store without a fill value is never memory's old contents.
        block = np.zeros(inside.shape, dtype=source.dtype)
        source.get_basic_selection(region, out=block)
    except MemoryError:
        raise
    except Exception as failure:  # each codec fails in its own way (blosc: RuntimeError, zlib: zlib.error)
        raise ChunkError(
            f"chunk {key} is damaged ({_reason(failure)}): remove it or write it again"
        ) from None
    if source.dtype == np.bool_:
        inside[...] = block
    elif level is None:
        np.not_equal(block, 0, out=inside)
    else:
        np.greater_equal(block, level, out=inside)
    return work


def _reason(failure):
    if isinstance(failure, OSError) and failure.strerror:
        return failure.strerror.lower()
    return "its file cannot be decoded: corrupt, truncated or empty"
