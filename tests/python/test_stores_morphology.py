"""Erosion, dilation, opening and closing from one Zarr array to another against the in-memory
functions, bit for bit, with chunks and blocks that cut the footprint's reach."""

import numpy as np
import pytest
from skimage import morphology

import nbrmapc

dask = pytest.importorskip("dask")
zarr = pytest.importorskip("zarr")

import nbrmapc.stores as stores  # noqa: E402
from nbrmapc.chunked import plan  # noqa: E402

NAMES = ["erosion", "dilation", "opening", "closing"]
FOOTPRINTS = {
    "cross": None,
    "disk4": morphology.disk(4),
    "even_off_centre": np.array([[0, 0, 0, 0], [0, 0, 1, 1], [0, 1, 1, 0]], dtype=bool),
    "row11": np.ones((1, 11), dtype=bool),
    "column6": np.ones((6, 1), dtype=bool),
    "random_holes": np.random.default_rng(9).random((5, 8)) < 0.5,
    "one_cell": np.ones((1, 1), dtype=bool),
    "empty": np.zeros((3, 3), dtype=bool),
}


@pytest.fixture
def image(rng):
    found = rng.random((53, 47)) < 0.7
    found[10:40, 8:38] = True
    found[20:23, 15:19] = False
    return found


@pytest.fixture(params=[1, 12, None], ids=["a chunk a task", "blocks of chunks", "blocks as run"])
def blocks(request, monkeypatch):
    """The least side of a task's block: small, so these small images are many blocks that lend
    each other margins, or the default, so each is one block."""
    if request.param is not None:
        monkeypatch.setattr(plan, "UNIT_SIDE", request.param)


def _run(name, source, footprint, **options):
    target = zarr.zeros(source.shape, chunks=source.chunks, dtype=bool)
    dask.compute(*getattr(stores, f"store_{name}")(source, target, footprint, **options))
    return target[...]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("footprint", list(FOOTPRINTS))
@pytest.mark.parametrize("border", [False, True])
def test_stores_equal_the_in_memory_result(image, name, footprint, border, blocks):
    # Chunks thinner than the margin, a last chunk of one pixel, and chunks that are the whole side.
    for chunks, iterations in [((5, 4), 1), ((13, 46), 2), ((7, 9), 3), ((53, 47), 2)]:
        want = getattr(nbrmapc, name)(image, FOOTPRINTS[footprint], iterations=iterations, border=border)
        source = zarr.array(image, chunks=chunks)
        got = _run(name, source, FOOTPRINTS[footprint], iterations=iterations, border=border)
        np.testing.assert_array_equal(got, want, err_msg=f"{chunks}, {iterations} iterations")


@pytest.mark.parametrize("name", NAMES)
def test_a_footprint_wider_than_the_blocks_widens_them(image, name, monkeypatch):
    monkeypatch.setattr(plan, "UNIT_SIDE", 4)
    footprint = morphology.disk(9)  # a margin of 18 or 36 pixels, blocks of 4 chunks of 3 rows
    source = zarr.array(image, chunks=(3, 5))
    margin = stores.footprint_margin(footprint, name, 2)
    assert margin == 9 * 2 * (2 if name in ("opening", "closing") else 1)
    target = zarr.zeros(image.shape, chunks=(3, 5), dtype=bool)
    tasks = getattr(stores, f"store_{name}")(source, target, footprint, iterations=2)
    # The count of chunks per task follows the widened blocks, for the command line's progress.
    assert len(stores.chunks_per_task(source, margin)) == len(tasks) < len(stores.chunks_per_task(source))
    dask.compute(*tasks)
    np.testing.assert_array_equal(target[...], getattr(nbrmapc, name)(image, footprint, iterations=2))


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("border", [False, True])
def test_a_stack_is_its_planes(rng, name, border, blocks):
    stack = rng.random((2, 3, 29, 31)) < 0.7
    want = getattr(nbrmapc, name)(stack, morphology.diamond(2), iterations=2, border=border, planes=True)
    source = zarr.array(stack, chunks=(1, 2, 6, 7))
    got = _run(name, source, morphology.diamond(2), iterations=2, border=border)
    np.testing.assert_array_equal(got, want)


def test_a_numeric_store_is_set_from_its_level(image):
    values = np.where(image, 200, 90).astype(np.uint8)
    source = zarr.array(values, chunks=(10, 10))
    np.testing.assert_array_equal(_run("closing", source, None), nbrmapc.closing(values != 0))
    np.testing.assert_array_equal(_run("closing", source, None, level=100), nbrmapc.closing(image))


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"footprint": [[0.5]]}, ValueError, "footprint must hold only truth values"),
        ({"iterations": 0}, ValueError, "iterations must be at least 1"),
        ({"border": "set"}, TypeError, "border must be True or False"),
    ],
)
def test_bad_arguments_are_refused_before_any_task(image, arguments, error, message):
    source = zarr.array(image, chunks=10)
    target = zarr.zeros(image.shape, chunks=10, dtype=bool)
    with pytest.raises(error, match=message):
        stores.store_opening(source, target, **arguments)
    with pytest.raises(ValueError, match="arrays of one shape"):
        stores.store_opening(source, zarr.zeros((3, 3), dtype=bool))
    with pytest.raises(ValueError, match="operation must be one of"):
        stores.footprint_margin(None, "thinning")
