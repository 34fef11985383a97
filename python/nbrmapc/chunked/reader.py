"""Reading a chunk of a Zarr array into a frame of the outside's value, with no need of dask.

Shared by the store-to-store tasks and the command line's whole-image read of
a store; every failure to read a chunk is a `ChunkError` that names its key.
"""

import itertools
import math

import numpy as np

from ..core.frame import framed_array


class ChunkError(ValueError):
    """A chunk of the input that cannot be read: missing from a store without a fill value, or damaged."""


def grid(array, chunks=None):
    """The number of chunks (or blocks of `chunks`) along each axis."""
    chunks = array.chunks if chunks is None else chunks
    return tuple(math.ceil(size / chunk) if size else 0 for size, chunk in zip(array.shape, chunks))


def _slices(index, chunks, shape):
    return tuple(
        slice(at * chunk, min((at + 1) * chunk, size)) for at, chunk, size in zip(index, chunks, shape)
    )


def selection(array, index, chunks=None):
    """The part of `array` that its chunk (or block of `chunks`) at `index`, a place in its `grid`, covers."""
    return _slices(index, array.chunks if chunks is None else chunks, array.shape)


def _chunk_key(array, index):
    """The chunk's key in its store, as its file is named ('2.3', or '2/3' with nested keys)."""
    separator = getattr(array, "_dimension_separator", None) or "."
    return separator.join(map(str, index))


def stored_key(array, index):
    """The key under which the array's store holds the chunk at `index`, with the array's path in
    that store where it has one."""
    if hasattr(array, "_chunk_key"):
        return array._chunk_key(index)
    return _chunk_key(array, index)


def _overlap(first, second):
    return tuple(slice(max(a.start, b.start), min(a.stop, b.stop)) for a, b in zip(first, second))


def _within(part, whole):
    """`part` (slices of the image) as slices of the block `whole` covers."""
    return tuple(slice(p.start - w.start, p.stop - w.start) for p, w in zip(part, whole))


def read_chunk(source, index, chunks, margin, border, level):
    """The block of `source` at `index` as bool, framed by `margin` pixels of the outside on its
    last two axes.

    `chunks` is the grid the tasks share (the target's chunks, or blocks of
    them); each stored chunk under the block is read on its own. A chunk
    missing from a store without a fill value, or one that cannot be decoded
    or decodes to another size than a chunk holds, raises `ChunkError`
    naming its key rather than giving pixels that depend on memory.
    """
    region = _slices(index, chunks, source.shape)
    lead = tuple(part.stop - part.start for part in region[:-2])
    height, width = (part.stop - part.start for part in region[-2:])
    frame = [(0, 0)] * len(lead) + [(margin, margin)] * 2
    work, inside = framed_array((*lead, height, width), frame, border)
    under = [range(part.start // size, -(-part.stop // size)) for part, size in zip(region, source.chunks)]
    for stored in itertools.product(*under):
        part = _slices(stored, source.chunks, source.shape)
        shared = _overlap(part, region)
        _set_pixels(inside[_within(shared, region)], _decoded(source, stored)[_within(shared, part)], level)
    return work


def _set_pixels(pixels, values, level):
    """Sets the bool `pixels` from stored `values`: as they are, non-zero, or from `level` on."""
    if values.dtype == np.bool_:
        pixels[...] = values
    elif level is None:
        np.not_equal(values, 0, out=pixels)
    else:
        np.greater_equal(values, level, out=pixels)


def _decoded(source, index):
    """The stored chunk of `source` at `index`, whole (an edge chunk is stored as wide as the others).

    Decoded here rather than by zarr, which decodes some codecs straight into
    the chunk's memory and so fills only as many bytes as a damaged file holds.
    """
    key = _chunk_key(source, index)
    stored = stored_key(source, index)
    try:
        data = source.chunk_store[stored]
    except KeyError:
        if source.fill_value is None:
            raise ChunkError(
                f"chunk {key} is missing, and the store has no fill value to read it as"
            ) from None
        return np.broadcast_to(np.array(source.fill_value, dtype=source.dtype), source.chunks)
    except MemoryError:
        raise
    except Exception as failure:
        raise _damaged(key, _reason(failure)) from None
    try:
        if source.compressor is not None:
            data = source.compressor.decode(data)
        for codec in reversed(source.filters or ()):
            data = codec.decode(data)
        flat = np.frombuffer(data, dtype=np.uint8)
    except MemoryError:
        raise
    except Exception as failure:  # each codec fails in its own way (blosc: RuntimeError, zlib: zlib.error)
        raise _damaged(key, _reason(failure)) from None
    expected = math.prod(source.chunks) * source.dtype.itemsize
    if flat.size != expected:
        shape = "-by-".join(map(str, source.chunks))
        held = f"not the {expected} of a {shape} chunk of {source.dtype.str}"
        raise _damaged(key, f"it decodes to {flat.size} bytes, {held}")
    return flat.view(source.dtype).reshape(source.chunks, order=source.order)


def _damaged(key, reason):
    return ChunkError(f"chunk {key} is damaged ({reason}): remove it or write it again")


def _reason(failure):
    if isinstance(failure, OSError) and failure.strerror:
        return failure.strerror.lower()
    return "its file cannot be decoded: corrupt, truncated or empty"
