"""The direct call under lookup: which arrays go straight to the plug-in, their results, and thread limits."""

import numpy as np
import pytest

from nbrmapc import _host
from nbrmapc.core.lookup import _TRANSPOSED_16, _TRANSPOSED_512
from nbrmapc.core.plugin import plugin
from oracle import lookup_oracle


def direct(image, table, transposed_16=_TRANSPOSED_16, transposed_512=_TRANSPOSED_512):
    return _host.lookup(plugin(), image, table, transposed_16, transposed_512)


def pixels(rng, shape=(13, 11)):
    return rng.random(shape) < 0.5


def read_only(a):
    a.flags.writeable = False
    return a


# (image from pixels, table dtype, table length): arrays the plug-in can read as they are.
TAKEN_DIRECTLY = {
    "Fortran 2-d, logical 3-by-3": (np.asfortranarray, "bool", 512),
    "C 2-d, logical 2-by-2": (np.ascontiguousarray, "bool", 16),
    "C 2-d, uint16 3-by-3": (np.ascontiguousarray, "uint16", 512),
    "C 2-d, float32 2-by-2": (np.ascontiguousarray, "float32", 16),
    "C 2-d, int64 3-by-3": (np.ascontiguousarray, "int64", 512),
    "C 2-d, int8 3-by-3": (np.ascontiguousarray, "int8", 512),
    "Fortran 3-d, float64 3-by-3": (lambda p: np.asfortranarray(p.reshape(13, 11, 1)), "float64", 512),
    "one row, uint8 2-by-2": (lambda p: np.ascontiguousarray(p[:1]), "uint8", 16),
    "read-only C 2-d": (lambda p: read_only(np.ascontiguousarray(p)), "int32", 512),
}


def random_table(rng, dtype, length):
    dtype = np.dtype(dtype)
    if dtype == np.bool_:
        return rng.random(length) < 0.5
    return rng.integers(0, 256, length * dtype.itemsize, dtype=np.uint8).view(dtype)


@pytest.mark.parametrize("make, dtype, length", TAKEN_DIRECTLY.values(), ids=TAKEN_DIRECTLY.keys())
def test_arrays_that_need_no_conversion_give_the_oracles_result(rng, make, dtype, length):
    image = make(pixels(rng))
    table = random_table(rng, dtype, length)
    result = direct(image, table)
    assert result is not None
    expected = lookup_oracle(image, table)
    assert result.shape == image.shape and result.dtype == table.dtype
    bits = f"u{table.dtype.itemsize}"
    np.testing.assert_array_equal(result.view(bits), expected.view(bits))


# (image, table) pairs that need the general path's conversions or messages.
LEFT_TO_THE_GENERAL_PATH = {
    "uint8 image": (lambda p: p.astype(np.uint8), lambda t: t),
    "1-d image": (lambda p: p.ravel(), lambda t: t),
    "0-d image": (lambda p: np.array(True), lambda t: t),
    "C 3-d image": (lambda p: np.ascontiguousarray(p.reshape(13, 1, 11)), lambda t: t),
    "strided image": (lambda p: p[::2, ::3], lambda t: t),
    "nested-list image": (lambda p: p.tolist(), lambda t: t),
    "shaped table": (np.asfortranarray, lambda t: t.reshape(8, 64)),
    "strided table": (np.asfortranarray, lambda t: np.repeat(t, 2)[::2]),
    "byte-swapped table": (np.asfortranarray, lambda t: t.astype(">u2")),
    "float16 table": (np.asfortranarray, lambda t: t.astype(np.float16)),
    "list table": (np.asfortranarray, lambda t: t.tolist()),
    "C image, table of 17": (np.ascontiguousarray, lambda t: t[:17]),
}


@pytest.mark.parametrize(
    "make_image, make_table", LEFT_TO_THE_GENERAL_PATH.values(), ids=LEFT_TO_THE_GENERAL_PATH.keys()
)
def test_arrays_that_need_converting_are_left_to_the_general_path(rng, make_image, make_table):
    table = make_table(rng.integers(0, 1000, 512).astype(np.uint16))
    assert direct(make_image(pixels(rng)), table) is None


BAD_INDEXES = {
    "too short": np.arange(511, dtype=np.intp),
    "out of range": np.full(512, 512, dtype=np.intp),
    "negative": np.full(512, -1, dtype=np.intp),
    "not intp": np.arange(512, dtype=np.int32),
    "not an array": list(range(512)),
}


@pytest.mark.parametrize("index", BAD_INDEXES.values(), ids=BAD_INDEXES.keys())
def test_a_transposed_index_that_does_not_fit_the_table_is_never_used(rng, index):
    table = random_table(rng, "uint16", 512)
    assert direct(np.ascontiguousarray(pixels(rng)), table, _TRANSPOSED_16, index) is None
    # A Fortran image needs no index, so a bad one does not matter there.
    image = np.asfortranarray(pixels(rng))
    np.testing.assert_array_equal(direct(image, table, _TRANSPOSED_16, index), lookup_oracle(image, table))


def test_thread_limits_nest_and_are_lifted_on_exit():
    default = _host.ThreadLimit.active()
    with _host.ThreadLimit(2) as outer:
        assert outer.threads == 2
        assert _host.ThreadLimit.active() == 2
        with _host.ThreadLimit(1):
            assert _host.ThreadLimit.active() == 1
        assert _host.ThreadLimit.active() == 2
    assert _host.ThreadLimit.active() == default


def test_a_thread_limit_of_zero_is_refused():
    with pytest.raises(ValueError, match="^a thread limit must be at least 1$"):
        _host.ThreadLimit(0)
