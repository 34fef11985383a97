"""Lookups and repeated passes on dask arrays: images kept and computed as chunks.

Every chunk of a result equals the same part of the whole-image NumPy result,
bit for bit. A chunk is computed from itself and a margin of its neighbours as
wide as the number of passes it runs, so ``iterations=k`` exchanges borders
once per k passes, not once per pass:

- `lookup` makes one pass of any table;
- `apply` repeats logical tables or sequences of them, a number of rounds or
  until a whole round changes nothing anywhere in the image;
- `store_passes` and `store_until_stable` do the same from one Zarr array to
  another with every chunk a task of its own, so memory holds only the
  chunks at work (dask's overlap of a lazy array keeps every chunk until all
  its neighbours have used it).

Only 2-d arrays are taken, rows along the first axis. The image's outside
follows the NumPy functions' rule (clear, or set with ``border=True``) at the
edge of the whole image, never at the edge of a chunk. Importing this module
needs dask; ``import nbrmapc`` alone does not.
"""

import functools
import hashlib
import math

import dask
import dask.array as da
import numpy as np

from ._apply import CycleError, _check_iterations, _logical_tables
from ._fused import fused_rounds
from ._lookup import _as_table, lookup_prepared

__all__ = ["apply", "lookup", "store_passes", "store_until_stable"]

# Until stable, a chunk runs rounds whose margin costs about this fraction of its side in
# extra pixels per pass (each side grows by the margin), capped so a round of exchanges
# stays short.
_MARGIN_FRACTION = 32
_MAX_STABLE_PASSES = 64


def _digest(chunk):
    """The chunk's pixels packed to bits in C order and hashed; equal chunks, equal digests."""
    return hashlib.blake2b(np.packbits(chunk, axis=None), digest_size=16).digest()


def _as_image(array):
    """The array as a 2-d dask array of any numeric dtype; ValueError or TypeError otherwise."""
    array = array if isinstance(array, da.Array) else da.asarray(array)
    if array.ndim != 2:
        raise ValueError(f"chunked images must have 2 axes (rows, columns), not {array.ndim}")
    if array.dtype != np.bool_ and array.dtype.kind not in "iufc":
        raise TypeError(f"image has dtype {array.dtype}; use bool or a numeric dtype (non-zero counts as set)")
    return array


def _merged(sizes, margin):
    """Chunk sizes along one axis with every chunk at least `margin` wide, by merging neighbours."""
    if len(sizes) == 1 or all(size >= margin for size in sizes):
        return tuple(sizes)
    merged, pending = [], 0
    for size in sizes:
        pending += size
        if pending >= margin:
            merged.append(pending)
            pending = 0
    if pending:
        if merged:
            merged[-1] += pending
        else:
            merged.append(pending)
    return tuple(merged)


def _run_block(block, tables, border, margin, digests, block_info=None):
    """The passes of `tables` in turn over one chunk given with its neighbours' margin.

    Sides of the chunk that lie on the image's edge get the margin as the
    outside's value. With `digests`, `tables` is whole rounds of ``digests``
    tables each, and the result is a 1-by-1 object array holding the chunk
    and the digest of the chunk before the first round and after each round.
    """
    location = block_info[0]["chunk-location"]
    counts = block_info[0]["num-chunks"]
    pad = [
        (margin if location[axis] == 0 else 0, margin if location[axis] == counts[axis] - 1 else 0)
        for axis in range(2)
    ]
    chunk, found = _run_padded(block, pad, tables, border, margin, digests)
    if not digests:
        return chunk
    boxed = np.empty((1, 1), dtype=object)
    boxed[0, 0] = (chunk, found)
    return boxed


def _run_padded(block, pad, tables, border, margin, digests=0):
    """The passes over `block`, framed by `pad` pixels of the outside per side to `margin` all round.

    The frame is set back to the outside's value after every pass: the
    outside never changes. A pass is right wherever its neighbourhood is, so
    after p passes everything at least p pixels inside the margin is right;
    the chunk lies `margin` pixels in, with ``len(tables) <= margin``.
    Returns the chunk and, with `digests`, its digests before and after each round.
    """
    work = block if block.dtype == np.bool_ else np.not_equal(block, 0)
    if any(any(sides) for sides in pad):
        work = np.pad(work, pad, constant_values=bool(border))
    return _framed_passes(work, pad, tables, border, margin, digests)


