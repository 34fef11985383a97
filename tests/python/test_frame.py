"""border= and planes= in lookup and apply: the outside as set, and stacks as separate planes."""

import warnings

import numpy as np
import pytest
from scipy import ndimage

CROSS = ndimage.generate_binary_structure(2, 1)

import nbrmapc
from oracle import lookup_oracle, planes_oracle
from test_lookup import random_table

SHAPES = [(9, 11), (1, 7), (6, 1), (1, 1), (12,), (), (4, 5, 3), (3, 4, 2, 2), (0, 4), (3, 0, 2), (0,)]


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize("shape", SHAPES, ids=str)
def test_border_true_counts_the_outside_as_set(rng, shape, size, order):
    image = np.asarray(rng.random(shape) < 0.5, order=order)
    table = random_table(rng, "int16", size)
    result = nbrmapc.lookup(image, table, border=True)
    assert result.shape == image.shape and result.dtype == np.int16
    np.testing.assert_array_equal(result, lookup_oracle(image, table, outside=True))
    np.testing.assert_array_equal(nbrmapc.lookup(image, table, border=False), lookup_oracle(image, table))


# Planes first: the same stacks as (rows, columns, planes...) had, their planes now leading.
STACKS = [(3, 6, 5), (2, 3, 4, 7), (4, 5, 1), (2, 1, 6), (2, 3, 0), (0, 2, 3)]


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize("shape", STACKS, ids=str)
def test_planes_are_looked_up_as_separate_images(rng, shape, size, border):
    image = rng.random(shape) < 0.5
    table = random_table(rng, "uint8", size)
    result = nbrmapc.lookup(image, table, planes=True, border=border)
    np.testing.assert_array_equal(result, planes_oracle(image, table, outside=border))


@pytest.mark.parametrize("shape", [(7, 8), (9,), ()], ids=str)
def test_planes_change_nothing_for_an_image_of_two_axes_or_fewer(rng, shape):
    image = np.asarray(rng.random(shape) < 0.5)
    table = nbrmapc.table("majority")
    np.testing.assert_array_equal(nbrmapc.lookup(image, table, planes=True), lookup_oracle(image, table))


def test_without_planes_a_stack_is_one_image_whose_planes_touch():
    stack = np.zeros((2, 3, 3), dtype=bool)
    stack[0, 1, 1] = True  # the centre of the first plane
    bled = nbrmapc.lookup(stack, "dilate")
    assert bled[1, :, 1].all()  # without planes the two planes are neighbouring rows
    assert not nbrmapc.lookup(stack, "dilate", planes=True)[1].any()


@pytest.mark.parametrize(
    "name, reference",
    [
        ("erode", lambda b: ndimage.binary_erosion(b, np.ones((3, 3)), border_value=1)),
        ("dilate", lambda b: ndimage.binary_dilation(b, np.ones((3, 3)), border_value=1)),
        ("perimeter", lambda b: b & ~ndimage.binary_erosion(b, CROSS, border_value=1)),
    ],
    ids=["erode", "dilate", "perimeter"],
)
def test_with_the_outside_set_the_named_tables_are_scipys_with_border_value_1(rng, name, reference):
    image = rng.random((30, 40)) < 0.6
    np.testing.assert_array_equal(nbrmapc.lookup(image, name, border=True), reference(image))


@pytest.mark.parametrize(
    "name, border, function",
    [("erode", True, "binary_erosion"), ("dilate", False, "binary_dilation")],
)
def test_scikit_image_erodes_with_the_outside_set_and_dilates_with_it_clear(rng, name, border, function):
    morphology = pytest.importorskip("skimage.morphology")
    image = rng.random((33, 27)) < 0.6
    expected = getattr(morphology, function)(image, np.ones((3, 3), dtype=bool))
    np.testing.assert_array_equal(nbrmapc.lookup(image, name, border=border), expected)


def test_a_photo_set_to_its_edge_has_no_perimeter_frame_with_the_outside_set():
    photo = np.ones((20, 30), dtype=bool)
    photo[5:9, 5:9] = False
    frame = nbrmapc.lookup(photo, "perimeter")
    assert frame[0].all() and frame[:, 0].all()
    inside = nbrmapc.lookup(photo, "perimeter", border=True)
    assert inside.sum() == 16  # the 4-by-4 hole's ring only
    skimage = pytest.importorskip("skimage.segmentation")
    np.testing.assert_array_equal(inside, skimage.find_boundaries(photo, connectivity=1, mode="inner"))


