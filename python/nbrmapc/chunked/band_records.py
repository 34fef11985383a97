"""The strips a block lends its neighbours, kept in the store beside its chunks for the next exchange.

A task that finds its neighbours' strips in the store reads nothing of theirs but
those: no task waits on another, no band moves between workers, and a block left
as it was lends them without being decompressed. The strips are packed to bits
after a header that names their width; the run's last store drops them again.
"""

import numpy as np

from .reader import selection

#: The folder, inside the array's own, of the records.
FOLDER = ".nbrmapc-bands"
_SIDES = ("top", "bottom", "left", "right")


def _key(array, index):
    prefix = f"{array.path}/" if getattr(array, "path", "") else ""
    return f"{prefix}{FOLDER}/{'.'.join(map(str, index))}"


def edge_strips(chunk, margin):
    """The chunk's `margin`-wide strips along its four sides (the whole chunk across where it is thinner)."""
    return {
        "top": chunk[..., :margin, :],
        "bottom": chunk[..., -margin:, :],
        "left": chunk[..., :, :margin],
        "right": chunk[..., :, -margin:],
    }


def write_record(array, index, chunk, margin):
    """Keeps the strips of `chunk` (the block at `index`) that its neighbours read, `margin` wide."""
    strips = edge_strips(chunk, margin)
    packed = [np.packbits(np.ascontiguousarray(strips[side]), axis=None).tobytes() for side in _SIDES]
    array.chunk_store[_key(array, index)] = np.int64(margin).tobytes() + b"".join(packed)


def copy_record(source, target, index):
    """Carries the record of a block left as it was into the next store, as it is."""
    target.chunk_store[_key(target, index)] = source.chunk_store[_key(source, index)]


def facing_side(down, right):
    """The side of a block that its neighbour at offset (`down`, `right`) reads, as `edge_strips`
    names it: the top or bottom strip for one above or below (a corner's columns cut from it)."""
    if down:
        return "bottom" if down == -1 else "top"
    return "right" if right == -1 else "left"


def read_record(array, index, block, margin, side):
    """The strip along `side` of the block at `index` (of the grid of `block`), `margin` wide, from its
    record: ``{side: strip}``, as `edge_strips` gives it."""
    data = array.chunk_store[_key(array, index)]
    kept = int(np.frombuffer(data[:8], dtype=np.int64)[0])
    *lead, height, width = (part.stop - part.start for part in selection(array, index, block))
    shapes = {"top": (*lead, min(kept, height), width), "left": (*lead, height, min(kept, width))}
    shapes["bottom"], shapes["right"] = shapes["top"], shapes["left"]
    at = 8
    for each in _SIDES[: _SIDES.index(side)]:
        at += -(-int(np.prod(shapes[each])) // 8)
    count = int(np.prod(shapes[side]))
    bits = np.frombuffer(data, dtype=np.uint8, count=-(-count // 8), offset=at)
    strip = np.unpackbits(bits, count=count).view(bool).reshape(shapes[side])
    # A narrower margin than was kept: the part of the strip that lies along the block's side.
    if side == "top":
        return {side: strip[..., :margin, :]}
    if side == "left":
        return {side: strip[..., :, :margin]}
    if side == "bottom":
        return {side: strip[..., strip.shape[-2] - min(margin, height) :, :]}
    return {side: strip[..., :, strip.shape[-1] - min(margin, width) :]}


def drop_records(array):
    """Removes every record from `array`'s store, leaving its chunks."""
    from zarr.storage import rmdir

    prefix = f"{array.path}/" if getattr(array, "path", "") else ""
    rmdir(array.chunk_store, f"{prefix}{FOLDER}")
