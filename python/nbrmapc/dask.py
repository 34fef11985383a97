"""Lookups and repeated passes on dask arrays: images kept and computed as chunks.

Every chunk of a result equals the same part of the whole-image NumPy result,
bit for bit. A chunk is computed from itself and a margin of its neighbours as
wide as the number of passes it runs, so ``iterations=k`` exchanges borders
once per k passes, not once per pass:

- `lookup` makes one pass of any table;
- `apply` repeats logical tables or sequences of them, a number of rounds or
  until a whole round changes nothing anywhere in the image;
- `erosion`, `dilation`, `opening` and `closing` apply a footprint as their
  NumPy namesakes do, each chunk with a margin of the footprint's reach times
  the steps it makes;
- `label`, `propagate`, `fill_holes`, `clear_border`, `remove_small_objects`
  and `remove_small_holes` label each chunk on its own, merge only the labels
  that meet across chunk borders in one small task, and label each chunk
  again into its result (2-d images only);
- from one Zarr array to another, `nbrmapc.stores` runs the same passes with
  every chunk a task of its own (dask's overlap of a lazy array keeps every
  chunk until all its neighbours have used it).

An array of two axes is an image, rows along the first axis; one of more
axes is a stack of images in its last two axes, planes first as in a Zarr
store and in ``nbrmapc.lookup(..., planes=True)``, each plane an image of
its own, whatever the chunks along the plane axes. The image's outside
follows the NumPy functions' rule (clear, or set with ``border=True``) at the
edge of the whole image, never at the edge of a chunk. Importing this module
needs dask; ``import nbrmapc`` alone does not.
"""

import functools
import math

import dask
import dask.array as da
import numpy as np
from dask.highlevelgraph import HighLevelGraph

from .chunked import plan
from .chunked import regions as region_plan
from .chunked.footprint_chunks import footprint_margins, lent_cut
from .chunked.framed import framed_passes
from .core.arguments import as_table, check_iterations, check_pixel_dtype, logical_tables, switch
from .core.frame import framed_array
from .morphology.operations import checked

# The store-to-store functions lived here once; they are in nbrmapc.stores now, and still found here.
from .stores import store_passes, store_until_stable  # noqa: F401

__all__ = [
    "apply",
    "clear_border",
    "closing",
    "dilation",
    "erosion",
    "fill_holes",
    "label",
    "lookup",
    "opening",
    "propagate",
    "remove_small_holes",
    "remove_small_objects",
]


def _as_image(array):
    """The array as a dask array of 2 axes or more, of any numeric dtype; ValueError or TypeError
    otherwise."""
    array = array if isinstance(array, da.Array) else da.asarray(array)
    if array.ndim < 2:
        raise ValueError(
            f"chunked images must have 2 axes (rows, columns), or more for a stack of them, not {array.ndim}"
        )
    check_pixel_dtype(array.dtype)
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
    location = block_info[0]["chunk-location"][-2:]
    counts = block_info[0]["num-chunks"][-2:]
    pad = [
        (margin if location[axis] == 0 else 0, margin if location[axis] == counts[axis] - 1 else 0)
        for axis in range(2)
    ]
    chunk, found = _run_padded(block, pad, tables, border, margin, digests)
    if not digests:
        return chunk
    boxed = np.empty((1,) * block.ndim, dtype=object)
    boxed.flat[0] = (chunk, found)
    return boxed


def _run_padded(block, pad, tables, border, margin, digests=0):
    """The passes over `block`, framed by `pad` pixels of the outside per side of its last two axes
    to `margin` all round.

    The frame is set back to the outside's value after every pass: the
    outside never changes. A pass is right wherever its neighbourhood is, so
    after p passes everything at least p pixels inside the margin is right;
    the chunk lies `margin` pixels in, with ``len(tables) <= margin``.
    Returns the chunk and, with `digests`, its digests before and after each round.
    """
    work = block if block.dtype == np.bool_ else np.not_equal(block, 0)
    if any(any(sides) for sides in pad):
        # In the block's own memory order, as the engine reads either without a copy.
        frame = [(0, 0)] * (work.ndim - 2) + list(pad)
        framed, inside = framed_array(work.shape, frame, border, order="F" if work.flags.fnc else "C")
        inside[...] = work
        work = framed
    return framed_passes(work, pad, tables, border, margin, digests)


