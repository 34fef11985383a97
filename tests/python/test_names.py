"""Names wherever a table goes: lookup and apply take names and sequences, and say what they accept."""

import numpy as np
import pytest

import nbrmapc
from oracle import lookup_oracle

ALL_NAMES = list(nbrmapc.tables())


@pytest.mark.parametrize("name", [n for n in ALL_NAMES if len(nbrmapc.sequence(n)) == 1])
def test_lookup_takes_a_tables_name(rng, name):
    image = rng.random((16, 13)) < 0.5
    np.testing.assert_array_equal(nbrmapc.lookup(image, name), lookup_oracle(image, nbrmapc.table(name)))


def test_apply_runs_a_list_of_tables_and_names_in_turn_each_round(rng):
    image = rng.random((25, 22)) < 0.5
    dilate, erode = nbrmapc.table("dilate"), nbrmapc.table("erode")
    expected = image
    for _ in range(2):
        expected = lookup_oracle(lookup_oracle(lookup_oracle(expected, dilate), erode), erode)
    np.testing.assert_array_equal(nbrmapc.apply(image, [dilate, "erode", np.array(erode)], 2), expected)
    np.testing.assert_array_equal(nbrmapc.apply(image, ("dilate", ["erode", "erode"]), 2), expected)


def test_a_list_of_entries_is_one_table_not_a_sequence(rng):
    image = rng.random((9, 9)) < 0.5
    entries = [bool(v) for v in nbrmapc.table("majority")]
    expected = lookup_oracle(image, nbrmapc.table("majority"))
    np.testing.assert_array_equal(nbrmapc.apply(image, entries), expected)


def test_until_stable_counts_whole_rounds_and_a_cycle_of_a_sequence_is_in_rounds():
    bar = np.zeros((5, 9), dtype=bool)
    bar[1:4, 1:8] = True
    # dilate then erode closes nothing more after the first round on a solid bar
    _, rounds = nbrmapc.apply(bar, ["dilate", "erode"], None)
    assert rounds == 0
    blinker = np.zeros((5, 5), dtype=bool)
    blinker[2, 1:4] = True
    message = "^the image never becomes stable: from round 0 on it repeats every 2 rounds$"
    with pytest.raises(nbrmapc.CycleError, match=message) as caught:
        nbrmapc.apply(blinker, ["life", "life", "life"], None)
    assert (caught.value.first, caught.value.period) == (0, 2)


def test_an_image_stable_after_one_table_of_a_round_but_not_the_next_keeps_going():
    square = np.zeros((7, 7), dtype=bool)
    square[1:6, 1:6] = True
    # "fill" changes nothing, "erode" does: the round changes the image, so apply goes on.
    result, rounds = nbrmapc.apply(square, ["fill", "erode"], None)
    assert rounds == 3 and not result.any()


@pytest.mark.parametrize(
    "lut, error, message",
    [
        ("shrink", ValueError, "^no table is named 'shrink'; the named tables are life, majority, erode, "),
        (
            "thin",
            ValueError,
            r"^'thin' is a sequence of 2 tables, not one table; "
            r"sequence\('thin'\) gives them and apply runs them$",
        ),
        (
            None,
            TypeError,
            r"^lut must be a table \(an array of 16 or 512 entries\) or the name of one \(see tables\(\)\), "
            "not NoneType$",
        ),
        ({"erode": 1}, TypeError, "^lut must be a table .*, not dict$"),
        (
            lambda n: True,
            TypeError,
            "^lut must be a table .*, not function; make_lut builds a table from a function$",
        ),
    ],
    ids=["unknown name", "sequence name", "None", "dict", "function"],
)
def test_lookup_refuses_what_is_no_table_and_says_what_it_takes(lut, error, message):
    with pytest.raises(error, match=message):
        nbrmapc.lookup(np.zeros((3, 3), dtype=bool), lut)


@pytest.mark.parametrize(
    "lut, error, message",
    [
        ([], ValueError, "^lut is an empty sequence; give at least one table$"),
        (["erode", "shrink"], ValueError, "^no table is named 'shrink'"),
        (
            ["erode", np.zeros(512, dtype=np.uint8)],
            TypeError,
            "^apply feeds each result back in, so lut must be a bool table, not uint8",
        ),
        ({1, 2}, TypeError, "^lut must be a table .*, not set$"),
    ],
    ids=["empty", "unknown name inside", "numeric table inside", "set"],
)
def test_apply_refuses_what_is_no_table_or_sequence(lut, error, message):
    with pytest.raises(error, match=message):
        nbrmapc.apply(np.zeros((3, 3), dtype=bool), lut)


@pytest.mark.parametrize("iterations", [2, 3, 10])
def test_iterations_stop_early_only_after_a_whole_round_that_changes_nothing(iterations):
    square = np.zeros((7, 7), dtype=bool)
    square[1:6, 1:6] = True
    seen = []
    # Each round's first table ("fill") changes nothing; its second ("erode") does, for three rounds.
    result = nbrmapc.apply(square, ["fill", "erode"], iterations, progress=seen.append)
    expected = square
    for _ in range(min(iterations, 3)):
        expected = lookup_oracle(expected, nbrmapc.table("erode"))
    np.testing.assert_array_equal(result, expected)
    assert seen == list(range(1, min(iterations, 4) + 1))


LAYOUTS = {
    "C": lambda b: np.ascontiguousarray(b),
    "Fortran": lambda b: np.asfortranarray(b),
    "strided": lambda b: b[::2, ::-1],
    "uint8": lambda b: b.astype(np.uint8),
    "3-d C": lambda b: np.ascontiguousarray(b.reshape(b.shape[0], -1, 2)),
    "3-d Fortran": lambda b: np.asfortranarray(b.reshape(b.shape[0], -1, 2)),
}


OPTIONS = {"plain": {}, "border": {"border": True}, "planes": {"planes": True}}


@pytest.mark.parametrize("options", OPTIONS.values(), ids=OPTIONS.keys())
@pytest.mark.parametrize("layout", LAYOUTS)
def test_an_image_the_tables_leave_alone_is_stable_after_zero_rounds_in_every_layout(rng, layout, options):
    image = LAYOUTS[layout](rng.random((12, 16)) < 0.5)
    copy_centre = (np.arange(512) & 16) != 0
    result, rounds = nbrmapc.apply(image, [copy_centre, copy_centre], None, **options)
    assert rounds == 0
    np.testing.assert_array_equal(result, np.asarray(image) != 0)
