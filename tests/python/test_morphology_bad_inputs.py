"""The checks of the morphology functions' arguments: each refusal names the argument before anything runs."""

import numpy as np
import pytest

import nbrmapc
from nbrmapc import _host

FUNCTIONS = [nbrmapc.erosion, nbrmapc.dilation, nbrmapc.opening, nbrmapc.closing]
IMAGE = np.ones((6, 7), dtype=bool)

TRUTH = "footprint must hold only truth values"
BAD = {
    "footprint_3d": ({"footprint": np.ones((3, 3, 1))}, ValueError, "footprint must be 2-d"),
    "footprint_1d": ({"footprint": np.ones(3)}, ValueError, "footprint must be 2-d"),
    "footprint_scalar": ({"footprint": 1}, ValueError, "footprint must be 2-d"),
    "footprint_no_rows": ({"footprint": np.ones((0, 3))}, ValueError, "must have at least one row"),
    "footprint_no_columns": ({"footprint": np.ones((3, 0))}, ValueError, "at least one row and one column"),
    "footprint_half": ({"footprint": [[1, 0.5], [1, 1]]}, ValueError, TRUTH),
    "footprint_nan": ({"footprint": [[1, np.nan], [1, 1]]}, ValueError, TRUTH),
    "footprint_two": ({"footprint": [[1, 2]]}, ValueError, TRUTH),
    "footprint_minus_one": ({"footprint": [[-1, 1]]}, ValueError, TRUTH),
    "footprint_ragged": ({"footprint": [[1, 0], [1]]}, ValueError, "footprint must be a 2-d array"),
    "footprint_text": ({"footprint": "disk"}, TypeError, "footprint must be an array of truth values"),
    "footprint_objects": ({"footprint": np.array([[None]])}, TypeError, "footprint must be an array"),
    "footprint_complex": ({"footprint": np.ones((2, 2), complex)}, TypeError, "footprint must be an array"),
    "iterations_zero": ({"iterations": 0}, ValueError, "iterations must be at least 1"),
    "iterations_negative": ({"iterations": -3}, ValueError, "iterations must be at least 1"),
    "iterations_float": ({"iterations": 2.0}, TypeError, "iterations must be an int"),
    "iterations_bool": ({"iterations": True}, TypeError, "iterations must be an int"),
    "iterations_none": ({"iterations": None}, TypeError, "iterations must be an int"),
    "iterations_text": ({"iterations": "2"}, TypeError, "iterations must be an int"),
    "border_text": ({"border": "yes"}, TypeError, "border must be True or False"),
    "border_two": ({"border": 2}, TypeError, "border must be True or False"),
    "border_none": ({"border": None}, TypeError, "border must be True or False"),
    "planes_text": ({"planes": "no"}, TypeError, "planes must be True or False"),
    "image_text": ({"image": np.array([["a"]])}, TypeError, "image has dtype"),
}


@pytest.fixture
def nothing_runs(monkeypatch):
    def refuse(*args, **kwargs):
        raise AssertionError("the engine ran before the arguments were checked")

    monkeypatch.setattr(_host, "footprint_steps", refuse)


@pytest.mark.parametrize("function", FUNCTIONS, ids=lambda function: function.__name__)
@pytest.mark.parametrize("case", list(BAD))
def test_bad_arguments_are_refused_by_name(function, case, nothing_runs):
    given, error, message = BAD[case]
    arguments = {"image": IMAGE, **given}
    image = arguments.pop("image")
    with pytest.raises(error, match=message):
        function(image, **arguments)


@pytest.mark.parametrize(
    "footprint",
    [
        np.array([[0, 1, 0], [1, 1, 1]], dtype=np.uint8),
        np.array([[0.0, 1.0, -0.0], [1.0, 1.0, 1.0]]),
        np.array([[0, 1, 0], [1, 1, 1]], dtype=np.int64),
        [[False, True, False], [True, True, True]],
    ],
    ids=["uint8", "float", "int64", "list_of_bools"],
)
@pytest.mark.parametrize("function", FUNCTIONS, ids=lambda function: function.__name__)
def test_numbers_that_are_all_zero_or_one_are_truth_values(function, footprint, rng):
    image = rng.random((30, 40)) < 0.6
    want = function(image, np.array([[0, 1, 0], [1, 1, 1]], dtype=bool), iterations=2)
    assert np.array_equal(function(image, footprint, iterations=2), want)


def test_numpy_integers_count_as_iterations(rng):
    image = rng.random((30, 40)) < 0.6
    want = nbrmapc.erosion(image, iterations=2)
    assert np.array_equal(nbrmapc.erosion(image, iterations=np.int64(2)), want)