def _overlapped(image, margin):
    """The image in chunks of at least `margin` along each of its last two axes that has more than
    one, with margins there; a stack's planes keep their chunks and have none."""
    lead = image.ndim - 2
    chunks = image.chunks[:lead] + tuple(_merged(sizes, margin) for sizes in image.chunks[lead:])
    image = image.rechunk(chunks)
    depth = {axis: (margin if axis >= lead and len(sizes) > 1 else 0) for axis, sizes in enumerate(chunks)}
    boundary = {axis: "none" for axis in range(image.ndim)}
    return da.overlap.overlap(image, depth=depth, boundary=boundary, allow_rechunk=False), chunks


def _passes(image, tables, border, dtype):
    """One exchange of margins, then every table of `tables` in turn; chunks as `image`'s, merged."""
    margin = len(tables)
    overlapped, chunks = _overlapped(image, margin)
    run = functools.partial(_run_block, tables=tuple(tables), border=bool(border), margin=margin, digests=0)
    meta = np.empty((0,) * image.ndim, dtype=dtype)
    return overlapped.map_blocks(run, chunks=chunks, dtype=dtype, meta=meta)


def _rounds_with_digests(image, tables, border, rounds):
    """`rounds` rounds of `tables` in one exchange: the image after them, and one digest task per chunk."""
    margin = rounds * len(tables)
    overlapped, chunks = _overlapped(image, margin)
    run = functools.partial(
        _run_block, tables=tuple(tables) * rounds, border=bool(border), margin=margin, digests=len(tables)
    )
    counts = tuple((1,) * len(sizes) for sizes in chunks)
    empty = (0,) * image.ndim
    boxed = overlapped.map_blocks(run, chunks=counts, dtype=object, meta=np.empty(empty, dtype=object))
    result = boxed.map_blocks(
        lambda block: block.flat[0][0], chunks=chunks, dtype=bool, meta=np.empty(empty, dtype=bool)
    )
    found = [dask.delayed(lambda block: block.flat[0][1])(part) for part in boxed.to_delayed().ravel()]
    return result, found


def _thinnest(chunks):
    """The thinnest chunk of a dask array's, along either image axis (the last two)."""
    sides = [sizes for sizes in chunks[-2:] if sizes]
    return min(min(sizes) for sizes in sides) if sides else 1


def lookup(array, lut, *, border=False):
    """Apply a neighbourhood lookup table to a chunked binary image.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The binary image, rows along the first axis, or a stack of images
        in its last two axes (planes first, each ``array[k]`` an image of its
        own); non-zero is set.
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

    A stack is looked up plane by plane, as with ``planes=True``:

    >>> stack = np.random.default_rng(2).random((3, 10, 12)) < 0.5
    >>> planes = nbrmapc.dask.lookup(da.from_array(stack, chunks=(2, 5, 6)), "life")
    >>> bool((planes.compute() == nbrmapc.lookup(stack, "life", planes=True)).all())
    True
    """
    border = switch(border, "border")
    image = _as_image(array)
    table = as_table(lut)
    result = _passes(image, [table], border, table.dtype)
    return result.rechunk(image.chunks)


def _fixed(image, tables, iterations, border, per_exchange):
    passes = list(tables) * iterations
    step = per_exchange or len(passes)
    current = image
    for start in range(0, len(passes), step):
        current = _passes(current, passes[start : start + step], border, np.bool_)
    return current


def _persist(image, found):
    image, found = dask.persist(image, found)
    return image, dask.compute(found)[0]


