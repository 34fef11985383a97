"""The extension's connected regions against scipy.ndimage and scikit-image, bit for bit.

Labels, propagation under a mask, filled holes, cleared borders and removed small objects or
holes, on a table of images (random at several densities, blobs, text, a spiral corridor, one
row, one column, all set, all clear, sides that cut 64-bit words), in both connectivities, read
in C order, Fortran order and through strided views.
"""

import concurrent.futures

import numpy as np
import pytest
import scipy.ndimage as ndi
from skimage.morphology import remove_small_holes, remove_small_objects
from skimage.segmentation import clear_border

from nbrmapc import _host
from samples import blobs, picture, spiral

STRUCTURES = {4: ndi.generate_binary_structure(2, 1), 8: ndi.generate_binary_structure(2, 2)}
SKIMAGE_CONNECTIVITY = {4: 1, 8: 2}


def images():
    rng = np.random.default_rng(5)
    table = {f"random {density}": rng.random((97, 131)) < density for density in (0.1, 0.4, 0.59, 0.9)}
    for shape in [(1, 1), (1, 200), (200, 1), (63, 65), (64, 64), (65, 129), (129, 63), (3, 700)]:
        table[f"random {shape}"] = rng.random(shape) < 0.5
    table["blobs"] = blobs((160, 200), 1)
    table["text"] = picture("text")[:120, :300]
    table["coins"] = picture("coins")
    table["spiral"] = spiral(75, 2)
    table["all set"] = np.ones((30, 70), dtype=bool)
    table["all clear"] = np.zeros((30, 70), dtype=bool)
    return table


IMAGES = images()


@pytest.fixture(params=IMAGES.values(), ids=IMAGES.keys())
def image(request):
    return request.param


# Ways an image reaches the extension: (name, how it is made from a bool image). Each gives an
# array whose pixels read as the bool image's.
LAYOUTS = {
    "C order": np.ascontiguousarray,
    "Fortran order": np.asfortranarray,
    "strided view": lambda a: np.pad(a, ((0, 1), (0, 2)), constant_values=True).repeat(2, 0).repeat(3, 1)[
        : 2 * a.shape[0] : 2, : 3 * a.shape[1] : 3
    ],
    "rows reversed": lambda a: np.ascontiguousarray(a[::-1])[::-1],
    "columns reversed": lambda a: np.asfortranarray(a[:, ::-1])[:, ::-1],
    "uint8 of 0 and 255": lambda a: a.astype(np.uint8) * 255,
    "float64": lambda a: a * 0.5,
    "int16, Fortran order": lambda a: np.asfortranarray(a.astype(np.int16) * -3),
}


@pytest.fixture(params=LAYOUTS.values(), ids=LAYOUTS.keys())
def layout(request):
    return request.param


@pytest.mark.parametrize("connectivity", [4, 8])
def test_labels_and_count_are_scipys(image, connectivity):
    want, count = ndi.label(image, STRUCTURES[connectivity])
    labels, got_count = _host.label_regions(image, connectivity)
    assert labels.dtype == np.int32 and labels.shape == image.shape
    assert got_count == count
    np.testing.assert_array_equal(labels, want)


@pytest.mark.parametrize("connectivity", [4, 8])
def test_clear_labels_are_scipys_labels_of_the_clear_pixels(image, connectivity):
    want, count = ndi.label(~image, STRUCTURES[connectivity])
    labels, got_count, _, _, sizes = _host.label_regions(image, connectivity, table=True, clear=True)
    assert got_count == count
    np.testing.assert_array_equal(labels, want)
    np.testing.assert_array_equal(sizes, np.bincount(want.ravel(), minlength=count + 1)[1:])


@pytest.mark.parametrize("connectivity", [4, 8])
def test_every_layout_and_dtype_gives_the_same_labels(layout, connectivity):
    image = IMAGES["random 0.59"]
    want, _ = ndi.label(image, STRUCTURES[connectivity])
    labels, _ = _host.label_regions(layout(image), connectivity)
    np.testing.assert_array_equal(labels, want)


