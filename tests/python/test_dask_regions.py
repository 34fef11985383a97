"""Connected regions across chunks, on dask arrays and store to store: every result equals the
in-memory function's on the whole image, labels numbered as in the whole image."""

import dask
import numpy as np
import pytest

import nbrmapc

da = pytest.importorskip("dask.array")
zarr = pytest.importorskip("zarr")

import nbrmapc.dask as chunked  # noqa: E402
import nbrmapc.stores as stores  # noqa: E402
from nbrmapc.chunked import regions as region_plan  # noqa: E402
from samples import blobs, picture, spiral  # noqa: E402


def comb(shape):
    """A spine along the top with teeth down every other column: one component in every chunk
    of a fine grid, its first pixel in the first, and a clear gap in each tooth's bottom."""
    image = np.zeros(shape, dtype=bool)
    image[0] = True
    image[:, ::2] = True
    image[-1, ::4] = False
    return image


def staircase(shape):
    """Diagonal steps that touch only through corners: one component with 8, many with 4, and
    the corners where four chunks meet crossed in both directions."""
    rows, columns = np.indices(shape)
    return ((rows + columns) % 7 == 0) | ((rows - columns) % 5 == 0)


def images():
    rng = np.random.default_rng(25)
    found = {f"random {density}": rng.random((23, 31)) < density for density in (0.2, 0.45, 0.6, 0.8)}
    found["spiral corridor"] = spiral(41, 3)
    found["comb"] = comb((21, 30))
    found["staircase"] = staircase((25, 27))
    found["blobs"] = blobs((40, 50), 3)
    found["all set"] = np.ones((19, 23), dtype=bool)
    found["all clear"] = np.zeros((19, 23), dtype=bool)
    found["one row"] = rng.random((1, 77)) < 0.5
    found["one column"] = rng.random((66, 1)) < 0.5
    return found


IMAGES = images()
# Chunks of odd sizes: 1 wide or 1 tall, thinner than a bit word, cutting a word.
CHUNKS = [(1, 5), (6, 1), (7, 9), (4, 70), (13, 2)]


def whole(name, image, connectivity, marker=None):
    """The in-memory result of operation `name`: labels and count for `label`."""
    if name == "label":
        return nbrmapc.label(image, connectivity=connectivity)
    if name == "propagate":
        return nbrmapc.propagate(marker, image, connectivity=connectivity)
    if name in ("remove_small_objects", "remove_small_holes"):
        return getattr(nbrmapc, name)(image, 6, connectivity=connectivity)
    return getattr(nbrmapc, name)(image, connectivity=connectivity)


def on_dask(name, array, connectivity, marker=None):
    if name == "label":
        labels, count = chunked.label(array, connectivity=connectivity)
        labels, count = dask.compute(labels, count, scheduler="sync")
        return labels, int(count)
    if name == "propagate":
        result = chunked.propagate(marker, array, connectivity=connectivity)
    elif name in ("remove_small_objects", "remove_small_holes"):
        result = getattr(chunked, name)(array, 6, connectivity=connectivity)
    else:
        result = getattr(chunked, name)(array, connectivity=connectivity)
    return result.compute(scheduler="sync")


def on_stores(name, source, connectivity, marker=None, scheduler="sync"):
    """The store function's result, read back, with the count every task gives for `label`."""
    target = zarr.zeros(source.shape, chunks=source.chunks, dtype=np.int32 if name == "label" else bool)
    if name == "propagate":
        tasks = stores.store_propagate(marker, source, target, connectivity=connectivity)
    elif name in ("remove_small_objects", "remove_small_holes"):
        tasks = getattr(stores, f"store_{name}")(source, target, 6, connectivity=connectivity)
    else:
        tasks = getattr(stores, f"store_{name}")(source, target, connectivity=connectivity)
    found = dask.compute(*tasks, scheduler=scheduler)
    if name == "label":
        assert set(found) <= {nbrmapc.label(source[...], connectivity=connectivity)[1]}
        return target[...], (found[0] if found else 0)
    return target[...]


ONE_PIXEL = ["random 0.6", "staircase", "all set"]
NAMES = ["label", "propagate", "fill_holes", "clear_border", "remove_small_objects", "remove_small_holes"]


def marker_for(image):
    """Sparse seeds, some outside the mask (they stay set and carry the growth on)."""
    return np.random.default_rng(image.size).random(image.shape) < 0.03


def assert_equal(got, want):
    if isinstance(want, tuple):
        np.testing.assert_array_equal(got[0], want[0])
        assert got[0].dtype == np.int32
        assert got[1] == want[1]
    else:
        assert got.dtype == np.bool_
        np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("chunks", CHUNKS, ids=map(str, CHUNKS))
