"""Chunked lookups and passes on dask arrays against the whole-image NumPy results."""

import subprocess
import sys

import numpy as np
import pytest

import nbrmapc

da = pytest.importorskip("dask.array")
import dask  # noqa: E402

import nbrmapc.dask as chunked  # noqa: E402
from oracle import lookup_oracle  # noqa: E402

NAMES = list(nbrmapc.tables())
SHAPE = (23, 19)
# Chunks that divide neither side, one row, one column, and the whole image as one chunk.
CHUNKS = [(5, 4), (1, 19), (23, 1), (6, 7), (23, 19)]


@pytest.fixture(autouse=True)
def threads():
    with dask.config.set(scheduler="threads"):
        yield


@pytest.fixture
def image(rng):
    """Blobs and noise, so erosions, thinning and pruning all have work for several passes."""
    board = rng.random(SHAPE) < 0.45
    board[3:15, 2:12] = True
    board[16:22, 9:18] = True
    return board


@pytest.mark.parametrize("iterations", [1, 3])
@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("chunks", CHUNKS, ids=str)
def test_passes_equal_the_whole_image(image, chunks, name, border, iterations):
    result = chunked.apply(da.from_array(image, chunks=chunks), name, iterations, border=border)
    assert result.chunks == da.from_array(image, chunks=chunks).chunks
    computed = result.compute()
    assert computed.dtype == np.bool_
    np.testing.assert_array_equal(computed, nbrmapc.apply(image, name, iterations, border=border))


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("chunks", [(5, 4), (1, 19), (23, 1)], ids=str)
def test_until_stable_equals_the_whole_image(image, chunks, name, border):
    array = da.from_array(image, chunks=chunks)
    try:
        expected, rounds = nbrmapc.apply(image, name, None, border=border)
    except nbrmapc.CycleError as cycle:
        with pytest.raises(nbrmapc.CycleError) as found:
            chunked.apply(array, name, None, border=border)
        assert (found.value.first, found.value.period) == (cycle.first, cycle.period)
        return
    result, found_rounds = chunked.apply(array, name, None, border=border)
    assert found_rounds == rounds and result.chunks == array.chunks
    np.testing.assert_array_equal(result.compute(), expected)


@pytest.mark.parametrize(
    "name, iterations, per_exchange",
    [("erode", 10, 1), ("erode", 10, 4), ("thin", 5, 3), ("skeleton", 4, 1), ("dilate", 7, 7)],
)
def test_passes_per_exchange_change_nothing_but_the_margins(image, name, iterations, per_exchange):
    array = da.from_array(image, chunks=(8, 6))
    result = chunked.apply(array, name, iterations, passes_per_exchange=per_exchange)
    np.testing.assert_array_equal(result.compute(), nbrmapc.apply(image, name, iterations))


@pytest.mark.parametrize("per_exchange", [1, 2, 6])
def test_until_stable_counts_rounds_whatever_the_exchange(image, per_exchange):
    expected, rounds = nbrmapc.apply(image, "thin", None)
    result, found = chunked.apply(da.from_array(image, chunks=(7, 5)), "thin", None, passes_per_exchange=per_exchange)
    assert found == rounds
    np.testing.assert_array_equal(result.compute(), expected)


def test_a_blinker_cycles_across_chunk_edges():
    # A blinker of "life" straddling the corner of four chunks, far from the image's edge.
    board = np.zeros((12, 12), dtype=bool)
    board[6, 5:8] = True
    with pytest.raises(nbrmapc.CycleError) as found:
        chunked.apply(da.from_array(board, chunks=6), "life", None)
    assert (found.value.first, found.value.period) == (0, 2)


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize("dtype", ["bool", "int16", "float64"])
@pytest.mark.parametrize("chunks", [(5, 4), (1, 19), (23, 1)], ids=str)
def test_lookup_of_any_table(rng, image, chunks, dtype, size, border):
    table = (rng.random({2: 16, 3: 512}[size]) * 100).astype(dtype)
    result = chunked.lookup(da.from_array(image, chunks=chunks), table, border=border)
    assert result.dtype == table.dtype and result.chunks == da.from_array(image, chunks=chunks).chunks
    computed = result.compute()
    np.testing.assert_array_equal(computed, lookup_oracle(image, table, outside=border))
    np.testing.assert_array_equal(computed, nbrmapc.lookup(image, table, border=border))


@pytest.mark.parametrize("dtype", ["uint8", "float32", "int64"])
def test_numeric_images_count_non_zero_as_set(rng, dtype):
    values = (rng.random(SHAPE) * 3).astype(dtype)
    result = chunked.apply(da.from_array(values, chunks=(5, 6)), "erode", 2)
    np.testing.assert_array_equal(result.compute(), nbrmapc.apply(values != 0, "erode", 2))


def test_numpy_input_and_no_passes(image):
    np.testing.assert_array_equal(chunked.lookup(image, "life").compute(), nbrmapc.lookup(image, "life"))
    none = chunked.apply(da.from_array(image.astype(np.uint8), chunks=5), "erode", 0)
    assert none.dtype == np.bool_
    np.testing.assert_array_equal(none.compute(), image)


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: chunked.lookup(da.zeros(5, dtype=bool), "life"), ValueError, "2 axes"),
        (lambda: chunked.lookup(da.zeros((4, 4), dtype="U1"), "life"), TypeError, "dtype"),
        (lambda: chunked.apply(da.zeros((4, 4), dtype=bool), np.zeros(512, np.int8)), TypeError, "bool table"),
        (lambda: chunked.apply(da.zeros((4, 4), dtype=bool), "nonsense"), ValueError, "nonsense"),
        (lambda: chunked.apply(da.zeros((4, 4), dtype=bool), "erode", -1), ValueError, "negative"),
        (lambda: chunked.apply(da.zeros((4, 4), bool), "erode", 2, passes_per_exchange=0), ValueError, "at least"),
    ],
)
def test_errors(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_empty_image():
    empty = da.zeros((0, 5), dtype=bool, chunks=2)
    assert chunked.apply(empty, "erode", 3).compute().shape == (0, 5)
    result, rounds = chunked.apply(empty, "erode", None)
    assert result.compute().shape == (0, 5) and rounds == 0


def test_the_package_imports_no_dask():
    code = "import sys, nbrmapc; print(sorted(m for m in sys.modules if m.split('.')[0] in ('dask', 'zarr', 'distributed')))"
    found = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert found.stdout.strip() == "[]"