def apply(array, lut, iterations=1, *, border=False, passes_per_exchange=None, keep=None):
    """Apply logical tables repeatedly to a chunked binary image.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The binary image, rows along the first axis, or a stack of images
        in its last two axes (planes first, each ``array[k]`` an image of its
        own); non-zero is set.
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
        As `nbrmapc.apply` does, and for an image of fewer than two axes.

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
    border = switch(border, "border")
    tables = logical_tables(lut)
    image = _as_image(array)
    if passes_per_exchange is not None:
        check_iterations(passes_per_exchange)
        if passes_per_exchange < 1:
            raise ValueError(f"passes_per_exchange must be at least 1, got {passes_per_exchange}")
    if iterations is None:
        if math.prod(image.shape) == 0:
            return image.astype(bool), 0
        if passes_per_exchange is None:
            each = plan.rounds_per_exchange(_thinnest(image.chunks), len(tables), until_stable=True)
        else:
            each = plan.rounds_of_passes(passes_per_exchange, len(tables))
        keep = keep or _persist

        def exchange(current, done):
            return keep(*_rounds_with_digests(current, tables, border, each))

        result, rounds, _ = plan.until_stable(image.astype(bool), tables, exchange)
        return result.rechunk(image.chunks), rounds
    check_iterations(iterations)
    if iterations == 0 or math.prod(image.shape) == 0:
        return image.astype(bool)
    return _fixed(image, tables, iterations, border, passes_per_exchange).rechunk(image.chunks)


def _morphology_block(block, operation, footprint, iterations, border, depth, block_info=None):
    """The operation over one chunk with its neighbours' margin (`depth`, per image axis), the
    margin cut off again; a stack's planes each on its own."""
    location = block_info[0]["chunk-location"][-2:]
    counts = block_info[0]["num-chunks"][-2:]
    lent = [
        (depth[axis] if location[axis] > 0 else 0, depth[axis] if location[axis] < counts[axis] - 1 else 0)
        for axis in range(2)
    ]
    return lent_cut(block, lent, operation, footprint, iterations, border)


def _morphology(operation, array, footprint, iterations, border, planes):
    footprint, iterations, border = checked(footprint, iterations, border)
    planes = switch(planes, "planes")
    image = _as_image(array)
    if image.ndim != 2 and not planes:
        raise ValueError(
            f"chunked images must have 2 axes (rows, columns) for a footprint, not {image.ndim}; "
            "pass planes=True for a stack of images in the last two"
        )
    if math.prod(image.shape) == 0:
        return image.astype(bool)
    margins = footprint_margins(footprint, operation, iterations)
    lead = image.ndim - 2
    chunks = image.chunks[:lead] + tuple(
        _merged(sizes, margin) for sizes, margin in zip(image.chunks[lead:], margins)
    )
    depth = [margin if len(sizes) > 1 else 0 for sizes, margin in zip(chunks[lead:], margins)]
    overlapped = da.overlap.overlap(
        image.rechunk(chunks),
        depth={lead + axis: side for axis, side in enumerate(depth)},
        boundary={axis: "none" for axis in range(image.ndim)},
        allow_rechunk=False,
    )
    run = functools.partial(
        _morphology_block, operation=operation, footprint=footprint, iterations=iterations, border=border,
        depth=depth,
    )
    meta = np.empty((0,) * image.ndim, dtype=bool)
    result = overlapped.map_blocks(run, chunks=chunks, dtype=np.bool_, meta=meta)
    return result.rechunk(image.chunks)


