"""nbrmapc.dask's erosion, dilation, opening and closing against the in-memory functions, bit for bit,
on chunks of odd sizes, chunks thinner than the margin, both borders and repeated steps."""

import dask
import dask.array as da
import numpy as np
import pytest
from skimage import morphology

import nbrmapc
import nbrmapc.dask

NAMES = ["erosion", "dilation", "opening", "closing"]
FOOTPRINTS = {
    "cross": None,
    "disk3": morphology.disk(3),
    "even_off_centre": np.array([[0, 0, 0, 0], [0, 0, 1, 1], [0, 1, 1, 0]], dtype=bool),
    "row15": np.ones((1, 15)),
    "column6": np.ones((6, 1)),
    "random_holes": np.random.default_rng(9).random((5, 8)) < 0.5,
}


@pytest.fixture(autouse=True)
def threads():
    with dask.config.set(scheduler="threads"):
        yield


@pytest.fixture
def image(rng):
    found = rng.random((97, 121)) < 0.7
    found[30:70, 20:90] = True
    found[5:8, 40:45] = False
    return found


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("footprint", list(FOOTPRINTS))
@pytest.mark.parametrize("border", [False, True])
def test_chunks_equal_the_whole_images_result(name, footprint, border, image):
    for chunks, iterations in [((13, 17), 1), ((31, 9), 2), ((7, 50), 3)]:
        want = getattr(nbrmapc, name)(image, FOOTPRINTS[footprint], iterations=iterations, border=border)
        chunked = da.from_array(image, chunks=chunks)
        run = getattr(nbrmapc.dask, name)
        got = run(chunked, FOOTPRINTS[footprint], iterations=iterations, border=border)
        assert got.chunks == chunked.chunks
        assert np.array_equal(got.compute(), want), (chunks, iterations)


def test_a_footprint_wider_than_the_chunks_merges_them(image):
    footprint = morphology.disk(12)
    want = nbrmapc.closing(image, footprint, iterations=2)
    got = nbrmapc.dask.closing(da.from_array(image, chunks=(5, 6)), footprint, iterations=2)
    assert np.array_equal(got.compute(), want)


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize(
    "shape, chunks, footprint, iterations",
    [
        ((3, 41, 37), (2, 9, 11), "disk3", 1),
        ((2, 3, 30, 29), (1, 2, 30, 5), "even_off_centre", 2),
        ((4, 23, 19), (3, 23, 19), "random_holes", 3),
    ],
    ids=["planes cut and chunked", "two plane axes, columns cut", "whole planes"],
)
def test_stack_planes_equal_the_in_memory_stack(rng, name, border, shape, chunks, footprint, iterations):
    # Each plane its own image: a plane's outside is never its neighbour plane, whatever the chunks.
    stack = rng.random(shape) < 0.75
    options = {"iterations": iterations, "border": border, "planes": True}
    want = getattr(nbrmapc, name)(stack, FOOTPRINTS[footprint], **options)
    got = getattr(nbrmapc.dask, name)(da.from_array(stack, chunks=chunks), FOOTPRINTS[footprint], **options)
    assert got.chunks == da.from_array(stack, chunks=chunks).chunks
    assert np.array_equal(got.compute(), want)


def test_a_plain_image_with_planes_is_the_image(image):
    got = nbrmapc.dask.dilation(da.from_array(image, chunks=30), np.ones((3, 5)), planes=True)
    assert np.array_equal(got.compute(), nbrmapc.dilation(image, np.ones((3, 5))))


def test_any_numeric_dtype_and_an_empty_image(image):
    values = da.from_array(image.astype(np.float32) * 3, chunks=20)
    assert np.array_equal(nbrmapc.dask.erosion(values).compute(), nbrmapc.erosion(image))
    assert nbrmapc.dask.dilation(da.zeros((0, 4), chunks=2)).compute().shape == (0, 4)


@pytest.mark.parametrize(
    "array, arguments, error, message",
    [
        (np.ones((4, 4, 2)), {}, ValueError, "chunked images must have 2 axes.*pass planes=True"),
        (np.ones((2, 4, 4)), {"planes": "yes"}, TypeError, "planes must be True or False"),
        (np.ones((4, 4)), {"footprint": [[0.5]]}, ValueError, "footprint must hold only truth values"),
        (np.ones((4, 4)), {"iterations": 0}, ValueError, "iterations must be at least 1"),
        (np.ones((4, 4)), {"border": "set"}, TypeError, "border must be True or False"),
    ],
)
def test_bad_arguments_are_refused_before_any_graph(array, arguments, error, message):
    with pytest.raises(error, match=message):
        nbrmapc.dask.opening(da.from_array(array), **arguments)