def _framed_passes(work, pad, tables, border, margin, digests=0, keep_view=False):
    """`_run_padded` on a bool block that holds its frame of the outside already.

    Logical tables run fused in cache on the block less its frame, the frame's sides being the
    engine's outside; on the other sides the neighbours' margin is what the passes wear away.
    Any other table runs as one lookup with the frame set back after it. With `keep_view` the
    chunk is a view into the result, not a copy.
    """
    (top, bottom), (left, right) = pad
    if not all(table.dtype == np.bool_ and table.size in (16, 512) for table in tables):
        return _framed_lookups(work, pad, tables, border, margin, digests, keep_view)
    world = work[top : work.shape[0] - bottom, left : work.shape[1] - right]
    inner = (
        slice(margin - top, world.shape[0] - (margin - bottom)),
        slice(margin - left, world.shape[1] - (margin - right)),
    )
    groups = [tables[start : start + digests] for start in range(0, len(tables), digests)] if digests else [tables]
    found = [_digest(world[inner])] if digests else None
    for group in groups:
        world, _ = fused_rounds(world, group, 1, False, border, False)
        if digests:
            found.append(_digest(world[inner]))
    return (world[inner] if keep_view else np.ascontiguousarray(world[inner])), found


def _framed_lookups(work, pad, tables, border, margin, digests=0, keep_view=False):
    """`_framed_passes` one plug-in call per table, for tables the engine does not take."""
    (top, bottom), (left, right) = pad
    inner = (slice(margin, work.shape[0] - margin), slice(margin, work.shape[1] - margin))
    found = [_digest(work[inner])] if digests else None
    for done, table in enumerate(tables, 1):
        work = lookup_prepared(work, table)
        if done < len(tables) or digests:
            # Sets back only the outside's rows and columns, which a pass may have changed.
            work[:top] = border
            work[work.shape[0] - bottom :] = border
            work[:, :left] = border
            work[:, work.shape[1] - right :] = border
        if digests and done % digests == 0:
            found.append(_digest(work[inner]))
    return (work[inner] if keep_view else np.ascontiguousarray(work[inner])), found


def _bounds(chunk, size, index):
    return slice(index * chunk, min((index + 1) * chunk, size))


def _edges(source, rows, cols, margin):
    """The `margin`-wide bands along a chunk's four sides, each the whole side long."""
    block = np.asarray(source[rows, cols])
    return {
        "top": block[:margin].copy(),
        "bottom": block[-margin:].copy(),
        "left": block[:, :margin].copy(),
        "right": block[:, -margin:].copy(),
    }


def _store_chunk(source, target, index, tables, border, margin, neighbours, digests=0):
    """Reads one chunk of `source`, frames it with its neighbours' bands (`neighbours`, by offset)
    or the outside, runs the passes and writes the chunk to `target`."""
    rows = _bounds(target.chunks[0], source.shape[0], index[0])
    cols = _bounds(target.chunks[1], source.shape[1], index[1])
    height, width = rows.stop - rows.start, cols.stop - cols.start
    work = np.full((height + 2 * margin, width + 2 * margin), bool(border))
    inside = work[margin : margin + height, margin : margin + width]
    if source.dtype == np.bool_:
        source.get_basic_selection((rows, cols), out=inside)  # straight into the frame, no copy
    else:
        inside[...] = np.asarray(source[rows, cols]) != 0
    side = {-1: slice(0, margin), 0: slice(margin, margin + height), 1: slice(margin + height, None)}
    across = {-1: slice(0, margin), 0: slice(margin, margin + width), 1: slice(margin + width, None)}
    for (down, right), bands in neighbours.items():
        # The band of the neighbour that faces this chunk, cut to the part that touches it.
        band = bands["bottom" if down == -1 else "top"] if down else bands["right" if right == -1 else "left"]
        if down and right:
            band = band[:, -margin:] if right == -1 else band[:, :margin]
        # A last chunk thinner than the margin gives less; beyond it lies the outside.
        work[side[down], across[right]][: band.shape[0], : band.shape[1]] = band != 0
    # The frame's rows and columns that lie outside the image.
    pad = [
        (max(0, margin - rows.start), max(0, rows.stop + margin - source.shape[0])),
        (max(0, margin - cols.start), max(0, cols.stop + margin - source.shape[1])),
    ]
    chunk, found = _framed_passes(work, pad, tables, border, margin, digests, keep_view=True)
    target[rows, cols] = chunk
    return found