_MORPHOLOGY_DOC = """{summary} of a chunked binary image, as `nbrmapc.{name}` computes it.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The 2-d binary image, rows along the first axis, or with
        ``planes=True`` a stack of them in its last two axes (planes first,
        each ``array[k]`` an image of its own); non-zero is set.
    footprint : array_like, optional
        A 2-d array of truth values, as for `nbrmapc.{name}`; None is scipy's
        default, the 3-by-3 cross.
    iterations : int, optional
        How many times the {name} runs (default 1).
    border : bool, optional
        The value outside the whole image (default False, clear); the edge of
        a chunk is never an outside.
    planes : bool, optional
        True runs every 2-d plane of a stack as its own image, as
        ``nbrmapc.{name}(..., planes=True)`` does, whatever the chunks along
        the plane axes; False (the default) takes only 2-d images.

    Returns
    -------
    dask.array.Array
        The bool image in the input's chunks; every chunk equals the same part
        of ``nbrmapc.{name}(numpy_image, footprint, iterations=iterations,
        border=border, planes=planes)``. Each chunk is computed with a margin of its
        neighbours of the footprint's reach (``side // 2`` on each axis) times
        the steps made{pair}; a chunk thinner than that is computed merged
        with its neighbour.

    Raises
    ------
    TypeError, ValueError
        As `nbrmapc.{name}` does, before any graph is built, and for an image
        that is not 2-d without ``planes=True``.

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import nbrmapc, nbrmapc.dask
    >>> from skimage.morphology import disk
    >>> image = np.random.default_rng(2).random((40, 50)) < 0.8
    >>> chunked = nbrmapc.dask.{name}(da.from_array(image, chunks=(13, 17)), disk(2), iterations=2)
    >>> chunked.chunks
    ((13, 13, 13, 1), (17, 17, 16))
    >>> bool((chunked.compute() == nbrmapc.{name}(image, disk(2), iterations=2)).all())
    True
    """


def _chunked(name, summary, pair=""):
    def operation(array, footprint=None, *, iterations=1, border=False, planes=False):
        return _morphology(name, array, footprint, iterations, border, planes)

    operation.__name__ = operation.__qualname__ = name
    operation.__doc__ = _MORPHOLOGY_DOC.format(name=name, summary=summary, pair=pair)
    return operation


erosion = _chunked("erosion", "Erosion by a footprint")
dilation = _chunked("dilation", "Dilation by a footprint")
opening = _chunked("opening", "Opening by a footprint", " (twice the iterations: erosions, then dilations)")
closing = _chunked("closing", "Closing by a footprint", " (twice the iterations: dilations, then erosions)")


def _region_image(array, what="image"):
    """The array as a 2-d dask array of a dtype read as binary; TypeError or ValueError otherwise."""
    array = array if isinstance(array, da.Array) else da.asarray(array)
    check_pixel_dtype(array.dtype, what)
    if array.ndim != 2:
        raise ValueError(
            f"chunked region functions take a 2-d {what} (rows, columns), not {array.ndim} axes; "
            "run them on each plane of a stack"
        )
    return array


def _regions(rule, links, argument, images):
    """The chunked plan of `nbrmapc.chunked.regions` over the dask arrays `images` (one, or a
    marker and a mask in the mask's chunks): the result, and the merge's key and graph."""
    given = images[-1].chunks
    if any(0 in sizes for sizes in given):  # an empty chunk has no edge lines to tell the merge
        chunks = tuple(tuple(size for size in sizes if size) for sizes in given)
        images = [part.rechunk(chunks) for part in images]
    image = images[-1]
    rows, columns = image.shape
    starts = [np.concatenate([[0], np.cumsum(sizes)[:-1]]).astype(int) for sizes in image.chunks]
    places = {
        (band, column): region_plan.Place(int(top), int(left), rows, columns)
        for band, top in enumerate(starts[0])
        for column, left in enumerate(starts[1])
    }
    keys = [part.__dask_keys__() for part in images]
    token = dask.base.tokenize(rule, links, argument, *(part.name for part in images))
    graph, results, merged = region_plan.region_graph(
        rule, links, argument, places, lambda index: [grid[index[0]][index[1]] for grid in keys], token
    )
    dtype = np.int32 if rule.value == "first" else np.bool_
    layers = HighLevelGraph.from_collections(results[0][0], graph, dependencies=images)
    result = da.Array(layers, results[0][0], image.chunks, dtype=dtype, meta=np.empty((0, 0), dtype=dtype))
    return result.rechunk(given), merged, layers


def _empty_regions(image, dtype):
    return da.zeros(image.shape, dtype=dtype, chunks=image.chunks)


