"""The four morphology functions against scipy.ndimage bit for bit on a table of footprints, and against
OpenCV's erode and dilate where their rules agree: images whose sides cut 64-bit words, both borders,
iterations 1 to 3, C and Fortran order and strided views."""

import cv2
import numpy as np
import pytest
import scipy.ndimage as ndi
from skimage import morphology

import nbrmapc


def _random(shape, density, seed):
    return np.random.default_rng(seed).random(shape) < density


def _off_centre():
    footprint = np.zeros((5, 5), dtype=bool)
    footprint[3:, 2:] = True
    footprint[4, 4] = False
    return footprint


FOOTPRINTS = {
    "square1": morphology.square(1),
    "square4": morphology.square(4),
    "square9": morphology.square(9),
    "rectangle5x20": morphology.rectangle(5, 20),
    "rectangle20x5": morphology.rectangle(20, 5),
    "rectangle2x7": morphology.rectangle(2, 7),
    "one_row": np.ones((1, 12)),
    "one_column": np.ones((11, 1)),
    "diamond1": morphology.diamond(1),
    "diamond6": morphology.diamond(6),
    "disk1": morphology.disk(1),
    "disk4": morphology.disk(4),
    "disk12": morphology.disk(12),
    "octagon1_1": morphology.octagon(1, 1),
    "octagon4_3": morphology.octagon(4, 3),
    "star1": morphology.star(1),
    "star5": morphology.star(5),
    "off_centre": _off_centre(),
    "one_cell_off_centre": np.eye(1, 6, 5),
    "even_corner": np.tril(np.ones((4, 6)))[::-1],
    "random_holes9x5": _random((9, 5), 0.5, 1),
    "random_holes8x10": _random((8, 10), 0.6, 2),
    "ring": morphology.disk(5) - np.pad(morphology.disk(3), 2),
}

SCIPY = {
    "erosion": ndi.binary_erosion,
    "dilation": ndi.binary_dilation,
    "opening": ndi.binary_opening,
    "closing": ndi.binary_closing,
}

# Sides just below, at and past 64-bit words, and thin ones.
SHAPES = [(63, 70), (64, 129), (130, 65), (3, 200), (200, 2)]
LAYOUTS = {
    "F": np.asfortranarray,
    "C": np.ascontiguousarray,
    "strided": lambda image: np.repeat(np.repeat(image, 2, axis=0), 3, axis=1)[::2, ::3],
}


def scipy_is_sound(image, footprint, iterations):
    """scipy 1.10's repeated steps read outside their arrays where the footprint is larger than the
    image on an axis; those cases are left out."""
    return iterations == 1 or all(i >= f for i, f in zip(image.shape, np.shape(footprint)))


@pytest.mark.parametrize("name", list(FOOTPRINTS))
@pytest.mark.parametrize("operation", list(SCIPY))
@pytest.mark.parametrize("border", [False, True])
def test_equals_scipy(name, operation, border):
    footprint = np.asarray(FOOTPRINTS[name], dtype=bool)
    ours = getattr(nbrmapc, operation)
    for k, shape in enumerate(SHAPES):
        image = _random(shape, 0.7, 10 + k)
        for iterations in (1, 2, 3):
            if not scipy_is_sound(image, footprint, iterations):
                continue
            scipy_operation = SCIPY[operation]
            want = scipy_operation(image, footprint, iterations=iterations, border_value=int(border))
            for layout, lay_out in LAYOUTS.items():
                got = ours(lay_out(image), FOOTPRINTS[name], iterations=iterations, border=border)
                assert np.array_equal(got, want), (shape, iterations, layout)


LARGE = [morphology.disk(15), morphology.square(31), morphology.star(9)]


@pytest.mark.parametrize("footprint", LARGE, ids=["disk15", "square31", "star9"])
@pytest.mark.parametrize("operation", list(SCIPY))
def test_large_footprints_on_a_larger_image(footprint, operation):
    image = _random((333, 257), 0.85, 3)
    image[90:250, 30:200] = True
    for border in (False, True):
        want = SCIPY[operation](image, structure=footprint, border_value=int(border))
        got = getattr(nbrmapc, operation)(image, footprint, border=border)
        assert np.array_equal(got, want), border


# OpenCV's anchor is a kernel's middle cell, scipy's origin too for odd sides; cv2.dilate does not
# reflect the kernel as scipy does, so it is given the kernel turned half round.
CV2_CASES = [
    ("erosion", morphology.disk(3), False),
    ("erosion", morphology.octagon(3, 2), True),
    ("erosion", _random((5, 7), 0.6, 4), False),
    ("dilation", morphology.diamond(4), False),
    ("dilation", _random((7, 3), 0.6, 5), True),
    ("dilation", morphology.rectangle(3, 9), False),
]


@pytest.mark.parametrize("operation, footprint, border", CV2_CASES)
def test_equals_opencv_with_a_constant_border(operation, footprint, border):
    image = _random((150, 97), 0.75 if operation == "erosion" else 0.1, 6)
    kernel = np.asarray(footprint, dtype=np.uint8)
    pixels = image.astype(np.uint8)
    if operation == "erosion":
        want = cv2.erode(pixels, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=int(border))
    else:
        turned = np.ascontiguousarray(kernel[::-1, ::-1])
        want = cv2.dilate(pixels, turned, borderType=cv2.BORDER_CONSTANT, borderValue=int(border))
    got = getattr(nbrmapc, operation)(image, footprint, border=border)
    assert np.array_equal(got, want.astype(bool))
