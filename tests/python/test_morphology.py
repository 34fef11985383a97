"""nbrmapc.erosion, dilation, opening and closing on NumPy images of every layout and dtype, and on
stacks of planes, against scipy.ndimage's binary operations."""

import warnings

import numpy as np
import pytest
import scipy.ndimage as ndi
from skimage import morphology

import nbrmapc

OPERATIONS = {
    nbrmapc.erosion: ndi.binary_erosion,
    nbrmapc.dilation: ndi.binary_dilation,
    nbrmapc.opening: ndi.binary_opening,
    nbrmapc.closing: ndi.binary_closing,
}
BY_NAME = {ours.__name__: (ours, theirs) for ours, theirs in OPERATIONS.items()}


def scipy_result(name, image, footprint, iterations=1, border=False):
    return BY_NAME[name][1](image, structure=footprint, iterations=iterations, border_value=int(border))


@pytest.fixture
def blobs(rng):
    image = rng.random((70, 90)) < 0.7
    image[20:50, 10:60] = True
    return image


def test_the_four_are_public():
    for name in BY_NAME:
        assert name in nbrmapc.__all__ and getattr(nbrmapc, name) is BY_NAME[name][0]


@pytest.mark.parametrize("name", list(BY_NAME))
def test_the_default_footprint_is_scipys_cross(name, blobs):
    got = BY_NAME[name][0](blobs)
    assert np.array_equal(got, BY_NAME[name][1](blobs))
    assert np.array_equal(got, BY_NAME[name][0](blobs, ndi.generate_binary_structure(2, 1)))


LAYOUTS = {
    "fortran": lambda image: np.asfortranarray(image),
    "c": lambda image: np.ascontiguousarray(image),
    "rows_strided": lambda image: np.repeat(image, 2, axis=0)[::2],
    "columns_strided": lambda image: np.repeat(image, 3, axis=1)[:, ::3],
    "reversed": lambda image: np.ascontiguousarray(image[::-1, ::-1])[::-1, ::-1],
    "transposed_view": lambda image: np.ascontiguousarray(image.T).T,
}
def shifts(shape):
    return (np.arange(np.prod(shape), dtype=np.uint8) % 7 + 1).reshape(shape)


DTYPES = {
    "uint8_255": lambda image: image.astype(np.uint8) * 255,
    # Set bytes of 2 to 128, their lowest bit clear, and one-byte pixels in a strided view.
    "uint8_even": lambda image: image.astype(np.uint8) << shifts(image.shape),
    "int8_strided": lambda image: np.repeat(image.astype(np.int8) * np.int8(-128), 2, axis=1)[:, ::2],
    "float_negative": lambda image: image * -0.5,
    "int64": lambda image: image.astype(np.int64) * 7,
    "complex": lambda image: image * 1j,
}


@pytest.mark.parametrize("name", list(BY_NAME))
@pytest.mark.parametrize("layout", list(LAYOUTS))
def test_every_memory_layout_gives_scipys_result(name, layout, blobs):
    footprint = morphology.octagon(2, 1)  # not symmetric under a transpose of its origin's reach
    footprint[0, 1] = 0
    image = LAYOUTS[layout](blobs)
    assert np.array_equal(image, blobs)
    for iterations, border in [(1, False), (2, True)]:
        want = scipy_result(name, blobs, footprint, iterations, border)
        got = BY_NAME[name][0](image, footprint, iterations=iterations, border=border)
        assert got.dtype == np.bool_ and got.shape == blobs.shape
        assert np.array_equal(got, want), (iterations, border)


@pytest.mark.parametrize("dtype", list(DTYPES))
def test_non_zero_is_set_in_every_dtype(dtype, blobs):
    want = nbrmapc.opening(blobs, morphology.disk(2))
    assert np.array_equal(nbrmapc.opening(DTYPES[dtype](blobs), morphology.disk(2)), want)


def test_the_image_is_left_as_it_was(blobs):
    image = blobs.astype(np.uint8)
    before = image.copy()
    nbrmapc.closing(image, morphology.disk(3), iterations=2, border=True)
    assert np.array_equal(image, before)


@pytest.mark.parametrize("name", list(BY_NAME))
@pytest.mark.parametrize("border", [False, True])
def test_planes_are_images_of_their_own(name, border, rng):
    stack = rng.random((2, 3, 40, 30)) < 0.6
    footprint = morphology.disk(2)
    for layout in [stack, np.asfortranarray(stack), stack[:, :, ::-1, ::2]]:
        got = BY_NAME[name][0](layout, footprint, iterations=2, border=border, planes=True)
        assert got.shape == layout.shape
        for index in np.ndindex(*layout.shape[:2]):
            want = scipy_result(name, layout[index], footprint, 2, border)
            assert np.array_equal(got[index], want), index


def test_without_planes_a_stack_is_one_image_of_its_columns_side_by_side(rng):
    stack = rng.random((40, 30, 3)) < 0.05
    flat = stack.reshape(40, -1, order="F")
    want = ndi.binary_dilation(flat, morphology.disk(2)).reshape(stack.shape, order="F")
    assert np.array_equal(nbrmapc.dilation(stack, morphology.disk(2), planes=False), want)
    assert not np.array_equal(nbrmapc.dilation(stack, morphology.disk(2), planes=True), want)


@pytest.mark.parametrize("shape", [(0, 5), (5, 0), (0, 0), (1, 1), (1, 9), (9, 1)])
@pytest.mark.parametrize("name", list(BY_NAME))
def test_thin_and_empty_images(shape, name, rng):
    image = rng.random(shape) < 0.5
    for border in (False, True):
        want = scipy_result(name, image, np.ones((3, 3), bool), 1, border)
        assert np.array_equal(BY_NAME[name][0](image, np.ones((3, 3)), border=border), want)


@pytest.mark.parametrize("name", list(BY_NAME))
def test_an_empty_footprint_does_what_scipys_does(name, blobs):
    empty = np.zeros((3, 4), dtype=bool)
    want = scipy_result(name, blobs, empty)
    assert want.all() or not want.any()
    assert np.array_equal(BY_NAME[name][0](blobs, empty), want)


def test_an_image_shaped_as_a_colour_picture_warns_as_lookup_does(rng):
    picture = rng.random((20, 30, 3)) < 0.5
    with pytest.warns(UserWarning, match="as a colour picture has"):
        nbrmapc.erosion(picture)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        nbrmapc.erosion(picture, planes=False)