def label(array, *, connectivity=4):
    """Label the connected components of a chunked binary image, as `nbrmapc.label` numbers them.

    Each chunk is labelled on its own; only the labels that meet across chunk
    borders are merged, in one task whose size grows with the border length
    and the labels on it, never with the pixel count; then each chunk is
    labelled again and numbered as in the whole image.

    Parameters
    ----------
    array : dask.array.Array or array_like
        The 2-d binary image, rows along the first axis; non-zero is set.
    connectivity : {4, 8, 1, 2}, optional
        As for `nbrmapc.label`: 4 (the default, as scipy's), 8, or
        scikit-image's 1 and 2 for them.

    Returns
    -------
    labels : dask.array.Array
        int32 in the image's chunks, lazy: every chunk equals the same part
        of ``nbrmapc.label(numpy_image, connectivity=connectivity)[0]``, so
        the components are numbered in the order of their first pixels in
        C order of the whole image, as ``scipy.ndimage.label`` numbers them.
    count : dask.array.Array
        The number of components, a lazy 0-d int64 array; compute it with
        the labels (``dask.compute(labels, count)``) to merge once.

    Raises
    ------
    TypeError, ValueError
        As `nbrmapc.label` does, before any graph is built, and for an image
        that is not 2-d (run a stack plane by plane). Computing raises
        ValueError where the components are more than int32 labels number.

    Examples
    --------
    >>> import dask, dask.array as da
    >>> import numpy as np
    >>> import nbrmapc, nbrmapc.dask
    >>> image = np.random.default_rng(3).random((30, 40)) < 0.4
    >>> labels, count = nbrmapc.dask.label(da.from_array(image, chunks=(7, 9)), connectivity=8)
    >>> labels, count = dask.compute(labels, count)
    >>> whole, whole_count = nbrmapc.label(image, connectivity=8)
    >>> bool((labels == whole).all()), int(count) == whole_count
    (True, True)
    """
    rule, links, _ = region_plan.checked("label", connectivity)
    image = _region_image(array)
    if math.prod(image.shape) == 0:
        return _empty_regions(image, np.int32), da.zeros((), dtype=np.int64)
    labels, merged, layers = _regions(rule, links, None, [image])
    name = f"region-count-{merged[0]}"
    graph = {(name,): (region_plan.count_of, merged)}
    count_layers = HighLevelGraph.from_collections(name, graph, dependencies=[labels])
    return labels, da.Array(count_layers, name, (), dtype=np.int64, meta=np.empty((), dtype=np.int64))


def _bool_regions(name, images, connectivity, size=None, size_name=None):
    rule, links, argument = region_plan.checked(name, connectivity, size, size_name)
    images = [_region_image(array, what) for array, what in images]
    if len(images) == 2:
        marker, mask = images
        if marker.shape != mask.shape:
            raise ValueError(f"marker and mask must have the same shape, not {marker.shape} and {mask.shape}")
        images = [marker.rechunk(mask.chunks), mask]
    if math.prod(images[-1].shape) == 0:
        return _empty_regions(images[-1], np.bool_)
    return _regions(rule, links, argument, images)[0]


_REGIONS_DOC = """{summary}, as `nbrmapc.{name}` does.

    Each chunk is labelled on its own; only the labels that meet across chunk
    borders are merged, in one task whose size grows with the border length
    and the labels on it, never with the pixel count; then each chunk is
    labelled again and its pixels set as its components are decided.

    Parameters
    ----------
{parameters}
    connectivity : {{{choices}}}, optional
        As for `nbrmapc.{name}` (default {default}); 1 and 2, scikit-image's
        spelling, mean 4 and 8.

    Returns
    -------
    dask.array.Array
        bool in the {chunks}'s chunks, lazy: every chunk equals the same part
        of ``nbrmapc.{name}({call}``.

    Raises
    ------
    TypeError, ValueError
        As `nbrmapc.{name}` does, before any graph is built, and for an image
        that is not 2-d (run a stack plane by plane).

    Examples
    --------
    >>> import dask.array as da
    >>> import numpy as np
    >>> import nbrmapc, nbrmapc.dask
    >>> image = np.random.default_rng(4).random((30, 40)) < 0.6
    >>> {example}
    True
    """

