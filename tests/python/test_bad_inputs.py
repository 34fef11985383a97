"""Odd and bad inputs at the Python boundary: each row an input and the error or the result it gives."""

import numpy as np
import pytest

import nbrmapc
from oracle import lookup_oracle

BITS = np.array([[1, 0, 1, 1], [0, 1, 1, 0], [1, 1, 0, 0]], dtype=bool)
TABLE = np.arange(512, dtype=np.uint16)  # no symmetry: any misplaced neighbour shows


def memmap_of(tmp_path, array):
    path = tmp_path / "array.dat"
    mapped = np.memmap(path, dtype=array.dtype, mode="w+", shape=array.shape, order="F")
    mapped[...] = array
    return mapped


def read_only(array):
    array = np.array(array)
    array.flags.writeable = False
    return array


def bytes_as_bool(count):
    """A bool view of bytes 0 to 255 in turn: every non-zero byte is a set pixel."""
    return np.frombuffer(bytes(k % 256 for k in range(count)), dtype=bool)


# Images: a builder from tmp_path to the image, and the error type, or None for a result
# that must equal the oracle's on the image's non-zero bytes.
IMAGES = {
    "None": (lambda tmp: None, TypeError),
    "nested list": (lambda tmp: BITS.astype(int).tolist(), None),
    "Python int": (lambda tmp: 7, None),
    "Python float": (lambda tmp: 0.0, None),
    "0-d float": (lambda tmp: np.array(2.5), None),
    "object array": (lambda tmp: BITS.astype(object), TypeError),
    "str array": (lambda tmp: np.array([["1", "0"]]), TypeError),
    "bytes array": (lambda tmp: np.array([[b"1", b"0"]]), TypeError),
    "complex array": (lambda tmp: BITS * (1 + 1j), None),
    "float16 array": (lambda tmp: BITS.astype(np.float16), None),
    "structured array": (lambda tmp: np.zeros((3, 4), dtype=[("a", "u1"), ("b", "f4")]), TypeError),
    "datetime array": (lambda tmp: np.zeros((3, 4), dtype="datetime64[s]"), TypeError),
    "read-only": (lambda tmp: read_only(BITS), None),
    "memmap": (lambda tmp: memmap_of(tmp, BITS), None),
    "negative strides": (lambda tmp: np.ascontiguousarray(BITS[::-1, ::-1])[::-1, ::-1], None),
    "strided view": (lambda tmp: np.repeat(BITS, 2, axis=1)[:, ::2], None),
    "big-endian integers": (lambda tmp: BITS.astype(">i4"), None),
    "32 dimensions": (lambda tmp: np.ones((1,) * 29 + (2, 3, 2), dtype=bool), None),
    "zero-size huge shape": (lambda tmp: np.empty((2**62, 0), dtype=bool), ValueError),  # 2 bytes a pixel
    "bool view of bytes 0 to 255": (lambda tmp: bytes_as_bool(256).reshape(16, 16), None),
    "3-d bool view of bytes": (lambda tmp: bytes_as_bool(300).reshape(5, 6, 10), None),
}


def set_pixels(image):
    """The set pixels as the module reads them: every non-zero byte, whatever the dtype says."""
    image = np.asarray(image)
    if image.dtype == np.bool_:
        return image.view(np.uint8) != 0
    return image != 0


def result_or_error(call, error):
    """The call's result, or None once it has raised `error` (None: it must not raise)."""
    if error is None:
        return call()
    with pytest.raises(error):
        call()
    return None


@pytest.mark.parametrize("make, error", IMAGES.values(), ids=IMAGES.keys())
def test_an_image_gives_its_error_or_the_oracles_result(tmp_path, make, error):
    image = make(tmp_path)
    result = result_or_error(lambda: nbrmapc.lookup(image, TABLE), error)
    if result is None:
        return
    assert isinstance(result, np.ndarray)
    np.testing.assert_array_equal(result, lookup_oracle(set_pixels(image), TABLE))


def logical_bytes(count):
    """A bool table whose set entries hold bytes other than 1."""
    return np.frombuffer(bytes((k * 37) % 256 for k in range(count)), dtype=bool)


# Tables: a builder, and the error type, or None for a result equal to the oracle's.
TABLES = {
    "None": (lambda tmp: None, TypeError),
    "list of 16 ints": (lambda tmp: list(range(16)), None),
    "list of 16 bools": (lambda tmp: [k % 3 == 0 for k in range(16)], None),
    "Python int": (lambda tmp: 1, nbrmapc.ModuleError),
    "0-d array": (lambda tmp: np.array(1.0), nbrmapc.ModuleError),
    "empty": (lambda tmp: np.zeros(0), nbrmapc.ModuleError),
    "object array": (lambda tmp: np.arange(16).astype(object), TypeError),
    "str array": (lambda tmp: np.array(["1"] * 16), TypeError),
    "complex array": (lambda tmp: np.zeros(16, dtype=complex), TypeError),
    "float16 array": (lambda tmp: np.zeros(16, dtype=np.float16), TypeError),
    "structured array": (lambda tmp: np.zeros(16, dtype=[("a", "u1")]), TypeError),
    "datetime array": (lambda tmp: np.zeros(16, dtype="datetime64[s]"), TypeError),
    "read-only": (lambda tmp: read_only(TABLE), None),
    "memmap": (lambda tmp: memmap_of(tmp, TABLE), None),
    "negative strides": (lambda tmp: TABLE[::-1].copy()[::-1], None),
    "strided view": (lambda tmp: np.repeat(TABLE, 2)[::2], None),
    "big-endian": (lambda tmp: TABLE.astype(">f8"), None),
    "4-by-4": (lambda tmp: np.arange(16, dtype=np.int8).reshape(4, 4), None),
    "2-by-8 in Fortran order": (lambda tmp: np.asfortranarray(np.arange(16.0).reshape(2, 8)), None),
    "8-by-8-by-8": (lambda tmp: np.arange(512, dtype=np.int32).reshape(8, 8, 8), None),
    "3-by-3 (9 entries)": (lambda tmp: np.ones((3, 3), dtype=bool), nbrmapc.ModuleError),
    "bool of bytes 0 to 255, 16": (lambda tmp: logical_bytes(16), None),
    "bool of bytes 0 to 255, 512": (lambda tmp: logical_bytes(512), None),
}


