"""euler_number against scikit-image and against counting objects and holes by labelling."""

import numpy as np
import pytest
from scipy import ndimage

import nbrmapc
import samples

STRUCTURE = {8: np.ones((3, 3), dtype=bool), 4: ndimage.generate_binary_structure(2, 1)}
OTHER = {8: 4, 4: 8}


def objects_minus_holes(image, connectivity):
    """Objects of the given connectivity, minus the clear regions of the other one that miss the edge."""
    objects = ndimage.label(image, STRUCTURE[connectivity])[1]
    # The frame joins every clear region that reaches the edge into one, which is not a hole.
    background = ndimage.label(~np.pad(image, 1), STRUCTURE[OTHER[connectivity]])[1]
    return objects - (background - 1)


def images():
    rng = np.random.default_rng(3)
    cases = {name: samples.picture(name) for name in samples.NAMES}
    cases.update(samples.shapes())
    cases.update(
        {
            "random sparse": rng.random((57, 61)) < 0.3,
            "random dense": rng.random((57, 61)) < 0.7,
            "one row": rng.random((1, 40)) < 0.5,
            "one column": rng.random((40, 1)) < 0.5,
            "one pixel set": np.ones((1, 1), dtype=bool),
            "checkerboard": (np.indices((9, 10)).sum(axis=0) % 2).astype(bool),
            "corner pixels": np.pad(np.ones((1, 1), dtype=bool), ((0, 4), (0, 4)), mode="reflect"),
        }
    )
    return cases


IMAGES = images()


@pytest.mark.parametrize("connectivity", [8, 4])
@pytest.mark.parametrize("name", IMAGES)
def test_the_euler_number_is_objects_minus_holes_and_scikit_images(name, connectivity):
    image = IMAGES[name]
    expected = objects_minus_holes(image, connectivity)
    assert nbrmapc.euler_number(image, connectivity) == expected
    measure = pytest.importorskip("skimage.measure")
    assert measure.euler_number(image, connectivity={8: 2, 4: 1}[connectivity]) == expected


@pytest.mark.parametrize(
    "layout",
    [
        lambda b: np.asfortranarray(b),
        lambda b: b.astype(np.uint8) * 7,
        lambda b: b[::2, ::-1],
        lambda b: b.T,
        lambda b: b.tolist(),
    ],
    ids=["Fortran", "uint8", "strided", "transposed", "nested list"],
)
def test_every_layout_gives_the_same_count(layout):
    image = IMAGES["random sparse"]
    arranged = layout(image)
    assert nbrmapc.euler_number(arranged) == objects_minus_holes(np.asarray(arranged) != 0, 8)


@pytest.mark.parametrize(
    "image, expected",
    [(np.zeros((0, 5), dtype=bool), 0), (np.array(True), 1), (np.array(0.0), 0), (np.array([1, 0, 1]), 2)],
    ids=["empty", "0-d set", "0-d clear", "1-d column"],
)
def test_small_images(image, expected):
    assert nbrmapc.euler_number(image) == expected


@pytest.mark.parametrize(
    "image, connectivity, message",
    [
        (np.zeros((3, 3)), 6, r"^connectivity must be 4 or 8 \(or 1 or 2\), got 6$"),
        (np.zeros((3, 3)), 3, r"^connectivity must be 4 or 8 \(or 1 or 2\), got 3$"),
        (np.zeros((3, 3)), 0, r"^connectivity must be 4 or 8 \(or 1 or 2\), got 0$"),
        (np.zeros((3, 3, 2)), 8, "^euler_number counts 2-d images, not images of 3 axes$"),
    ],
    ids=["6", "3", "0", "3-d"],
)
def test_bad_arguments_are_value_errors(image, connectivity, message):
    with pytest.raises(ValueError, match=message):
        nbrmapc.euler_number(image, connectivity)


@pytest.mark.parametrize("name", ["coins", "checkerboard", "random dense"])
def test_scikit_images_spelling_of_the_connectivity_means_the_same(name):
    image = IMAGES[name]
    assert nbrmapc.euler_number(image, 2) == nbrmapc.euler_number(image, 8)
    assert nbrmapc.euler_number(image, 1) == nbrmapc.euler_number(image, 4)
    assert nbrmapc.euler_number(image, np.int64(1)) == nbrmapc.euler_number(image, 4)


@pytest.mark.parametrize("connectivity", [True, 8.0, "8", None], ids=["bool", "float", "str", "None"])
def test_a_connectivity_that_is_no_int_is_a_type_error(connectivity):
    with pytest.raises(TypeError, match="^connectivity must be an int"):
        nbrmapc.euler_number(np.zeros((3, 3)), connectivity)