@pytest.mark.parametrize("image", IMAGES.values(), ids=IMAGES.keys())
@pytest.mark.parametrize("connectivity", [4, 8])
@pytest.mark.parametrize("name", NAMES)
def test_chunked_results_equal_the_whole_images(name, connectivity, image, chunks):
    marker = marker_for(image)
    got = on_dask(name, da.from_array(image, chunks=chunks), connectivity, marker)
    assert_equal(got, whole(name, image, connectivity, marker))


@pytest.mark.parametrize("image", [IMAGES[name] for name in ONE_PIXEL], ids=ONE_PIXEL)
@pytest.mark.parametrize("connectivity", [4, 8])
@pytest.mark.parametrize("name", NAMES)
def test_chunks_of_one_pixel_each(name, connectivity, image):
    marker = marker_for(image)
    got = on_dask(name, da.from_array(image, chunks=1), connectivity, marker)
    assert_equal(got, whole(name, image, connectivity, marker))


@pytest.mark.parametrize("name", NAMES)
def test_a_result_keeps_the_chunks_of_its_image(name):
    image = IMAGES["blobs"]
    array = da.from_array(image, chunks=(11, 17))
    if name == "label":
        result = chunked.label(array)[0]
    elif name == "propagate":
        result = chunked.propagate(marker_for(image), array)
    else:
        result = getattr(chunked, name)(array)
    assert result.chunks == array.chunks


@pytest.mark.parametrize(
    "dtype, values", [(np.uint8, (0, 7)), (np.int16, (0, -3)), (np.float32, (0.0, 0.25)), (np.int64, (0, 2))]
)
def test_any_numeric_dtype_counts_non_zero_as_set(dtype, values):
    image = IMAGES["random 0.45"]
    numbers = np.where(image, values[1], values[0]).astype(dtype)
    for name in ("label", "fill_holes", "clear_border"):
        got = on_dask(name, da.from_array(np.asfortranarray(numbers), chunks=(8, 11)), 8)
        assert_equal(got, whole(name, image, 8))


def test_a_marker_in_other_chunks_is_read_in_the_masks():
    image = IMAGES["spiral corridor"]
    marker = np.zeros_like(image)
    marker[0, 0] = True
    mask = da.from_array(image, chunks=(9, 4))
    grown = chunked.propagate(da.from_array(marker, chunks=(5, 60)), mask)
    assert grown.chunks == mask.chunks
    np.testing.assert_array_equal(grown.compute(scheduler="sync"), image)


def test_labels_and_count_computed_apart_agree():
    image = IMAGES["blobs"]
    labels, count = chunked.label(da.from_array(image, chunks=(16, 16)), connectivity=8)
    assert count.shape == () and count.dtype == np.int64
    want_labels, want_count = nbrmapc.label(image, connectivity=8)
    assert int(count.compute(scheduler="sync")) == want_count
    np.testing.assert_array_equal(labels.compute(scheduler="threads"), want_labels)


@pytest.mark.parametrize("name", NAMES)
def test_empty_chunks_among_full_ones_keep_their_place(name):
    image = IMAGES["blobs"]
    array = da.from_array(image, chunks=((20, 0, 20), (25, 25, 0)))
    marker = marker_for(image)
    got = on_dask(name, array, 8, marker)
    assert_equal(got, whole(name, image, 8, marker))
    result = chunked.label(array)[0] if name == "label" else chunked.fill_holes(array)
    assert result.chunks == array.chunks


@pytest.mark.parametrize("shape", [(0, 5), (4, 0)])
def test_an_empty_image_has_no_components(shape):
    array = da.zeros(shape, dtype=bool)
    labels, count = dask.compute(*chunked.label(array))
    assert labels.shape == shape and labels.dtype == np.int32 and count == 0
    assert chunked.fill_holes(array).compute().shape == shape


def test_a_chunk_tells_the_merge_only_its_borders():
    """The merge's memory grows with the border: a chunk's summary holds lines and tables as long
    as its sides (and its rows), never its pixels, however many components lie inside it."""
    image = np.random.default_rng(5).random((300, 400)) < 0.5  # thousands of components inside
    place = region_plan.Place(300, 400, 900, 1200)
    for rule in region_plan.RULES.values():
        blocks = (marker_for(image), image) if rule.value == "marker" else (image,)
        summary = region_plan.summarise(place, rule, 8, *blocks)
        arrays = [*summary.pop("lines"), *summary.values()]
        assert sum(array.size for array in arrays) <= 6 * (300 + 400)


STORE_CASES = {
    # Small chunks: tasks take blocks of whole chunks, 260 by 259 pixels, so blocks meet in seams.
    "small chunks": ((600, 540), (13, 7)),
    # Chunks of a block each, cut into odd pieces at the image's far sides.
    "chunk per block": ((700, 523), (301, 257)),
    "one row of chunks": ((40, 900), (40, 300)),
}


