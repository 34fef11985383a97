"""The engine's footprint steps against scipy.ndimage, bit for bit: footprints of every usual shape,
even and one-cell sides, images that cut words and bands, both borders, iterations, C and Fortran order."""

import numpy as np
import pytest
import scipy.ndimage as ndi
from skimage import morphology

from nbrmapc import _host

SCIPY = {
    "erosion": ndi.binary_erosion,
    "dilation": ndi.binary_dilation,
    "opening": ndi.binary_opening,
    "closing": ndi.binary_closing,
}


def _random(shape, density, seed):
    return np.random.default_rng(seed).random(shape) < density


FOOTPRINTS = {
    "square1": morphology.square(1),
    "square3": morphology.square(3),
    "square6": morphology.square(6),
    "rectangle5x20": morphology.rectangle(5, 20),
    "rectangle20x5": morphology.rectangle(20, 5),
    "rectangle2x7": morphology.rectangle(2, 7),
    "one_row": np.ones((1, 9)),
    "one_column": np.ones((9, 1)),
    "diamond4": morphology.diamond(4),
    "disk3": morphology.disk(3),
    "disk7": morphology.disk(7),
    "octagon3_2": morphology.octagon(3, 2),
    "star3": morphology.star(3),
    "cross": ndi.generate_binary_structure(2, 1),
    "off_centre": np.array([[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 1, 1], [0, 1, 1, 0]]),
    "corner_even": np.array([[1, 1, 0, 0], [1, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]]),
    "random_holes7x9": _random((7, 9), 0.6, 1),
    "random_even6x4": _random((6, 4), 0.5, 2),
    "empty": np.zeros((3, 3)),
}


def steps(image, footprint, operation, iterations, border, order):
    """The engine's result for a 2-d image given in `order`, read back in the image's orientation."""
    footprint = np.asarray(footprint, dtype=bool)
    if order == "C":
        stack = np.ascontiguousarray(image).T[:, :, np.newaxis]
        result = _host.footprint_steps(stack, footprint.T, [operation], iterations, border)
        return result[:, :, 0].T
    stack = np.asfortranarray(image)[:, :, np.newaxis]
    return _host.footprint_steps(stack, footprint, [operation], iterations, border)[:, :, 0]


# Sides around a 64-bit word and past several, and one row or column.
SHAPES = [(63, 70), (65, 130), (130, 65), (200, 9), (1, 50), (50, 1)]


def scipy_result(image, footprint, operation, iterations, border):
    return SCIPY[operation](image, structure=footprint, iterations=iterations, border_value=int(border))


def scipy_is_sound(image, footprint, iterations):
    """scipy.ndimage's repeated steps with a set centre take a path of their own that reads
    outside its arrays when the footprint is larger than the image; those cases are left out."""
    return iterations == 1 or all(i >= f for i, f in zip(image.shape, np.shape(footprint)))


@pytest.mark.parametrize("name", list(FOOTPRINTS))
@pytest.mark.parametrize("operation", list(SCIPY))
@pytest.mark.parametrize("border", [False, True])
def test_equals_scipy(name, operation, border):
    footprint = np.asarray(FOOTPRINTS[name], dtype=bool)
    for k, shape in enumerate(SHAPES):
        image = _random(shape, 0.65, 10 + k)
        for iterations in (1, 2, 3):
            if not scipy_is_sound(image, footprint, iterations):
                continue
            want = scipy_result(image, footprint, operation, iterations, border)
            for order in ("C", "F"):
                got = steps(image, footprint, operation, iterations, border, order)
                assert np.array_equal(got, want), (shape, iterations, order)


@pytest.mark.parametrize(
    "footprint", [morphology.disk(15), morphology.square(31), np.ones((70, 2)), np.ones((2, 70))], ids=str
)
@pytest.mark.parametrize("operation", list(SCIPY))
def test_large_footprints_equal_scipy(footprint, operation):
    image = _random((300, 260), 0.8, 3)
    image[100:180, 40:200] = True  # a solid part that an erosion by the largest leaves something of
    for border in (False, True):
        want = scipy_result(image, footprint, operation, 1, border)
        for order in ("C", "F"):
            assert np.array_equal(steps(image, footprint, operation, 1, border, order), want), (border, order)


def test_operations_run_in_order_over_each_plane():
    stack = np.asfortranarray(_random((70, 40, 3), 0.6, 4))
    footprint = morphology.disk(2).astype(bool)
    got = _host.footprint_steps(stack, footprint, ["closing", "erosion"], 2, False)
    for p in range(3):
        closed = ndi.binary_closing(stack[:, :, p], footprint, iterations=2)
        want = ndi.binary_erosion(closed, footprint, iterations=2)
        assert np.array_equal(got[:, :, p], want), p


def test_layouts_of_the_run_give_the_same_bits():
    image = np.asfortranarray(_random((300, 90), 0.6, 5))
    footprint = morphology.octagon(3, 2).astype(bool)
    want = ndi.binary_opening(image, footprint, iterations=3, border_value=1)
    for layout in [{"band_rows": 64, "strip_columns": 5}, {"max_fused_reach": 1}, {"strip_columns": 1}]:
        got = _host.footprint_steps(image[:, :, np.newaxis], footprint, ["opening"], 3, True, **layout)
        assert np.array_equal(got[:, :, 0], want), layout


@pytest.mark.parametrize(
    "footprint, operations, iterations, message",
    [
        (np.ones((3, 3, 1), dtype=bool), ["erosion"], 1, "footprint must be a 2-d bool array"),
        (np.ones((3, 3), dtype=np.uint8), ["erosion"], 1, "footprint must be a 2-d bool array"),
        (np.ones((0, 3), dtype=bool), ["erosion"], 1, "footprint must have at least one row and one column"),
        (np.ones((3, 3), dtype=bool), ["erosion"], 0, "iterations must be at least 1"),
        (np.ones((3, 3), dtype=bool), ["erosion"], -2, "iterations must be at least 1"),
        (np.ones((3, 3), dtype=bool), ["thinning"], 1, "operations must be 'erosion', 'dilation'"),
    ],
)
def test_bad_arguments_are_refused(footprint, operations, iterations, message):
    stack = np.zeros((5, 5, 1), dtype=bool, order="F")
    with pytest.raises(ValueError, match=message):
        _host.footprint_steps(stack, footprint, operations, iterations, False)


def test_a_stack_whose_rows_are_not_one_byte_apart_is_refused():
    footprint = np.ones((3, 3), dtype=bool)
    with pytest.raises(ValueError, match="rows are one byte apart"):
        _host.footprint_steps(np.zeros((5, 5, 1), dtype=bool), footprint, ["erosion"], 1, False)