@pytest.mark.parametrize("make, error", TABLES.values(), ids=TABLES.keys())
def test_a_table_gives_its_error_or_the_oracles_result(tmp_path, make, error):
    lut = make(tmp_path)
    result = result_or_error(lambda: nbrmapc.lookup(BITS, lut), error)
    if result is None:
        return
    table = np.asarray(lut).reshape(-1)  # the entries in C order
    if table.dtype == np.bool_:
        assert set(np.unique(result.view(np.uint8))) <= {0, 1}  # a logical result holds 0 and 1 only
        table = table.view(np.uint8) != 0
    np.testing.assert_array_equal(result, lookup_oracle(BITS, table))


# The raw call: inputs exactly as given, and the error type or None for a result.
CALLS = {
    "no inputs": ((), nbrmapc.ModuleError),
    "a list image": (([[True, False]], TABLE), None),
    "None as the image": ((None, TABLE), TypeError),
    "None as the table": ((BITS, None), TypeError),
    "float image": ((BITS.astype(float), TABLE), TypeError),
    "float image, three inputs": ((BITS.astype(float), TABLE, TABLE), nbrmapc.ModuleError),
    "float16 table": ((BITS, TABLE.astype(np.float16)), TypeError),
    "table of 17": ((BITS, np.zeros(17)), nbrmapc.ModuleError),
    "bool view of bytes": ((bytes_as_bool(64).reshape(8, 8), TABLE), None),
}


@pytest.mark.parametrize("inputs, error", CALLS.values(), ids=CALLS.keys())
def test_a_raw_call_gives_its_error_or_the_oracles_result(inputs, error):
    result = result_or_error(lambda: nbrmapc.call(*inputs), error)
    if result is None:
        return
    image, table = inputs
    expected = lookup_oracle(set_pixels(image), table)
    np.testing.assert_array_equal(result, expected.reshape(result.shape, order="F"))


# border= and planes= are switches. Each row: a function of the switch's value, on an image
# that is set to its edge and whose planes touch, so either switch wrongly read shows.
STACK = np.ones((2, 3, 4), dtype=bool)
SWITCHES = {
    "lookup border": lambda value: nbrmapc.lookup(STACK, "erode", border=value),
    "lookup planes": lambda value: nbrmapc.lookup(STACK, "erode", planes=value),
    "apply border": lambda value: nbrmapc.apply(STACK, "erode", 1, border=value),
    "apply planes": lambda value: nbrmapc.apply(STACK, "erode", 1, planes=value),
}
try:
    import dask.array as da

    import nbrmapc.dask

    SWITCHES["dask lookup border"] = lambda value: nbrmapc.dask.lookup(
        da.from_array(STACK[0], chunks=2), "erode", border=value
    ).compute()
    SWITCHES["dask apply border"] = lambda value: nbrmapc.dask.apply(
        da.from_array(STACK[0], chunks=2), "erode", 2, border=value
    ).compute()
except ImportError:
    pass
WRONG_MEANINGS = ["False", "no", "", float("nan"), 0.0, 1.0, 2, -1, None, [True], np.array([True])]
# planes=None is planes left out (see test_frame's colour-picture warning); border has no such value.
WRONG_SWITCHES = [
    pytest.param(row, value, id=f"{row}-{value!r}")
    for row in SWITCHES
    for value in WRONG_MEANINGS
    if not (value is None and row.endswith("planes"))
]


@pytest.mark.parametrize("row, value", WRONG_SWITCHES)
def test_a_switch_that_is_not_true_or_false_is_a_type_error_naming_it(row, value):
    argument = row.split()[-1]
    with pytest.raises(TypeError, match=f"^{argument} must be True or False"):
        SWITCHES[row](value)


@pytest.mark.parametrize(
    "value, meaning",
    [(True, True), (False, False), (np.True_, True), (np.False_, False), (1, True), (0, False),
     (np.uint8(1), True), (np.int64(0), False)],
    ids=repr,
)
@pytest.mark.parametrize("row", SWITCHES, ids=str)
def test_a_switch_takes_bools_numpy_bools_0_and_1(row, value, meaning):
    np.testing.assert_array_equal(SWITCHES[row](value), SWITCHES[row](meaning))


@pytest.mark.parametrize("row", SWITCHES, ids=str)
def test_on_this_image_each_switch_changes_the_result(row):
    """Otherwise the test above could not see a switch read the wrong way round."""
    assert not np.array_equal(SWITCHES[row](True), SWITCHES[row](False))
