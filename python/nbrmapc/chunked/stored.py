"""Copying a block's chunks from one Zarr array to another as they are stored, with no decoding.

A block that a run leaves as it was need not be decompressed, computed and
compressed again: its chunks' bytes go across unchanged, which is right
only where both arrays store pixels alike.
"""

import itertools

from .reader import read_chunk, selection, stored_key


def stored_alike(source, target):
    """Whether a chunk's stored bytes mean the same pixels in `target` as in `source`."""
    same = ("shape", "chunks", "dtype", "order", "fill_value")
    if any(getattr(source, name) != getattr(target, name) for name in same):
        return False
    codecs = [source.compressor, *(source.filters or ())], [target.compressor, *(target.filters or ())]
    return codecs[0] == codecs[1]


def copy_block(source, target, index, block):
    """Puts the pixels of `source`'s block at `index` (a place in the grid of `block`) into `target`:
    the stored chunks as they are where both store them alike, else decoded and written again."""
    region = selection(target, index, block)
    if not stored_alike(source, target):
        target[region] = read_chunk(source, index, block, 0, False, None)
        return
    chunks = source.chunks
    under = [range(part.start // size, -(-part.stop // size)) for part, size in zip(region, chunks)]
    store, into = source.chunk_store, target.chunk_store
    for stored in itertools.product(*under):
        try:
            data = store[stored_key(source, stored)]
        except KeyError:  # a chunk never written reads as the fill value, in both alike
            continue
        into[stored_key(target, stored)] = data
