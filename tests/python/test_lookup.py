"""lookup against the scipy oracle: dtypes, sizes, layouts, shapes, and its errors."""

import numpy as np
import pytest

import nbrmapc
from oracle import lookup_oracle

HOST_DTYPES = [
    "bool",
    "float64",
    "float32",
    "int8",
    "uint8",
    "int16",
    "uint16",
    "int32",
    "uint32",
    "int64",
    "uint64",
]
LENGTH = {2: 16, 3: 512}


def random_table(rng, dtype, size):
    """Random entries; numeric ones are random bit patterns (NaN payloads included) to check exact copies."""
    dtype = np.dtype(dtype)
    if dtype == np.bool_:
        return rng.random(LENGTH[size]) < 0.5
    return rng.integers(0, 256, LENGTH[size] * dtype.itemsize, dtype=np.uint8).view(dtype)


def assert_same_bits(result, expected):
    assert result.dtype == expected.dtype
    assert result.shape == expected.shape
    bits = f"u{result.dtype.itemsize}"  # same-size views work for every layout
    np.testing.assert_array_equal(result.view(bits), expected.view(bits))


@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize("dtype", HOST_DTYPES)
def test_entries_are_copied_bit_for_bit_for_every_dtype(rng, dtype, size):
    image = rng.random((23, 17)) < 0.5
    table = random_table(rng, dtype, size)
    assert_same_bits(nbrmapc.lookup(image, table), lookup_oracle(image, table))


def c_order(a):
    return np.ascontiguousarray(a)


def f_order(a):
    return np.asfortranarray(a)


LAYOUTS = {
    "C": c_order,
    "Fortran": f_order,
    "strided view": lambda a: np.repeat(np.repeat(a, 2, axis=0), 3, axis=1)[::2, ::3],
    "transposed view": lambda a: c_order(a.T).T,
    "reversed rows": lambda a: c_order(a[::-1])[::-1],
}


@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize("image_dtype", ["bool", "uint8", "float64"])
@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_layout_gives_the_oracle(rng, layout, image_dtype, size):
    pixels = rng.random((19, 26)) < 0.4
    image = LAYOUTS[layout](pixels.astype(image_dtype))
    np.testing.assert_array_equal(image, pixels)  # the layout did not change the picture
    table = random_table(rng, "uint16", size)  # no symmetry that would hide a transposition
    result = nbrmapc.lookup(image, table)
    assert_same_bits(result, lookup_oracle(pixels, table))


SHAPES = {
    "one pixel (0-d)": (),
    "one pixel": (1, 1),
    "vector (one column)": (9,),
    "one row": (1, 12),
    "one column": (12, 1),
    "3-d": (6, 5, 4),
    "4-d": (5, 3, 2, 4),
}


@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("shape", SHAPES.values(), ids=SHAPES.keys())
def test_every_shape_gives_the_oracle(rng, shape, order, size):
    image = np.array(rng.random(shape) < 0.5, order=order)
    table = random_table(rng, "int32", size)
    assert_same_bits(nbrmapc.lookup(image, table), lookup_oracle(image, table))


@pytest.mark.parametrize("size", [2, 3])
@pytest.mark.parametrize(
    "image",
    [
        5,
        0,
        2.5,
        True,
        np.array(1.0),
        np.array(0, dtype=np.uint16),
        np.array(-3, dtype=np.int8),
        np.float32(7),
    ],
    ids=repr,
)
def test_a_0d_image_of_any_dtype_is_one_pixel(rng, image, size):
    table = random_table(rng, "int16", size)
    result = nbrmapc.lookup(image, table)
    assert isinstance(result, np.ndarray)
    assert_same_bits(result, lookup_oracle(np.asarray(image) != 0, table))


@pytest.mark.parametrize("shape", [(0,), (0, 4), (4, 0), (3, 0, 2)])
def test_an_empty_image_gives_an_empty_result_of_the_tables_dtype(shape):
    result = nbrmapc.lookup(np.zeros(shape, dtype=bool), np.arange(16, dtype=np.int16))
    assert result.shape == shape
    assert result.dtype == np.int16


@pytest.mark.parametrize(
    "shape, dtype, fits",
    [
        ((2**62, 0), "float64", False),
        ((2**62, 0), "bool", True),
        ((0, 2**62), "uint16", False),
        ((2**31, 2**31, 0), "int16", False),
        ((2**61, 0, 3), "bool", True),
        ((0, 2**60, 7), "bool", True),
    ],
)
def test_a_zero_size_image_of_a_huge_shape_gives_a_result_or_a_clear_value_error(shape, dtype, fits):
    image = np.empty(shape, dtype=bool, order="F")
    table = np.zeros(16, dtype=dtype)
    if fits:
        result = nbrmapc.lookup(image, table)
        assert (result.shape, result.dtype, result.size) == (shape, table.dtype, 0)
    else:
        too_large = rf"^the result, of shape .* and dtype {dtype}, is too large for NumPy"
        with pytest.raises(ValueError, match=too_large):
            nbrmapc.lookup(image, table)