@pytest.mark.parametrize("strip_rows", [1, 2, 7])
def test_short_strips_give_the_same_labels(image, strip_rows):
    want, _ = ndi.label(image, STRUCTURES[8])
    labels, _ = _host.label_regions(image, 8, strip_rows=strip_rows)
    np.testing.assert_array_equal(labels, want)


@pytest.mark.parametrize("connectivity", [4, 8])
def test_table_gives_each_labels_first_pixel_and_size(image, connectivity):
    want, count = ndi.label(image, STRUCTURES[connectivity])
    _, _, first_rows, first_columns, sizes = _host.label_regions(image, connectivity, table=True)
    flat = want.ravel()
    values, firsts = np.unique(flat, return_index=True)
    firsts = firsts[values > 0]
    np.testing.assert_array_equal(first_rows, firsts // image.shape[1])
    np.testing.assert_array_equal(first_columns, firsts % image.shape[1])
    np.testing.assert_array_equal(sizes, np.bincount(flat, minlength=count + 1)[1:])


def markers(image):
    """No marker, a few pixels anywhere (in the mask or not), the first pixel alone, all pixels."""
    rng = np.random.default_rng(image.size)
    corner = np.zeros(image.shape, dtype=bool)
    corner[0, 0] = True
    return {
        "none": np.zeros(image.shape, dtype=bool),
        "sparse": rng.random(image.shape) < 0.01,
        "corner": corner,
        "all": np.ones(image.shape, dtype=bool),
    }


@pytest.mark.parametrize("which", ["none", "sparse", "corner", "all"])
@pytest.mark.parametrize("connectivity", [4, 8])
def test_propagation_is_scipys_binary_propagation(image, which, connectivity):
    marker = markers(image)[which]
    want = ndi.binary_propagation(marker, STRUCTURES[connectivity], mask=image)
    got = _host.propagate_regions(marker, image, connectivity)
    assert got.dtype == np.bool_
    np.testing.assert_array_equal(got, want)


def test_propagation_takes_marker_and_mask_in_any_layout(layout):
    mask = IMAGES["spiral"]
    marker = markers(mask)["corner"]
    want = ndi.binary_propagation(marker, STRUCTURES[4], mask=mask)
    np.testing.assert_array_equal(_host.propagate_regions(layout(marker), layout(mask), 4), want)


@pytest.mark.parametrize("connectivity", [4, 8])
def test_filled_holes_are_scipys(image, connectivity):
    want = ndi.binary_fill_holes(image, STRUCTURES[connectivity])
    np.testing.assert_array_equal(_host.fill_holes(image, connectivity), want)


def test_filled_holes_in_any_layout(layout):
    image = IMAGES["blobs"]
    want = ndi.binary_fill_holes(image, STRUCTURES[8])
    np.testing.assert_array_equal(_host.fill_holes(layout(image), 8), want)


def without_edge_components(image, connectivity):
    labels, _ = ndi.label(image, STRUCTURES[connectivity])
    edge = np.unique(np.concatenate([labels[0], labels[-1], labels[:, 0], labels[:, -1]]))
    return image & ~np.isin(labels, edge[edge > 0])


def test_cleared_border_with_8_is_scikit_images(image):
    np.testing.assert_array_equal(_host.clear_border(image, 8), clear_border(image))


@pytest.mark.parametrize("connectivity", [4, 8])
def test_cleared_border_drops_exactly_the_components_on_the_edge(image, connectivity):
    want = without_edge_components(image, connectivity)
    np.testing.assert_array_equal(_host.clear_border(image, connectivity), want)


@pytest.mark.parametrize("size", [0, 1, 2, 5, 64])
@pytest.mark.parametrize("connectivity", [4, 8])
def test_removed_small_objects_are_scikit_images(image, size, connectivity):
    want = remove_small_objects(image, size, connectivity=SKIMAGE_CONNECTIVITY[connectivity])
    np.testing.assert_array_equal(_host.remove_small_objects(image, size, connectivity), want)


@pytest.mark.parametrize("size", [0, 1, 2, 5, 64])
@pytest.mark.parametrize("connectivity", [4, 8])
def test_removed_small_holes_are_scikit_images(image, size, connectivity):
    want = remove_small_holes(image, size, connectivity=SKIMAGE_CONNECTIVITY[connectivity])
    np.testing.assert_array_equal(_host.remove_small_holes(image, size, connectivity), want)


def test_operations_read_any_layout(layout):
    image = IMAGES["coins"]
    np.testing.assert_array_equal(_host.clear_border(layout(image), 8), clear_border(image))
    np.testing.assert_array_equal(
        _host.remove_small_objects(layout(image), 30, 4), remove_small_objects(image, 30, connectivity=1)
    )
    np.testing.assert_array_equal(
        _host.remove_small_holes(layout(image), 30, 8), remove_small_holes(image, 30, connectivity=2)
    )


@pytest.mark.parametrize("shape", [(0, 0), (0, 7), (7, 0)])
def test_empty_images_give_empty_results(shape):
    empty = np.zeros(shape, dtype=bool)
    labels, count = _host.label_regions(empty, 4)
    assert (labels.shape, labels.dtype, count) == (shape, np.int32, 0)
    for result in [_host.fill_holes(empty, 8), _host.propagate_regions(empty, empty, 4)]:
        assert (result.shape, result.dtype) == (shape, np.bool_)


BAD_CALLS = {
    "connectivity 6": (lambda: _host.label_regions(np.zeros((3, 3), bool), 6), ValueError, "connectivity"),
    "connectivity 1": (
        lambda: _host.fill_holes(np.zeros((3, 3), bool), 1),
        ValueError,
        "connectivity must be 4 or 8",
    ),
    "3-d image": (lambda: _host.clear_border(np.zeros((3, 3, 2), bool), 4), ValueError, "image must be 2-d"),
    "marker of another shape": (
        lambda: _host.propagate_regions(np.zeros((3, 4), bool), np.zeros((4, 3), bool), 4),
        ValueError,
        r"marker and mask must have the same shape, not \(3, 4\) and \(4, 3\)",
    ),
    "1-d mask": (
        lambda: _host.propagate_regions(np.zeros(3, bool), np.zeros(3, bool), 8),
        ValueError,
        "marker must be 2-d",
    ),
    "negative size": (lambda: _host.remove_small_objects(np.zeros((3, 3), bool), -1, 4), TypeError, ""),
    "bytes image": (
        lambda: _host.label_regions(np.zeros((3, 3), "S1"), 4),
        TypeError,
        r"image must hold numbers or bools, not \|S1",
    ),
    "None image": (lambda: _host.fill_holes(None, 4), ValueError, "image must be 2-d, not 0-d"),
    "int64 labels": (
        lambda: _host.relabel_regions(np.zeros((3, 3), np.int64), np.zeros(1, np.int32)),
        TypeError,
        "labels must be an int32 array",
    ),
    "seam lines of two lengths": (
        lambda: _host.seam_label_pairs(np.zeros(3, np.int32), np.zeros(4, np.int32), 4),
        ValueError,
        "one length",
    ),
}


@pytest.mark.parametrize("call, error, message", BAD_CALLS.values(), ids=BAD_CALLS.keys())
def test_bad_arguments_are_named(call, error, message):
    with pytest.raises(error, match=message):
        call()


def seam_pairs_by_hand(near, far, connectivity):
    reach = 1 if connectivity == 8 else 0
    pairs = {
        (near[k], far[j])
        for k in range(len(near))
        for j in range(max(0, k - reach), min(len(far), k + reach + 1))
        if near[k] and far[j]
    }
    return sorted(pairs)


@pytest.mark.parametrize("connectivity", [4, 8])
def test_seam_pairs_are_every_touching_pair_once(rng, connectivity):
    near = rng.integers(0, 4, 200, dtype=np.int32) * (rng.random(200) < 0.7)
    far = rng.integers(0, 5, 400, dtype=np.int32)[::2]  # a strided line
    got = _host.seam_label_pairs(near, far, connectivity)
    assert got.dtype == np.int32 and got.shape[1] == 2
    assert [tuple(p) for p in got] == seam_pairs_by_hand(list(near), list(far), connectivity)


def test_relabelling_looks_every_label_up_in_the_table(rng):
    labels = rng.integers(0, 6, (30, 40), dtype=np.int32)
    table = np.array([0, 7, 3, 9, 9, 1], dtype=np.int32)
    unaligned = np.frombuffer(b"\0" + labels.tobytes(), dtype=np.int32, offset=1).reshape(labels.shape)
    for view in [labels, np.asfortranarray(labels), labels[::-1, ::2], unaligned]:
        np.testing.assert_array_equal(_host.relabel_regions(view, table), table[view])
    with pytest.raises(ValueError, match="label 6 is outside the table of 6 entries"):
        _host.relabel_regions(labels + (labels == 5), table)


@pytest.mark.parametrize("clear", [False, True])
@pytest.mark.parametrize("connectivity", [4, 8])
def test_a_chunk_labelled_once_gives_the_label_images_table_edges_and_paintings(rng, connectivity, clear):
    image = np.asfortranarray(rng.random((37, 70)) < 0.55)
    labels, count, *table = _host.label_regions(image, connectivity, table=True, clear=clear)
    chunk = _host.ChunkLabels(image, connectivity, clear=clear)
    assert chunk.count == count
    for got, want in zip(chunk.table(), table):
        np.testing.assert_array_equal(got, want)
    for got, want in zip(chunk.edges(), (labels[0], labels[-1], labels[:, 0], labels[:, -1])):
        assert got.dtype == np.int32
        np.testing.assert_array_equal(got, want)
    chosen = rng.integers(0, 3, count + 1).astype(np.uint8)  # 2 is set too
    painted = chunk.paint(chosen)
    assert painted.dtype == np.bool_ and painted.view(np.uint8).max() <= 1
    np.testing.assert_array_equal(painted, chosen[labels] != 0)
    numbers = rng.integers(0, 10**6, count + 1).astype(np.int32)
    np.testing.assert_array_equal(chunk.paint_labels(numbers), numbers[labels])
    with pytest.raises(ValueError, match=f"a table of {count} entries for {count} labels"):
        chunk.paint(chosen[:-1])


def test_a_chunk_with_a_marker_marks_the_components_that_hold_one(rng):
    mask = rng.random((30, 40)) < 0.5
    marker = rng.random((30, 40)) < 0.02
    labels, count = _host.label_regions(mask | marker, 8)
    chunk = _host.ChunkLabels(mask, 8, marker=marker)
    want = np.zeros(count + 1, dtype=bool)
    want[labels[marker]] = True
    np.testing.assert_array_equal(chunk.marked(), want)
    with pytest.raises(ValueError, match="marker and image must have the same shape"):
        _host.ChunkLabels(mask, 8, marker=marker.T)


def test_labels_under_a_one_thread_limit_are_the_same(image):
    want, _ = ndi.label(image, STRUCTURES[8])
    with _host.ThreadLimit(1):
        labels, _ = _host.label_regions(image, 8)
    np.testing.assert_array_equal(labels, want)


def test_concurrent_calls_give_each_caller_its_own_result():
    cases = [np.random.default_rng(seed).random((300, 257)) < 0.55 for seed in range(12)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(lambda a: _host.label_regions(a, 8)[0], cases, timeout=60))
    for case, labels in zip(cases, results):
        np.testing.assert_array_equal(labels, ndi.label(case, STRUCTURES[8])[0])