@pytest.mark.parametrize("shape, chunks", STORE_CASES.values(), ids=STORE_CASES.keys())
@pytest.mark.parametrize("connectivity", [4, 8])
@pytest.mark.parametrize("name", NAMES)
def test_store_results_equal_the_whole_images(name, connectivity, shape, chunks):
    rows, columns = shape
    image = np.zeros(shape, dtype=bool)
    side = min(rows // 2, columns // 2)
    image[:side, :side] = spiral(side, 3)
    image[rows // 2 :] = blobs((rows - rows // 2, columns), 2)
    image[: rows // 2, columns // 2 :] = staircase((rows // 2, columns - columns // 2))
    source = zarr.array(image, chunks=chunks)
    marker = zarr.array(marker_for(image), chunks=(64, 64))
    got = on_stores(name, source, connectivity, marker)
    assert_equal(got, whole(name, image, connectivity, marker[...]))


def test_store_results_read_a_level():
    values = (np.random.default_rng(8).random((300, 280)) * 100).astype(np.uint8)
    source = zarr.array(values, chunks=(50, 70))
    target = zarr.zeros(values.shape, chunks=(50, 70), dtype=bool)
    dask.compute(*stores.store_fill_holes(source, target, level=40), scheduler="sync")
    np.testing.assert_array_equal(target[...], nbrmapc.fill_holes(values >= 40))


def test_a_store_run_is_one_task_per_block():
    source = zarr.zeros((600, 540), chunks=(13, 7), dtype=bool)
    target = zarr.zeros((600, 540), chunks=(13, 7), dtype=np.int32)
    assert len(stores.store_label(source, target)) == len(stores.chunks_per_task(target))
    assert stores.store_label(zarr.zeros((0, 5), dtype=bool), zarr.zeros((0, 5), dtype=np.int32)) == []


IMAGE = da.zeros((4, 5), dtype=bool, chunks=2)
SOURCE = zarr.zeros((4, 5), chunks=2, dtype=bool)

BAD_CALLS = {
    "connectivity 6": (lambda: chunked.label(IMAGE, connectivity=6), ValueError, "^connectivity must be 4 or 8"),
    "connectivity True": (lambda: chunked.fill_holes(IMAGE, connectivity=True), TypeError, "^connectivity"),
    "connectivity by position": (lambda: chunked.label(IMAGE, 8), TypeError, "positional"),
    "negative min_size": (
        lambda: chunked.remove_small_objects(IMAGE, -1),
        ValueError,
        "^min_size must not be negative, got -1$",
    ),
    "float area_threshold": (
        lambda: chunked.remove_small_holes(IMAGE, 2.5),
        TypeError,
        "^area_threshold must be an int",
    ),
    "marker of another shape": (
        lambda: chunked.propagate(np.zeros((5, 4), bool), IMAGE),
        ValueError,
        r"^marker and mask must have the same shape, not \(5, 4\) and \(4, 5\)$",
    ),
    "object mask": (lambda: chunked.propagate(IMAGE, da.from_array(np.zeros((4, 5), object), chunks=2)), TypeError, "^mask has dtype"),
    "string image": (lambda: chunked.clear_border(np.array([["a"]])), TypeError, "^image has dtype <U1"),
    "a stack": (
        lambda: chunked.label(da.zeros((2, 4, 5), dtype=bool)),
        ValueError,
        "^chunked region functions take a 2-d image .* not 3 axes; run them on each plane",
    ),
    "a line": (lambda: chunked.fill_holes(np.zeros(5, bool)), ValueError, "2-d image"),
    "store connectivity 3": (
        lambda: stores.store_clear_border(SOURCE, SOURCE, connectivity=3),
        ValueError,
        "got 3$",
    ),
    "store negative size": (
        lambda: stores.store_remove_small_holes(SOURCE, SOURCE, -2),
        ValueError,
        "^area_threshold must not be negative",
    ),
    "store labels into bools": (
        lambda: stores.store_label(SOURCE, SOURCE),
        ValueError,
        "^labels need an int32 target, not bool$",
    ),
    "store of another shape": (
        lambda: stores.store_fill_holes(SOURCE, zarr.zeros((4, 6), dtype=bool)),
        ValueError,
        r"^the arrays must be 2-d and of one shape, not \(4, 5\) and \(4, 6\)$",
    ),
    "store stack": (
        lambda: stores.store_fill_holes(zarr.zeros((2, 4, 5), dtype=bool), zarr.zeros((2, 4, 5), dtype=bool)),
        ValueError,
        "^the arrays must be 2-d",
    ),
    "store datetime source": (
        lambda: stores.store_fill_holes(zarr.zeros((4, 5), dtype="M8[s]"), SOURCE),
        TypeError,
        "^source has dtype datetime64",
    ),
}


@pytest.mark.parametrize("call, error, message", BAD_CALLS.values(), ids=BAD_CALLS.keys())
def test_bad_arguments_are_named_before_any_graph(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_text_picture_cut_into_word_wide_chunks():
    image = picture("text")
    for name in ("label", "remove_small_objects"):
        got = on_dask(name, da.from_array(image, chunks=(17, 64)), 8)
        assert_equal(got, whole(name, image, 8))