def store_passes(source, target, lut, iterations=1, *, border=False, lookup=False, _digests=False):
    """The tasks that run passes from one chunked store to another, every chunk on its own.

    A first task per chunk reads it and keeps only the bands along its sides
    as wide as the number of passes; then a task per chunk reads it again,
    frames it with its neighbours' bands, runs every pass and writes it to
    `target`. Memory holds the bands and the chunks being worked on, never
    a whole row of chunks, whatever the image's size. Every chunk of
    `target` that is not the last along its axis must be at least as wide
    as the margin.

    Parameters
    ----------
    source, target : zarr.Array
        2-d arrays of one shape; the tasks write `target` in its own chunks,
        so two tasks never write the same chunk.
    lut : array_like, str or sequence
        As for `apply`; with ``lookup=True``, any one table as for `lookup`.
    iterations : int, optional
        Rounds of the tables, all run in one read of each chunk.
    border : bool, optional
        False (the default): outside the whole image counts as clear; True, as set.

    Returns
    -------
    list of dask.delayed.Delayed
        One task per chunk of `target`; compute them on any scheduler.
    """
    if source.ndim != 2 or source.shape != target.shape:
        raise ValueError(f"source and target must be 2-d arrays of one shape, not {source.shape} and {target.shape}")
    if lookup:
        tables = [_as_table(lut)]
    else:
        _check_iterations(iterations)
        tables = _logical_tables(lut) * iterations
    margin = len(tables)
    counts = [math.ceil(size / chunk) if size else 0 for size, chunk in zip(source.shape, target.chunks)]
    thin = [chunk < margin for chunk, count in zip(target.chunks, counts) if count > 1]
    if any(thin):
        raise ValueError(
            f"chunks of {target.chunks[0]} by {target.chunks[1]} are thinner than the {margin} passes' margin; "
            "run fewer passes at a time or use chunks at least that wide"
        )
    tasks = []
    if not margin:
        copy = dask.delayed(lambda rows, cols: target.__setitem__((rows, cols), source[rows, cols] != 0), pure=False)
        for row in range(counts[0]):
            for col in range(counts[1]):
                tasks.append(copy(_bounds(target.chunks[0], source.shape[0], row), _bounds(target.chunks[1], source.shape[1], col)))
        return tasks
    edges = {
        (row, col): dask.delayed(_edges, pure=False)(
            source, _bounds(target.chunks[0], source.shape[0], row), _bounds(target.chunks[1], source.shape[1], col), margin
        )
        for row in range(counts[0])
        for col in range(counts[1])
    }
    run = dask.delayed(_store_chunk, pure=False)
    for (row, col) in edges:
        neighbours = {
            (down, right): edges[row + down, col + right]
            for down in (-1, 0, 1)
            for right in (-1, 0, 1)
            if (down or right) and (row + down, col + right) in edges
        }
        per_round = len(tables) // iterations if _digests else 0
        tasks.append(run(source, target, (row, col), tuple(tables), bool(border), margin, neighbours, per_round))
    return tasks


def _overlapped(image, margin):
    """The image in chunks of at least `margin` along every axis with more than one, with margins."""
    chunks = tuple(_merged(sizes, margin) for sizes in image.chunks)
    image = image.rechunk(chunks)
    depth = {axis: (margin if len(sizes) > 1 else 0) for axis, sizes in enumerate(chunks)}
    boundary = {axis: "none" for axis in range(2)}
    return da.overlap.overlap(image, depth=depth, boundary=boundary, allow_rechunk=False), chunks


def _passes(image, tables, border, dtype):
    """One exchange of margins, then every table of `tables` in turn; chunks as `image`'s, merged."""
    margin = len(tables)
    overlapped, chunks = _overlapped(image, margin)
    run = functools.partial(_run_block, tables=tuple(tables), border=bool(border), margin=margin, digests=0)
    return overlapped.map_blocks(run, chunks=chunks, dtype=dtype, meta=np.empty((0, 0), dtype=dtype))


