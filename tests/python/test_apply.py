"""apply: a number of passes, passes until stable, progress, and its errors."""

import numpy as np
import pytest

import nbrmapc
from oracle import lookup_oracle


def oracle_passes(image, table, count):
    for _ in range(count):
        image = lookup_oracle(image, table)
    return image


@pytest.mark.parametrize("iterations", [0, 1, 2, 5])
@pytest.mark.parametrize("name", ["erode", "dilate", "life", "majority"])
def test_iterations_feed_each_result_back_in(rng, name, iterations):
    image = rng.random((30, 33)) < 0.5
    result = nbrmapc.apply(image, name, iterations)
    np.testing.assert_array_equal(result, oracle_passes(image, nbrmapc.table(name), iterations))
    assert not np.shares_memory(result, image)


def test_a_table_array_and_a_non_bool_image_are_accepted(rng):
    image = (rng.random((12, 10)) < 0.5).astype(np.uint8) * 200
    table = np.asarray(nbrmapc.table("dilate"), order="C")
    np.testing.assert_array_equal(nbrmapc.apply(image, table, 2), oracle_passes(image != 0, table, 2))


@pytest.mark.parametrize("iterations", [0, 1, 3, None])
@pytest.mark.parametrize("image", [True, 1.0, np.array(2, dtype=np.uint8), np.array(0.0)], ids=repr)
def test_a_0d_image_gives_a_0d_array(image, iterations):
    outcome = nbrmapc.apply(image, "dilate", iterations)
    result = outcome[0] if iterations is None else outcome
    assert isinstance(result, np.ndarray)
    assert result.shape == () and result.dtype == np.bool_
    assert bool(result) == bool(image)  # a lone pixel keeps its value under dilation


def square(side, margin):
    image = np.zeros((side + 2 * margin,) * 2, dtype=bool)
    image[margin:-margin, margin:-margin] = True
    return image


@pytest.mark.parametrize(
    "image, name, passes",
    [
        (square(5, 1), "erode", 3),  # 5x5, 3x3, 1x1, empty
        (square(1, 3), "dilate", 3),  # grows until it fills the 7x7 image
        (np.zeros((4, 4), dtype=bool), "erode", 0),
    ],
    ids=["erode a square away", "dilate a pixel to the border", "already stable"],
)
def test_until_stable_returns_the_fixed_point_and_the_passes_that_changed_it(image, name, passes):
    table = nbrmapc.table(name)
    result, taken = nbrmapc.apply(image, name, iterations=None)
    assert taken == passes
    expected = oracle_passes(image, table, passes)
    np.testing.assert_array_equal(result, expected)
    np.testing.assert_array_equal(lookup_oracle(expected, table), expected)
    assert not np.shares_memory(result, image)


def test_until_stable_reaches_the_oracles_fixed_point_on_a_random_board(rng):
    image = rng.random((50, 60)) < 0.6
    result, taken = nbrmapc.apply(image, "clean", iterations=None)
    expected = oracle_passes(image, nbrmapc.table("clean"), taken)
    np.testing.assert_array_equal(result, expected)
    assert taken >= 1


def test_progress_is_told_every_pass():
    seen = []
    nbrmapc.apply(square(5, 1), "erode", 4, progress=seen.append)
    assert seen == [1, 2, 3, 4]
    seen.clear()
    nbrmapc.apply(square(5, 1), "erode", None, progress=seen.append)
    assert seen == [1, 2, 3, 4]  # three that changed the image, one that found it stable


@pytest.mark.parametrize(
    "image, name, changing",
    [(square(5, 1), "erode", 3), (square(1, 3), "dilate", 3), (np.zeros((4, 4), dtype=bool), "erode", 0)],
    ids=["erode a square away", "dilate a pixel to the border", "already stable"],
)
def test_a_count_of_passes_stops_at_the_first_pass_that_changes_nothing(image, name, changing):
    seen = []
    result = nbrmapc.apply(image, name, 10**30, progress=seen.append)
    assert seen == list(range(1, changing + 2))  # the passes that changed it, and one that did not
    np.testing.assert_array_equal(result, oracle_passes(image, nbrmapc.table(name), changing))


def test_an_image_that_cycles_is_reported_instead_of_looping_forever():
    blinker = np.zeros((5, 5), dtype=bool)
    blinker[2, 1:4] = True
    with pytest.raises(
        RuntimeError, match="^the image never becomes stable: from pass 0 on it repeats every 2 passes$"
    ):
        nbrmapc.apply(blinker, "life", iterations=None)


@pytest.mark.parametrize(
    "lut, iterations, error, message",
    [
        (
            np.arange(512, dtype=np.uint16),
            1,
            TypeError,
            "^apply feeds each result back in, so lut must be a bool table, not uint16",
        ),
        ("erode", -1, ValueError, "^iterations must not be negative, got -1$"),
        ("erode", 1.5, TypeError, "^iterations must be an int or None, not float$"),
        ("erode", "2", TypeError, "^iterations must be an int or None, not str$"),
        ("thin", 1, ValueError, "^no table is named 'thin'"),
    ],
    ids=["numeric table", "negative", "float", "string", "unknown name"],
)
def test_bad_arguments_are_refused(lut, iterations, error, message):
    with pytest.raises(error, match=message):
        nbrmapc.apply(np.zeros((3, 3), dtype=bool), lut, iterations)