_IMAGE = """    array : dask.array.Array or array_like
        The 2-d binary image, rows along the first axis; non-zero is set."""


def _regions_doc(function, summary, parameters, call, example, chunks="image", default=4):
    choices = "8, 4, 2, 1" if default == 8 else "4, 8, 1, 2"
    function.__doc__ = _REGIONS_DOC.format(
        summary=summary, name=function.__name__, parameters=parameters, choices=choices, default=default,
        chunks=chunks, call=call, example=example,
    )
    return function


def propagate(marker, mask, *, connectivity=4):
    return _bool_regions("propagate", [(marker, "marker"), (mask, "mask")], connectivity)


def fill_holes(array, *, connectivity=4):
    return _bool_regions("fill_holes", [(array, "image")], connectivity)


def clear_border(array, *, connectivity=8):
    return _bool_regions("clear_border", [(array, "image")], connectivity)


def remove_small_objects(array, min_size=64, *, connectivity=4):
    return _bool_regions("remove_small_objects", [(array, "image")], connectivity, min_size, "min_size")


def remove_small_holes(array, area_threshold=64, *, connectivity=4):
    return _bool_regions(
        "remove_small_holes", [(array, "image")], connectivity, area_threshold, "area_threshold"
    )


_regions_doc(
    propagate,
    "Grow a chunked marker through a chunked mask",
    """    marker : dask.array.Array or array_like
        The 2-d seeds; non-zero is set. Computed in the mask's chunks.
    mask : dask.array.Array or array_like
        Where the seeds may grow, of the marker's shape.""",
    "numpy_marker, numpy_mask, connectivity=connectivity)",
    "seeds = np.zeros_like(image); seeds[0, 0] = True\n    >>> grown = nbrmapc.dask.propagate(seeds, da.from_array(image, chunks=(7, 9)))\n"
    "    >>> bool((grown.compute() == nbrmapc.propagate(seeds, image)).all())",
    chunks="mask",
)
_regions_doc(
    fill_holes,
    "Fill the holes of a chunked binary image, clear regions that touch no edge of the whole image",
    _IMAGE,
    "numpy_image, connectivity=connectivity)",
    "filled = nbrmapc.dask.fill_holes(da.from_array(image, chunks=(7, 9)))\n"
    "    >>> bool((filled.compute() == nbrmapc.fill_holes(image)).all())",
)
_regions_doc(
    clear_border,
    "Remove the objects that touch the whole image's edge (a chunk's edge is none)",
    _IMAGE,
    "numpy_image, connectivity=connectivity)",
    "cleared = nbrmapc.dask.clear_border(da.from_array(image, chunks=(7, 9)))\n"
    "    >>> bool((cleared.compute() == nbrmapc.clear_border(image)).all())",
    default=8,
)
_regions_doc(
    remove_small_objects,
    "Remove the objects of fewer than `min_size` pixels, counted across chunks",
    _IMAGE + """
    min_size : int, optional
        The fewest pixels an object keeps (default 64, as in scikit-image).""",
    "numpy_image, min_size, connectivity=connectivity)",
    "kept = nbrmapc.dask.remove_small_objects(da.from_array(image, chunks=(7, 9)), 5)\n"
    "    >>> bool((kept.compute() == nbrmapc.remove_small_objects(image, 5)).all())",
)
_regions_doc(
    remove_small_holes,
    "Fill the clear regions of fewer than `area_threshold` pixels, counted across chunks",
    _IMAGE + """
    area_threshold : int, optional
        The fewest pixels a clear region keeps (default 64, as in
        scikit-image); smaller ones are set, those at the edge too.""",
    "numpy_image, area_threshold, connectivity=connectivity)",
    "filled = nbrmapc.dask.remove_small_holes(da.from_array(image, chunks=(7, 9)), 5)\n"
    "    >>> bool((filled.compute() == nbrmapc.remove_small_holes(image, 5)).all())",
)
