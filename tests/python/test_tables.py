"""The named tables against direct computations of their rules."""

import numpy as np
import pytest
from scipy import ndimage

import nbrmapc
from oracle import neighbour_count

SQUARE = np.ones((3, 3), dtype=bool)
CROSS = ndimage.generate_binary_structure(2, 1)


def game_of_life(board):
    count = neighbour_count(board)
    return (count == 3) | (board & (count == 2))


REFERENCES = {
    "life": game_of_life,
    "majority": lambda b: ndimage.correlate(b.astype(int), SQUARE.astype(int), mode="constant") >= 5,
    "erode": lambda b: ndimage.binary_erosion(b, SQUARE, border_value=0),
    "dilate": lambda b: ndimage.binary_dilation(b, SQUARE),
    "perimeter": lambda b: b & ~ndimage.binary_erosion(b, CROSS, border_value=0),
    "clean": lambda b: b & (neighbour_count(b) > 0),
    "fill": lambda b: b | (neighbour_count(b) == 8),
    "endpoints": lambda b: b & (neighbour_count(b) == 1),
}


def test_every_named_table_has_a_reference_here_and_a_description():
    listed = nbrmapc.tables()
    assert set(listed) == set(REFERENCES)
    assert all(description and "\n" not in description for description in listed.values())


@pytest.mark.parametrize("density", [0.2, 0.5, 0.85])
@pytest.mark.parametrize("name", REFERENCES)
def test_a_named_table_computes_its_rule(rng, name, density):
    board = rng.random((40, 37)) < density
    result = nbrmapc.lookup(board, nbrmapc.table(name))
    assert result.dtype == np.bool_
    np.testing.assert_array_equal(result, REFERENCES[name](board))


def test_life_runs_generations_of_the_game_of_life(rng):
    board = rng.random((64, 48)) < 0.35
    expected = board
    for _ in range(12):
        board = nbrmapc.lookup(board, nbrmapc.table("life"))
        expected = game_of_life(expected)
        np.testing.assert_array_equal(board, expected)


def test_the_shared_tables_cannot_be_changed_by_a_caller():
    with pytest.raises(ValueError, match="read-only"):
        nbrmapc.table("erode")[0] = True


def test_an_unknown_name_is_a_value_error_listing_the_names():
    with pytest.raises(
        ValueError, match="^no table is named 'shrink'; the named tables are life, majority, erode"
    ):
        nbrmapc.table("shrink")