def _stable_rounds(image, tables, border, rounds):
    """`rounds` rounds of `tables` in one exchange: the image after them, and one digest task per chunk."""
    margin = rounds * len(tables)
    overlapped, chunks = _overlapped(image, margin)
    run = functools.partial(
        _run_block, tables=tuple(tables) * rounds, border=bool(border), margin=margin, digests=len(tables)
    )
    counts = tuple((1,) * len(sizes) for sizes in chunks)
    boxed = overlapped.map_blocks(run, chunks=counts, dtype=object, meta=np.empty((0, 0), dtype=object))
    result = boxed.map_blocks(
        lambda block: block[0, 0][0], chunks=chunks, dtype=bool, meta=np.empty((0, 0), dtype=bool)
    )
    found = [dask.delayed(lambda block: block[0, 0][1])(part) for part in boxed.to_delayed().ravel()]
    return result, found


def _stable_passes(chunks, passes_per_round=1):
    """How many passes `apply` with ``iterations=None`` runs per exchange of margins on these chunks.

    Whole rounds, about 1/32 of the thinnest chunk (so margins cost a few per
    cent), at most 64 passes, at least one round.
    """
    thinnest = min(min(sizes) for sizes in chunks if sizes) if chunks else 1
    passes = min(_MAX_STABLE_PASSES, max(1, thinnest // _MARGIN_FRACTION))
    return max(1, passes // passes_per_round) * passes_per_round


def lookup(array, lut, *, border=False):
    """Apply a neighbourhood lookup table to a chunked binary image.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The 2-d binary image, rows along the first axis; non-zero is set.
    lut : array_like or str
        A table of 16 or 512 entries of any host dtype, or the name of one,
        as for `nbrmapc.lookup`.
    border : bool, optional
        False (the default): outside the whole image counts as clear; True, as set.

    Returns
    -------
    dask.array.Array
        The image's shape and chunks and the table's dtype; every chunk
        equals the same part of ``nbrmapc.lookup(numpy_image, lut)``.
        Chunks are computed with a one-pixel margin of their neighbours.

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import nbrmapc, nbrmapc.dask
    >>> image = np.random.default_rng(1).random((10, 12)) < 0.5
    >>> chunked = nbrmapc.dask.lookup(da.from_array(image, chunks=4), "life")
    >>> chunked.chunks
    ((4, 4, 2), (4, 4, 4))
    >>> bool((chunked.compute() == nbrmapc.lookup(image, "life")).all())
    True
    """
    image = _as_image(array)
    table = _as_table(lut)
    result = _passes(image, [table], border, table.dtype)
    return result.rechunk(image.chunks)


def _fixed(image, tables, iterations, border, per_exchange):
    passes = list(tables) * iterations
    step = per_exchange or len(passes)
    current = image
    for start in range(0, len(passes), step):
        current = _passes(current, passes[start : start + step], border, np.bool_)
    return current


def _until_stable(current, tables, exchange):
    """Exchanges until a whole round changes nothing; `exchange(current)` gives the image after
    its rounds and, per chunk, the digests of the chunk before them and after each."""
    seen, rounds, previous = {}, 0, None
    while True:
        following, found = exchange(current)
        # The whole image's state after a round is the tuple of its chunks' digests.
        states = list(zip(*found))
        if previous is None:
            seen[states[0]] = 0
        previous = states[0]
        for state in states[1:]:
            if state == previous:
                return following, rounds
            rounds += 1
            first = seen.setdefault(state, rounds)
            if first != rounds:
                raise CycleError(first, rounds - first, "pass" if len(tables) == 1 else "round")
            previous = state
        current = following


def store_until_stable(source, new_store, lut, *, border=False, passes_per_exchange=None, compute=None):
    """Rounds from store to store until a whole round changes nothing, as `apply` with None.

    Parameters
    ----------
    source : zarr.Array
        The 2-d image.
    new_store : callable
        ``new_store()`` gives an empty array of the source's shape and
        chunks for one exchange's result; the previous one may then go.
    lut, border, passes_per_exchange
        As for `apply`; every chunk but the last along each axis must be at
        least as wide as the passes per exchange.
    compute : callable, optional
        ``compute(*tasks)`` runs the tasks and returns their results;
        default `dask.compute`.

    Returns
    -------
    (zarr.Array, int)
        The store that holds the stable image (one of `new_store`'s) and the
        rounds that changed it.
    """
    tables = _logical_tables(lut)
    compute = compute or dask.compute
    chunks = tuple((size,) for size in source.chunks)
    rounds_each = max(1, (passes_per_exchange or _stable_passes(chunks, len(tables))) // len(tables))

    if math.prod(source.shape) == 0:
        target = new_store()
        return target, 0

    def exchange(current):
        target = new_store()
        found = compute(*store_passes(current, target, tables, rounds_each, border=border, _digests=True))
        return target, list(found)

    return _until_stable(source, tables, exchange)


def _persist(image, found):
    image, found = dask.persist(image, found)
    return image, dask.compute(found)[0]


def apply(array, lut, iterations=1, *, border=False, passes_per_exchange=None, keep=None):
    """Apply logical tables repeatedly to a chunked binary image.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The 2-d binary image, rows along the first axis; non-zero is set.
    lut : array_like, str or sequence
        A bool table, a name, or a sequence of them, as for `nbrmapc.apply`.
    iterations : int or None, optional
        Rounds to run (0 returns the image as bool). None repeats until a
        whole round changes nothing anywhere, as `nbrmapc.apply` does.
    border : bool, optional
        False (the default): outside the whole image counts as clear; True, as set.
    passes_per_exchange : int, optional
        How many table passes a chunk runs per exchange of margins with its
        neighbours; each chunk then reads a margin that wide on every side.
        Default: every pass of every round at once for a number of rounds;
        for None, whole rounds of about 1/32 of the thinnest chunk, at most 64 passes. A chunk thinner than
        the margin is computed merged with its neighbour, and the result is
        given back in the input's chunks.
    keep : callable, optional
        Only for ``iterations=None``: ``keep(image, digests)`` computes one
        exchange's image and its list of digest tasks and returns the image
        as a dask array that no longer needs the graph before it, and the
        computed digests. The default persists the image in memory (the
        cluster's, on dask.distributed); the command line writes it to a store.

    Returns
    -------
    dask.array.Array or (dask.array.Array, int)
        The bool image in the input's chunks, lazy for a number of rounds;
        for None computed round by round, with the number of rounds that
        changed it, as `nbrmapc.apply` returns.

    Raises
    ------
    CycleError
        With None, if the image cycles without ever becoming stable.
    TypeError, ValueError
        As `nbrmapc.apply` does, and for an image that is not 2-d.

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import nbrmapc, nbrmapc.dask
    >>> image = np.zeros((12, 12), dtype=bool)
    >>> image[2:10, 1:11] = True
    >>> chunked = da.from_array(image, chunks=(5, 4))
    >>> eroded = nbrmapc.dask.apply(chunked, "erode", iterations=3)
    >>> bool((eroded.compute() == nbrmapc.apply(image, "erode", 3)).all())
    True
    >>> gone, rounds = nbrmapc.dask.apply(chunked, "erode", iterations=None)
    >>> bool(gone.any().compute()), rounds
    (False, 4)
    """
    tables = _logical_tables(lut)
    image = _as_image(array)
    if passes_per_exchange is not None:
        _check_iterations(passes_per_exchange)
        if passes_per_exchange < 1:
            raise ValueError(f"passes_per_exchange must be at least 1, got {passes_per_exchange}")
    if iterations is None:
        if math.prod(image.shape) == 0:
            return image.astype(bool), 0
        rounds_each = max(1, (passes_per_exchange or _stable_passes(image.chunks, len(tables))) // len(tables))
        keep = keep or _persist
        result, rounds = _until_stable(
            image.astype(bool), tables, lambda current: keep(*_stable_rounds(current, tables, border, rounds_each))
        )
        return result.rechunk(image.chunks), rounds
    _check_iterations(iterations)
    if iterations == 0 or math.prod(image.shape) == 0:
        return image.astype(bool)
    return _fixed(image, tables, iterations, border, passes_per_exchange).rechunk(image.chunks)
