"""Passes from one Zarr array to another, every block of chunks a task of its own that reads it once.

Every chunk of the result equals the same part of the whole-image NumPy
result, bit for bit. A task takes a block of whole chunks at least 256
pixels a side (one chunk, when chunks are that large; the whole side when it
is smaller), so that small chunks do not cost a task each. It reads its
block into a frame as wide as the passes it runs, a small task cuts the
bands along the block's sides from it, and a third fills the frame with its
neighbours' bands (or the outside's value at the image's edge), runs the
passes and writes the block's chunks. So each chunk is decompressed once and
compressed once per exchange of margins, and memory holds the blocks at work
and the bands, never a whole row of blocks. Erosion, dilation, opening and
closing by a footprint (`store_erosion` and the others) run the same tasks,
in one exchange whose margin is the footprint's reach times the steps made.

The connected regions (`store_label` and the others) read each block twice
instead: once to label it and tell one merge task its borders, once to label
it again into its result (2-d arrays only; see `nbrmapc.chunked.regions`).

An array with more than two axes is a stack of 2-d images in its last two
axes, each an image of its own. Any numeric dtype counts non-zero as set,
or a value from `level` on. Importing this module needs dask (not
dask.array) and zarr's arrays as arguments.
"""

import math
import uuid

import dask
import numpy as np

from .chunked import plan
from .chunked import regions as region_plan
from .chunked.band_records import (
    copy_record,
    drop_records,
    edge_strips,
    facing_side,
    read_record,
    write_record,
)
from .chunked.footprint_chunks import STEPS, footprint_margins, framed_cut
from .chunked.framed import framed_passes
from .chunked.reader import ChunkError, grid, read_chunk, selection
from .chunked.stored import copy_block, stored_alike
from .chunked.worker_threads import size_to_workers
from .chunked.worn_rounds import worn_rounds
from .core.arguments import as_table, check_iterations, check_pixel_dtype, logical_tables, switch
from .morphology.operations import checked

__all__ = [
    "ChunkError",
    "chunks_per_task",
    "footprint_margin",
    "store_clear_border",
    "store_closing",
    "store_dilation",
    "store_erosion",
    "store_fill_holes",
    "store_label",
    "store_opening",
    "store_passes",
    "store_propagate",
    "store_remove_small_holes",
    "store_remove_small_objects",
    "store_rounds",
    "store_until_stable",
]


def _bands(work, margin):
    """The `margin`-wide bands along the framed chunk's four sides, each the whole side long."""
    inside = work[..., margin : work.shape[-2] - margin, margin : work.shape[-1] - margin]
    return {side: strip.copy() for side, strip in edge_strips(inside, margin).items()}


def _fill_margin(work, margin, neighbours):
    """Copies each neighbour's facing band (`neighbours`, by offset) into the frame of `work`."""
    height, width = work.shape[-2] - 2 * margin, work.shape[-1] - 2 * margin
    side = {-1: slice(0, margin), 0: slice(margin, margin + height), 1: slice(margin + height, None)}
    across = {-1: slice(0, margin), 0: slice(margin, margin + width), 1: slice(margin + width, None)}
    for (down, right), bands in neighbours.items():
        band = bands[facing_side(down, right)]
        if down and right:
            band = band[..., -margin:] if right == -1 else band[..., :margin]
        # A last chunk thinner than the margin gives less; beyond it lies the outside.
        work[..., side[down], across[right]][..., : band.shape[-2], : band.shape[-1]] = band


def _passes_with_changes(work, pad, tables, border, margin, per_round):
    """The passes in rounds of `per_round` tables, and after each round a count that grows
    whenever the chunk (`margin` in) changed: equal counts, the same chunk.

    The rounds run in a few calls of the multi-pass engine over the block less its frame
    (`worn_rounds`), which record per round whether the chunk changed; once a round leaves
    the whole block as it was, the rounds after it would too, so they are not run.
    """
    (top, bottom), (left, right) = pad
    rounds = len(tables) // per_round
    world = work[top : work.shape[0] - bottom, left : work.shape[1] - right]
    # The frame lies inside the margin on every side, so the chunk lies inside the world.
    watch = (margin - top, world.shape[0] - (margin - bottom), margin - left, world.shape[1] - (margin - right))
    wearing = [side == 0 for side in (top, bottom, left, right)]
    chunk, changes = worn_rounds(world, tables[:per_round], rounds, border, watch, wearing)
    counts = [0]
    for changed in changes:
        counts.append(counts[-1] + changed)
    counts += [counts[-1]] * (rounds + 1 - len(counts))
    return chunk, counts