@pytest.mark.parametrize(
    "image",
    [
        np.array([[0.0, -0.5, 2.0], [np.nan, 0.0, -0.0]]),
        np.array([[0, -1, 7], [0, 0, 127]], dtype=np.int8),
        np.array([[0, 1j, 0], [1 + 0j, 0, 0]]),
        [[0, 3, 0], [5, 0, 1]],
    ],
    ids=["float64 with NaN and -0.0", "int8", "complex128", "nested list"],
)
def test_a_non_bool_image_counts_non_zero_as_set(rng, image):
    table = random_table(rng, "uint8", 3)
    expected = lookup_oracle(np.asarray(image) != 0, table)
    assert_same_bits(nbrmapc.lookup(image, table), expected)


@pytest.mark.parametrize("lut_layout", [c_order, f_order], ids=["C", "Fortran"])
def test_a_table_of_any_shape_is_read_in_c_order(rng, lut_layout):
    image = rng.random((10, 11)) < 0.5
    flat = random_table(rng, "float32", 3)
    shaped = lut_layout(flat.reshape(8, 8, 8))
    assert_same_bits(nbrmapc.lookup(image, shaped), lookup_oracle(image, flat))


def test_a_byte_swapped_table_gives_its_values_in_native_order(rng):
    image = rng.random((7, 9)) < 0.5
    table = rng.normal(size=16)
    result = nbrmapc.lookup(image, table.astype(">f8"))
    assert result.dtype == np.dtype("float64")
    np.testing.assert_array_equal(result, lookup_oracle(image, table))


@pytest.mark.parametrize(
    "lut, dtype_text",
    [
        (np.zeros(16, dtype=np.float16), "float16"),
        (np.zeros(16, dtype=np.complex64), "complex64"),
        (np.zeros(512, dtype=np.complex128), "complex128"),
        (np.array([None] * 16), "object"),
        (np.array(["0"] * 16), "<U1"),
        (np.zeros(16, dtype="datetime64[s]"), r"datetime64\[s\]"),
    ],
    ids=lambda v: v if isinstance(v, str) else None,
)
def test_a_table_dtype_without_host_class_is_a_type_error_naming_the_allowed_ones(lut, dtype_text):
    allowed = "bool, float64, float32, int8, uint8, int16, uint16, int32, uint32, int64, uint64"
    with pytest.raises(
        TypeError, match=f"^lut has dtype {dtype_text}, which has no host class; use one of {allowed}$"
    ):
        nbrmapc.lookup(np.zeros((3, 3), dtype=bool), lut)


@pytest.mark.parametrize(
    "image", [np.array([["a", "b"]]), np.array([[None, 1]]), np.zeros(3, "datetime64[s]")]
)
def test_a_non_numeric_image_is_a_type_error(image):
    with pytest.raises(TypeError, match="^image has dtype .*; use bool or a numeric dtype"):
        nbrmapc.lookup(image, np.zeros(16, dtype=bool))


@pytest.mark.parametrize("order", ["C", "F"])  # the C path permutes the table, which must not hide its length
@pytest.mark.parametrize("length", [0, 1, 15, 17, 256, 511, 513])
def test_a_table_of_another_length_raises_the_modules_error(length, order):
    image = np.zeros((4, 5), dtype=bool, order=order)
    with pytest.raises(
        nbrmapc.ModuleError, match=r"^The lookup table must have 16 elements \(2-by-2"
    ) as caught:
        nbrmapc.lookup(image, np.zeros(length, dtype=bool))
    assert caught.value.identifier == "raskit:nbrmap:invalidLUTLength"


TABLE_NOTE = (
    "a table has 16 entries (2-by-2 neighbourhoods) or 512 (3-by-3); "
    "make_lut builds one, and a table's name from tables() stands for one"
)
# Every route by which a table reaches the plug-in: the direct call, the framed one, the
# transposed C-order image, the repeated passes and the raw call.
TABLE_CALLERS = {
    "lookup": lambda lut: nbrmapc.lookup(np.zeros((4, 5), dtype=bool, order="F"), lut),
    "lookup of a C-order image": lambda lut: nbrmapc.lookup(np.zeros((4, 5), dtype=bool), lut),
    "lookup of a float image": lambda lut: nbrmapc.lookup(np.zeros((4, 5)), lut),
    "lookup with border": lambda lut: nbrmapc.lookup(np.zeros((4, 5), dtype=bool), lut, border=True),
    "lookup with planes": lambda lut: nbrmapc.lookup(np.zeros((2, 4, 5), dtype=bool), lut, planes=True),
    "apply": lambda lut: nbrmapc.apply(np.zeros((4, 5), dtype=bool), lut, 2),
    "call": lambda lut: nbrmapc.call(np.zeros((4, 5), dtype=bool), lut),
}


@pytest.mark.parametrize("length", [0, 17, 511])
@pytest.mark.parametrize("caller", TABLE_CALLERS.values(), ids=TABLE_CALLERS.keys())
def test_a_table_of_another_length_keeps_the_modules_error_and_gains_a_note(caller, length):
    with pytest.raises(nbrmapc.ModuleError) as caught:
        caller(np.zeros(length, dtype=bool))
    assert caught.value.identifier == "raskit:nbrmap:invalidLUTLength"
    assert str(caught.value).startswith("The lookup table must have 16 elements (2-by-2")
    assert caught.value.__notes__ == [TABLE_NOTE]


def test_other_module_errors_get_no_note():
    with pytest.raises(nbrmapc.ModuleError) as caught:
        nbrmapc.call(np.zeros((2, 2), dtype=bool))
    assert not hasattr(caught.value, "__notes__")
