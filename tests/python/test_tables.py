"""The named tables against direct computations of their rules."""

import numpy as np
import pytest
from scipy import ndimage

import nbrmapc
import samples
from oracle import neighbour_count, neighbour_runs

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
    "branchpoints": lambda b: b & (neighbour_runs(b) >= 3),
    "prune": lambda b: b & ~((neighbour_runs(b) == 1) & (neighbour_count(b) <= 3)),
}
SEQUENCES = {"thin", "skeleton"}


def test_every_named_table_has_a_reference_here_and_a_description():
    listed = nbrmapc.tables()
    assert set(listed) == set(REFERENCES) | SEQUENCES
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


@pytest.mark.parametrize("name", samples.NAMES)
@pytest.mark.parametrize("which", ["branchpoints", "endpoints", "prune"])
def test_the_skeleton_analysis_tables_on_skeletons_of_the_sample_pictures(name, which):
    skeleton, _ = nbrmapc.apply(samples.picture(name), "thin", iterations=None)
    np.testing.assert_array_equal(nbrmapc.lookup(skeleton, which), REFERENCES[which](skeleton))


@pytest.mark.parametrize("name", samples.NAMES)
def test_on_a_skeleton_every_branch_point_has_three_neighbours_and_every_end_point_is_pruned(name):
    skeleton, _ = nbrmapc.apply(samples.picture(name), "thin", iterations=None)
    branches = nbrmapc.lookup(skeleton, "branchpoints")
    assert (neighbour_count(skeleton)[branches] >= 3).all()
    ends = nbrmapc.lookup(skeleton, "endpoints")
    assert not (nbrmapc.lookup(skeleton, "prune") & ends).any()


def line_with_branch(branch):
    """A horizontal line 30 pixels long with a vertical branch of `branch` pixels going up from it."""
    image = np.zeros((20, 40), dtype=bool)
    image[15, 5:35] = True
    image[15 - branch : 15, 20] = True
    return image


@pytest.mark.parametrize(
    "branch, passes", [(1, 1), (3, 3), (3, 5), (5, 4), (8, 6)], ids=lambda v: str(v)
)
def test_k_prune_passes_remove_side_branches_of_up_to_k_pixels_and_shorten_line_ends_by_k(branch, passes):
    pruned = nbrmapc.apply(line_with_branch(branch), "prune", passes)
    expected = np.zeros((20, 40), dtype=bool)
    expected[15, 5 + passes : 35 - passes] = True
    left = max(branch - passes, 0)
    expected[15 - left : 15, 20] = True
    np.testing.assert_array_equal(pruned, expected)


def test_a_closed_loop_has_no_end_to_prune():
    loop = np.zeros((8, 8), dtype=bool)
    loop[1, 1:7] = loop[6, 1:7] = loop[1:7, 1] = loop[1:7, 6] = True
    pruned, passes = nbrmapc.apply(loop, "prune", iterations=None)
    np.testing.assert_array_equal(pruned, loop)
    assert passes == 0


@pytest.mark.parametrize("name, count", [("thin", 2), ("skeleton", 2), ("erode", 1)])
def test_a_sequence_is_its_tables_and_a_table_is_a_sequence_of_one(name, count):
    tables = nbrmapc.sequence(name)
    assert len(tables) == count
    assert all(t.dtype == np.bool_ and t.shape == (512,) and not t.flags.writeable for t in tables)


def test_a_sequence_name_is_not_one_table():
    message = r"^'thin' is a sequence of 2 tables, not one table; sequence\('thin'\)"
    with pytest.raises(ValueError, match=message):
        nbrmapc.table("thin")


def test_an_unknown_name_is_a_value_error_listing_the_names():
    with pytest.raises(
        ValueError, match="^no table is named 'shrink'; the named tables are life, majority, erode"
    ):
        nbrmapc.table("shrink")