def _outside_pad(target, part, margin):
    """The rows and columns of the `margin` frame around `part` of `target` that lie outside the image."""
    rows, cols = part[-2:]
    return [
        (max(0, margin - rows.start), max(0, rows.stop + margin - target.shape[-2])),
        (max(0, margin - cols.start), max(0, cols.stop + margin - target.shape[-1])),
    ]


class _Passes:
    """The tables of a run as one round's and a count of rounds: small to send with every task."""

    def __init__(self, round_tables, rounds):
        self.round_tables, self.rounds = tuple(round_tables), rounds

    def tables(self):
        return self.round_tables * self.rounds


def _run_chunk(
    target,
    index,
    block,
    work,
    passes,
    border,
    margin,
    offsets,
    bands,
    digests,
    changes=False,
    records=False,
    kept=None,
):
    """Frames the block read by `read_chunk` with its neighbours' bands, runs the passes and writes it,
    with `records` the strips it lends as well.

    Returns, with `digests` (tables per round), the block's digests before and after each round.
    With `changes` as well it returns instead counts of its changes (which tell a stop but not a
    cycle), whether the strips its neighbours read of it changed, and its digest after the passes;
    a block that no round changed is then copied from `kept` as stored there (with its record),
    where that is the store it was read from and stores pixels alike, not encoded again.
    """
    size_to_workers()
    tables = passes.tables()
    _fill_margin(work, margin, dict(zip(offsets, bands)))
    part = selection(target, index, block)
    rows, cols = part[-2:]
    pad = _outside_pad(target, part, margin)
    # The passes give new arrays, so the strips the block lent before them stay as they were in `work`.
    inside = work[..., margin : work.shape[-2] - margin, margin : work.shape[-1] - margin]
    strips = list(edge_strips(inside, margin).values()) if changes else None

    def passes(image):
        if changes:
            return _passes_with_changes(image, pad, tables, border, margin, digests)
        return framed_passes(image, pad, tables, border, margin, digests, keep_view=True)

    if work.ndim == 2:
        chunk, found = passes(work)
        chunk = np.ascontiguousarray(chunk)  # zarr copies a strided chunk more slowly
    else:
        lead = work.shape[:-2]
        chunk = np.empty((*lead, rows.stop - rows.start, cols.stop - cols.start), dtype=tables[-1].dtype)
        per_image = []
        for image in np.ndindex(*lead):
            chunk[image], found = passes(work[image])
            per_image.append(found)
        # The stack's state after a round is the states of all its images after it.
        found = list(zip(*per_image)) if digests else None
    changed = not changes or any(state != found[0] for state in found)
    if not changed and kept is not None:
        _copy_still(kept, target, index, block, records)
    else:
        target[part] = chunk
        if records:
            write_record(target, index, chunk, margin)
    if not changes:
        return found
    lent = edge_strips(chunk, margin).values()
    moved = changed and any(not np.array_equal(before, after) for before, after in zip(strips, lent))
    return found, moved, plan.digest(chunk)


def _run_from_records(source, target, index, block, passes, border, margin, offsets, digests, changes, level):
    """`_run_chunk` as one task: the block read from `source`, its neighbours' bands from their
    records there."""
    work = read_chunk(source, index, block, margin, border, level)
    *lead, row, col = index
    bands = [
        read_record(source, (*lead, row + down, col + right), block, margin, facing_side(down, right))
        for down, right in offsets
    ]
    kept = source if stored_alike(source, target) else None
    return _run_chunk(
        target, index, block, work, passes, border, margin, offsets, bands, digests, changes, True, kept
    )


def _copy_still(source, target, index, block, records):
    copy_block(source, target, index, block)
    if records:
        copy_record(source, target, index)


def _run_footprint_chunk(target, index, block, work, margin, offsets, bands, *operation):
    """Frames the block read by `read_chunk` with its neighbours' bands, runs the footprint
    operation (its name, footprint, iterations and border) over it and writes it."""
    _fill_margin(work, margin, dict(zip(offsets, bands)))
    part = selection(target, index, block)
    chunk = framed_cut(work, _outside_pad(target, part, margin), margin, *operation)
    target[part] = np.ascontiguousarray(chunk)