def oracle_rounds(image, tables, rounds, outside=False, planes=False):
    oracle = planes_oracle if planes else lookup_oracle
    for _ in range(rounds):
        for table in tables:
            image = oracle(image, table, outside)
    return image


@pytest.mark.parametrize(
    "shape, order", [((3, 14, 12), "C"), ((3, 14, 12), "F"), ((14, 12), "C"), ((14, 12), "F")], ids=str
)
@pytest.mark.parametrize("planes", [False, True])
@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("rounds", [0, 1, 3])
@pytest.mark.parametrize("name", ["erode", "dilate", "life", "thin"])
def test_apply_keeps_the_outside_for_every_pass_of_every_round(
    rng, name, rounds, border, planes, shape, order
):
    image = np.asarray(rng.random(shape) < 0.55, order=order)
    tables = nbrmapc.sequence(name)
    result = nbrmapc.apply(image, name, rounds, border=border, planes=planes)
    np.testing.assert_array_equal(result, oracle_rounds(image, tables, rounds, border, planes))
    assert result.shape == image.shape and not np.shares_memory(result, image)


@pytest.mark.parametrize("planes", [False, True])
@pytest.mark.parametrize("border", [False, True])
def test_until_stable_with_a_frame_stops_where_the_oracle_is_stable(rng, border, planes):
    image = rng.random((2, 20, 18)) < 0.5
    tables = nbrmapc.sequence("skeleton")
    result, rounds = nbrmapc.apply(image, "skeleton", None, border=border, planes=planes)
    expected = oracle_rounds(image, tables, rounds, border, planes)
    np.testing.assert_array_equal(result, expected)
    np.testing.assert_array_equal(oracle_rounds(expected, tables, 1, border, planes), expected)
    assert not np.array_equal(oracle_rounds(image, tables, rounds - 1, border, planes), expected)


def test_dilation_with_the_outside_set_grows_in_from_the_edge_until_the_image_is_full():
    result, rounds = nbrmapc.apply(np.zeros((7, 9), dtype=bool), "dilate", None, border=True)
    assert result.all() and rounds == 4


PLANES_CALLS = {
    "lookup": lambda image, **planes: nbrmapc.lookup(image, "erode", **planes),
    "apply": lambda image, **planes: nbrmapc.apply(image, "erode", **planes),
    "apply 3 rounds": lambda image, **planes: nbrmapc.apply(image, "erode", 3, **planes),
    "apply until stable": lambda image, **planes: nbrmapc.apply(image, "erode", None, **planes)[0],
}


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("call", PLANES_CALLS.values(), ids=PLANES_CALLS.keys())
def test_an_image_shaped_as_a_colour_picture_without_planes_warns_what_to_do(rng, call, channels):
    picture = rng.random((8, 9, channels)) < 0.7
    with pytest.warns(UserWarning) as caught:
        result = call(picture)
    assert len(caught) == 1
    text = str(caught[0].message)
    assert "colour picture" in text and "planes=True" in text and "one channel" in text, text
    # Planes come first, so planes=True alone would make every row an image: the channels go first.
    assert "numpy.moveaxis(image, -1, 0)" in text, text
    assert caught[0].filename == __file__  # it points at the caller's line
    np.testing.assert_array_equal(result, call(picture, planes=False))


@pytest.mark.parametrize(
    "shape, planes",
    [((8, 9, 3), False), ((8, 9, 4), True), ((8, 9, 2), None), ((8, 9, 5), None), ((8, 3), None),
     ((8, 4), None), ((2, 8, 9, 3), None), ((3,), None)],
    ids=str,
)
@pytest.mark.parametrize("call", PLANES_CALLS.values(), ids=PLANES_CALLS.keys())
def test_no_warning_once_planes_is_given_or_for_other_shapes(rng, call, shape, planes):
    image = rng.random(shape) < 0.7
    given = {} if planes is None else {"planes": planes}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        call(image, **given)