def _copy_chunk(target, index, block, work):
    target[selection(target, index, block)] = work


def store_passes(
    source,
    target,
    lut,
    iterations=1,
    *,
    border=False,
    lookup=False,
    level=None,
    _digests=False,
    _changes=False,
    _still=(),
    _records=False,
    _from_records=False,
    _until_stable=False,
):
    """The tasks that run passes from one chunked store to another, every block of chunks on its own.

    Parameters
    ----------
    source, target : zarr.Array
        Arrays of one shape, 2-d or a stack of 2-d images in the last two
        axes; the tasks write `target` in blocks of its own chunks (at least
        256 pixels a side, or the whole side), so two tasks never write the
        same chunk. Every block that is not the last along one of the last two
        axes must be at least as wide as the margin.
    lut : array_like, str or sequence
        As for `nbrmapc.apply`; with ``lookup=True``, any one table as for `nbrmapc.lookup`.
    iterations : int, optional
        Rounds of the tables, all run in one read of each chunk.
    border : bool, optional
        False (the default): outside the whole image counts as clear; True, as set.
    level : number, optional
        For a numeric `source`, the value from which a pixel is set; default: any non-zero value.

    Returns
    -------
    list of dask.delayed.Delayed
        One task per block of `target`, in C order of the blocks (see
        `chunks_per_task`); compute them on any scheduler. Each raises
        `ChunkError` for a chunk of `source` it cannot read.
    """
    border = switch(border, "border")
    _check_shapes(source, target)
    if lookup:
        tables = [as_table(lut)]
    else:
        check_iterations(iterations)
        tables = logical_tables(lut) * iterations
    margin = len(tables)
    block = plan.work_block(target.shape, target.chunks, until_stable=_until_stable)
    if any(side < margin for side in plan.lending_sides(target.shape, block)):
        raise ValueError(
            f"blocks of {block[-2]} by {block[-1]} pixels are thinner than the {margin} passes' margin; "
            "run fewer passes at a time or use chunks at least that wide"
        )
    per_round = len(tables) // iterations if _digests or _changes else 0
    border = bool(border)
    # Each run task carries its tables, sent with it to the scheduler and a worker: one round's.
    passes = _Passes(tables[:per_round], len(tables) // per_round) if per_round else _Passes(tables, 1)

    def task(index, read, offsets, bands):
        arguments = (passes, border, margin, offsets, bands, per_round, _changes, _records)
        return (_run_chunk, target, index, block, read, *arguments)

    def still(index):
        return (_copy_still, source, target, index, block, _records)

    def from_records(index, offsets):
        arguments = (passes, border, margin, offsets, per_round, _changes, level)
        return (_run_from_records, source, target, index, block, *arguments)

    kept = (frozenset(_still), still, from_records if _from_records else None)
    return _graph(source, target, block, margin, border, level, task, *kept)


def _check_shapes(source, target):
    if source.ndim < 2 or source.shape != target.shape:
        raise ValueError(
            f"source and target must be arrays of one shape and 2 axes or more, not {source.shape} and {target.shape}"
        )


def chunks_per_task(array, margin=0, *, until_stable=False):
    """How many chunks of `array` each task of `store_passes` (or of a footprint operation whose
    margin is `margin`, see `footprint_margin`; or, `until_stable`, of an exchange of `store_rounds`
    with None) writes into it, in the tasks' order (for a count of chunks done, say)."""
    block = plan.work_block(array.shape, array.chunks, margin, until_stable)
    counts = []
    for index in np.ndindex(*grid(array, block)):
        sides = [part.stop - part.start for part in selection(array, index, block)]
        counts.append(math.prod(-(-side // chunk) for side, chunk in zip(sides, array.chunks)))
    return counts


def _neighbours(index, present):
    """The offsets of the blocks beside `index` (along the last two axes) for which `present` holds."""
    *lead, row, col = index
    return [
        (down, right)
        for down in (-1, 0, 1)
        for right in (-1, 0, 1)
        if (down or right) and present((*lead, row + down, col + right))
    ]


def _graph(source, target, block, margin, border, level, task, still=frozenset(), copy=None, from_records=None):
    """The tasks of a store run as one graph (dask.delayed calls cost more than the work of
    a small block): per block a read, the bands cut from it, and the run that writes it,
    ``task(index, read, offsets, bands)``: the block read as `read` and its neighbours' bands,
    at `offsets`, framing it.

    A block in `still` is left as it was, by the task ``copy(index)``, and read only for the
    bands that a neighbour which runs needs of it. With `from_records` each block's run is one
    task, ``from_records(index, offsets)``, that reads its neighbours' strips from their records
    in `source`, and no block left as it was is read at all.
    """
    from dask.delayed import Delayed
    from dask.highlevelgraph import HighLevelGraph

    token = uuid.uuid4().hex
    read, cut, run = f"read-chunk-{token}", f"chunk-bands-{token}", f"run-chunk-{token}"
    indices = list(np.ndindex(*grid(target, block)))
    known = set(indices)
    running = [index for index in indices if index not in still]
    graph = {}
    for index in indices:
        if index in still:
            graph[(run, *index)] = copy(index)
            if from_records or not _neighbours(index, lambda other: other in known and other not in still):
                continue
        elif from_records:
            graph[(run, *index)] = from_records(index, tuple(_neighbours(index, known.__contains__)))
            continue
        graph[(read, *index)] = (read_chunk, source, index, block, margin, border, level)
        if not margin:
            graph[(run, *index)] = (_copy_chunk, target, index, block, (read, *index))
            continue
        graph[(cut, *index)] = (_bands, (read, *index), margin)
    for index in running if margin and not from_records else ():
        *lead, row, col = index
        offsets = _neighbours(index, lambda other: (cut, *other) in graph)
        # Keys in a list are replaced by their results; a dict's values would not be.
        bands = [(cut, *lead, row + down, col + right) for down, right in offsets]
        graph[(run, *index)] = task(index, (read, *index), tuple(offsets), bands)
    layers = HighLevelGraph.from_collections(run, graph)
    return [Delayed((run, *index), layers, layer=run) for index in indices]


def store_rounds(
    source,
    new_store,
    lut,
    iterations=None,
    *,
    border=False,
    rounds_per_exchange=None,
    compute=None,
    level=None,
):
    """Rounds from store to store, `iterations` of them or (None) until stable, stopping once stable.

    Parameters
    ----------
    source : zarr.Array
        The image, or a stack of them in the last two axes.
    new_store : callable
        ``new_store()`` gives an empty bool array of the source's shape and
        chunks for one exchange's result; the one before it may then go.
    lut, border, level
        As for `store_passes`.
    iterations : int or None
        Rounds to run at most; None until a whole round changes nothing.
    rounds_per_exchange : int, optional
        Rounds each block of chunks runs per read; every block but the last
        along each of the last two axes must be at least that many passes
        wide. Default: for a number, 64 passes' worth, or 1/32 of the
        thinnest block side if that is more, but no more than that side; for
        None, 1/8 of that side in passes (64 when each image is one block,
        which lends no margins); with None the blocks are whole chunks at
        least 2048 pixels a side (or the whole side), not 256, so that each
        exchange runs more rounds and the exchanges are fewer. A block that no
        round of an exchange changed, beside blocks that changed none of the strips
        they lend it, is left as it was in the next: its stored chunks are
        copied, not read, run and written again.
    compute : callable, optional
        ``compute(tasks, first_round, rounds)`` runs one exchange's tasks and
        returns their results; default `dask.compute`.

    Returns
    -------
    (zarr.Array, int, bool)
        The store that holds the result (`source` itself for no rounds), the
        rounds that changed it, and whether it is stable.

    Raises
    ------
    CycleError
        With None, if the image cycles without ever becoming stable.
    """
    border = switch(border, "border")
    tables = logical_tables(lut)
    if iterations is not None:
        check_iterations(iterations)
    compute = compute or (lambda tasks, first, rounds: dask.compute(*tasks))
    each = rounds_per_exchange
    until_stable = iterations is None
    block = plan.work_block(source.shape, source.chunks, until_stable=until_stable)
    if each is None:
        lending = plan.lending_sides(source.shape, block)
        thinnest = min(lending or block[-2:])
        if iterations is None:
            each = plan.store_rounds_per_exchange(thinnest, len(tables), lends=bool(lending))
        else:
            each = plan.rounds_per_exchange(thinnest, len(tables), False, lends=bool(lending))
    if math.prod(source.shape) == 0 or iterations == 0:
        return source, 0, iterations != 0
    if iterations == 1:
        # One round cannot stop early (a stop is known only from the round after it), so no digests.
        target = new_store()
        compute(store_passes(source, target, tables, 1, border=border, level=level), 1, 1)
        return target, 1, False

    def exchange(current, done):
        rounds = each if iterations is None else min(each, iterations - done)
        target = new_store()
        tasks = store_passes(
            current,
            target,
            tables,
            rounds,
            border=border,
            level=level,
            _digests=digests,
            _changes=not digests,
            _still=() if digests else stillness.still(),
            _records=not digests,
            _from_records=not digests and current is not source,
            _until_stable=until_stable,
        )
        found = list(compute(tasks, done + 1, rounds))
        if digests:
            return target, found
        return (target, *stillness.record(found, rounds))

    # Only the source may be numeric; every store after it is bool. Each exchange's tasks tell
    # per round only whether their block changed, which is all a stop needs, and keep the strips
    # each block lends beside its chunks, where the next exchange's tasks read them; an image that
    # comes back to an earlier state at an exchange's end cycles, and runs again from the start
    # keeping every round's digests to tell where its cycle begins and how long it is.
    digests, stillness = False, _Stillness(source, block)
    result, rounds, stable, cycles = plan.until_unchanged(source, exchange, iterations)
    if result is not source:
        drop_records(result)
    if not cycles:
        return result, rounds, stable
    digests = True
    return plan.until_stable(source, tables, exchange, iterations)


class _Stillness:
    """Which blocks of an exchange may be left as they were: those that no round of the exchange
    before changed, beside neighbours that changed none of the strips they lend.

    The passes over such a block would read the same pixels as in that exchange, and so give
    the same block again, unchanged in every round.
    """

    def __init__(self, source, block):
        self.indices = list(np.ndindex(*grid(source, block)))
        self.known = set(self.indices)
        self.unchanged, self.moved, self.digests = {}, set(), {}

    def still(self):
        def lends_the_same(index):
            offsets = _neighbours(index, self.known.__contains__)
            *lead, row, col = index
            return not any((*lead, row + down, col + right) in self.moved for down, right in offsets)

        return [index for index in self.indices if self.unchanged.get(index) and lends_the_same(index)]

    def record(self, results, rounds):
        """Per block its change counts and digest after the exchange, from `results` (None for a
        block left still), noting what the next exchange may leave still."""
        counts, digests, moved = [], [], set()
        for index, result in zip(self.indices, results):
            if result is None:
                found, changed = [0] * (rounds + 1), False
            else:
                found, lent, self.digests[index] = result
                changed = any(state != found[0] for state in found)
                if lent:
                    moved.add(index)
            self.unchanged[index] = not changed
            counts.append(found)
            digests.append(self.digests[index])
        self.moved = moved
        return counts, digests


def store_until_stable(source, new_store, lut, *, border=False, passes_per_exchange=None, compute=None):
    """Rounds from store to store until a whole round changes nothing, as `nbrmapc.dask.apply` with None.

    Returns the store that holds the stable image (one of `new_store`'s, or
    `source` for an empty image) and the rounds that changed it; see `store_rounds`.
    """
    border = switch(border, "border")
    per_round = len(logical_tables(lut))
    rounds_each = None
    if passes_per_exchange is not None:
        rounds_each = plan.rounds_of_passes(passes_per_exchange, per_round)
    run = None if compute is None else (lambda tasks, first, rounds: compute(*tasks))
    result, rounds, _ = store_rounds(
        source, new_store, lut, None, border=border, rounds_per_exchange=rounds_each, compute=run
    )
    if result is source and math.prod(source.shape) == 0:
        result = new_store()
    return result, rounds


def footprint_margin(footprint, operation, iterations=1):
    """The margin in pixels each block of a store run of `operation` (``"erosion"``, ``"dilation"``,
    ``"opening"`` or ``"closing"``) by `footprint` reads from its neighbours: the footprint's reach
    (``side // 2`` along its longer side, at least 1) times the steps made."""
    if operation not in STEPS:
        raise ValueError(f"operation must be one of {', '.join(STEPS)}, not {operation!r}")
    footprint, iterations, _ = checked(footprint, iterations, False)
    return max(1, *footprint_margins(footprint, operation, iterations))


def _store_morphology(operation, source, target, footprint, iterations, border, level):
    footprint, iterations, border = checked(footprint, iterations, border)
    _check_shapes(source, target)
    margin = footprint_margin(footprint, operation, iterations)
    # Blocks at least as wide as the margin, so that every block lends a whole one.
    block = plan.work_block(target.shape, target.chunks, margin)

    def task(index, read, offsets, bands):
        arguments = (operation, footprint, iterations, border)
        return (_run_footprint_chunk, target, index, block, read, margin, offsets, bands, *arguments)

    return _graph(source, target, block, margin, border, level, task)


_STORE_MORPHOLOGY_DOC = """{summary} from one chunked store to another, every block of chunks a task.

    Parameters
    ----------
    source, target : zarr.Array
        Arrays of one shape, 2-d or a stack of 2-d images in the last two
        axes, each an image of its own; `target` is bool. The tasks write
        `target` in blocks of its own chunks, at least 256 pixels a side and
        at least the margin (or the whole side), so two tasks never write
        the same chunk.
    footprint : array_like, optional
        A 2-d array of truth values, as for `nbrmapc.{name}`; None is scipy's
        default, the 3-by-3 cross.
    iterations : int, optional
        How many times the {name} runs (default 1), all in one read of each chunk.
    border : bool, optional
        The value outside the whole image (default False, clear); the edge of
        a chunk is never an outside.
    level : number, optional
        For a numeric `source`, the value from which a pixel is set; default: any non-zero value.

    Returns
    -------
    list of dask.delayed.Delayed
        One task per block of `target`, in C order of the blocks (see
        `chunks_per_task` with `footprint_margin`); compute them on any
        scheduler, and `target` then equals ``nbrmapc.{name}(source[...],
        footprint, iterations=iterations, border=border, planes=True)`` bit
        for bit. Each block reads a margin of its neighbours of
        `footprint_margin` pixels: the footprint's reach times the steps
        made{pair}. Each task raises `ChunkError` for a chunk of `source` it
        cannot read.

    Raises
    ------
    TypeError, ValueError
        As `nbrmapc.{name}` does, before any task is made, and for arrays of
        other shapes.
    """


def _store_operation(name, summary, pair=""):
    def operation(source, target, footprint=None, *, iterations=1, border=False, level=None):
        return _store_morphology(name, source, target, footprint, iterations, border, level)

    operation.__name__ = operation.__qualname__ = f"store_{name}"
    operation.__doc__ = _STORE_MORPHOLOGY_DOC.format(name=name, summary=summary, pair=pair)
    return operation


store_erosion = _store_operation("erosion", "Erosion by a footprint")
store_dilation = _store_operation("dilation", "Dilation by a footprint")
store_opening = _store_operation(
    "opening", "Opening by a footprint", " (twice the iterations: erosions, then dilations)"
)
store_closing = _store_operation(
    "closing", "Closing by a footprint", " (twice the iterations: dilations, then erosions)"
)


def _write_block(target, index, block, result, count=None):
    """Writes a block's result into `target`; gives the count of components for `label`."""
    target[selection(target, index, block)] = result
    return count


def _store_regions(rule, links, argument, sources, target, level):
    """The tasks of the chunked regions' plan from `sources` (one, or a marker and a mask) to
    `target`, one per block of its chunks, each block read once per step."""
    for source, what in zip(sources, ("marker", "mask") if len(sources) == 2 else ("source",)):
        check_pixel_dtype(np.dtype(source.dtype), what)
    shape = sources[-1].shape
    if len(shape) != 2 or any(source.shape != shape for source in sources) or target.shape != shape:
        shapes = " and ".join(str(array.shape) for array in (*sources, target))
        raise ValueError(f"the arrays must be 2-d and of one shape, not {shapes}")
    if rule.value == "first" and np.dtype(target.dtype) != np.int32:
        raise ValueError(f"labels need an int32 target, not {target.dtype}")
    if math.prod(shape) == 0:
        return []
    block = plan.work_block(target.shape, target.chunks)
    places = {}
    for index in np.ndindex(*grid(target, block)):
        rows, columns = selection(target, index, block)
        places[index] = region_plan.Place(rows.start, columns.start, *shape)
    token = uuid.uuid4().hex
    merged = (f"region-merge-{token}",)
    count = (region_plan.count_of, merged) if rule.value == "first" else None

    def inputs(index):
        return [(read_chunk, source, index, block, 0, False, level) for source in sources]

    def wrap(index, task):
        return (_write_block, target, index, block, task, count)

    from dask.delayed import Delayed
    from dask.highlevelgraph import HighLevelGraph

    graph, keys, _ = region_plan.region_graph(rule, links, argument, places, inputs, token, wrap)
    layers = HighLevelGraph.from_collections(keys[0][0], graph)
    return [Delayed(key, layers, layer=keys[0][0]) for key in keys]


_STORE_REGIONS_DOC = """The tasks that compute `nbrmapc.{name}` from one Zarr array into another, chunk by chunk.

    Each block of chunks (as `store_passes` takes them) is read and labelled
    on its own; only the labels that meet across the blocks' borders are
    merged, in one task whose memory grows with the border length and the
    labels on it, never with the image; then each block is read and labelled
    again and its result written. No task holds more than a block and its
    labels, or the merge.

    Parameters
    ----------
{parameters}
    target : zarr.Array
        {target} of the source's shape, written in blocks of its own chunks.
{extra}    connectivity : {{{choices}}}, optional
        As for `nbrmapc.{name}` (default {default}).
    level : number, optional
        For a numeric source, the value from which a pixel is set; default:
        any non-zero value.

    Returns
    -------
    list of dask.delayed.Delayed
        One task per block of `target`, in C order of the blocks (see
        `chunks_per_task`); compute them together, on any scheduler.{returns}
        Each raises `ChunkError` for a chunk it cannot read.

    Raises
    ------
    TypeError, ValueError
        As `nbrmapc.{name}` does, and for arrays that are not 2-d or not of
        one shape{label_raises}.
    """

_SOURCE = """    source : zarr.Array
        The 2-d binary image; non-zero (or from `level` on) is set."""


def store_label(source, target, *, connectivity=4, level=None):
    rule, links, argument = region_plan.checked("label", connectivity)
    return _store_regions(rule, links, argument, [source], target, level)


def store_propagate(marker, mask, target, *, connectivity=4, level=None):
    rule, links, argument = region_plan.checked("propagate", connectivity)
    return _store_regions(rule, links, argument, [marker, mask], target, level)


def store_fill_holes(source, target, *, connectivity=4, level=None):
    rule, links, argument = region_plan.checked("fill_holes", connectivity)
    return _store_regions(rule, links, argument, [source], target, level)


def store_clear_border(source, target, *, connectivity=8, level=None):
    rule, links, argument = region_plan.checked("clear_border", connectivity)
    return _store_regions(rule, links, argument, [source], target, level)


def store_remove_small_objects(source, target, min_size=64, *, connectivity=4, level=None):
    rule, links, argument = region_plan.checked("remove_small_objects", connectivity, min_size, "min_size")
    return _store_regions(rule, links, argument, [source], target, level)


def store_remove_small_holes(source, target, area_threshold=64, *, connectivity=4, level=None):
    rule, links, argument = region_plan.checked(
        "remove_small_holes", connectivity, area_threshold, "area_threshold"
    )
    return _store_regions(rule, links, argument, [source], target, level)


def _store_doc(function, parameters=_SOURCE, extra="", default=4):
    name = function.__name__.removeprefix("store_")
    labels = name == "label"
    function.__doc__ = _STORE_REGIONS_DOC.format(
        name=name,
        parameters=parameters,
        target="An int32 array" if labels else "A bool array",
        extra=extra,
        choices="8, 4, 2, 1" if default == 8 else "4, 8, 1, 2",
        default=default,
        returns="\n        Each gives the count of components." if labels else "",
        label_raises=(
            ", or a target that is not int32.\n        Computing raises ValueError where the components are"
            "\n        more than int32 labels can number" if labels else ""
        ),
    )


_store_doc(store_label)
_store_doc(
    store_propagate,
    """    marker : zarr.Array
        The 2-d seeds.
    mask : zarr.Array
        Where the seeds may grow, of the marker's shape.""",
)
_store_doc(store_fill_holes)
_store_doc(store_clear_border, default=8)
_store_doc(
    store_remove_small_objects,
    extra="""    min_size : int, optional
        The fewest pixels an object keeps (default 64).
""",
)
_store_doc(
    store_remove_small_holes,
    extra="""    area_threshold : int, optional
        The fewest pixels a clear region keeps (default 64).
""",
)
