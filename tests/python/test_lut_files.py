"""Reading tables from .npy and text files."""

import re

import numpy as np
import pytest

from nbrmapc.luts.files import read_lut


@pytest.mark.parametrize(
    "text, expected",
    [
        ("0 1 1\n0", np.array([False, True, True, False])),
        ("0,1,\n1 # the rest is a comment 5 6\n0", np.array([False, True, True, False])),
        ("0 1 2", np.array([0.0, 1.0, 2.0])),
        ("0.5, -1e3\n7", np.array([0.5, -1000.0, 7.0])),
        ("1.0 0", np.array([1.0, 0.0])),  # "1.0" is a number, not a 0/1 flag
    ],
    ids=["flags", "commas and comments", "integers", "floats", "flag spelt as float"],
)
def test_text_numbers_in_reading_order(tmp_path, text, expected):
    path = tmp_path / "table.txt"
    path.write_text(text)
    table = read_lut(str(path))
    assert table.dtype == expected.dtype
    np.testing.assert_array_equal(table, expected)


@pytest.mark.parametrize("dtype", ["bool", "int8", "uint64", "float32"])
def test_a_npy_table_keeps_its_dtype(tmp_path, dtype):
    path = tmp_path / "table.npy"
    np.save(path, np.arange(16).astype(dtype))
    table = read_lut(str(path))
    assert table.dtype == np.dtype(dtype)
    np.testing.assert_array_equal(table, np.arange(16).astype(dtype))


@pytest.mark.parametrize(
    "name, content, message",
    [
        ("t.txt", "0 1 x", r"^'.*t\.txt' is not a table of numbers: could not convert string to float: 'x'$"),
        ("t.txt", b"\xff\xfe\x00", r"^'.*t\.txt' is not a text table \(use \.npy for binary tables\)$"),
        ("t.npy", "0 1 0 1", r"^'.*t\.npy' is not a \.npy table: "),
    ],
    ids=["word", "binary", "text as .npy"],
)
def test_a_file_that_holds_no_table_is_a_value_error(tmp_path, name, content, message):
    path = tmp_path / name
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content)
    with pytest.raises(ValueError, match=message):
        read_lut(str(path))


def test_a_pickled_npy_is_refused_not_unpickled(tmp_path):
    path = tmp_path / "t.npy"
    np.save(path, np.array([object()] * 16), allow_pickle=True)
    with pytest.raises(ValueError, match="allow_pickle=False"):
        read_lut(str(path))


def save_npz(path, table):
    with open(path, "wb") as file:  # np.savez would add .npz to a name that lacks it
        np.savez(file, table)


@pytest.mark.parametrize("name", ["t.npz", "t.npy", "t.txt"])
def test_an_npz_archive_is_refused_as_an_archive_whatever_its_name(tmp_path, name):
    path = tmp_path / name
    save_npz(path, np.zeros(16, dtype=bool))
    archive = rf"^'.*{re.escape(name)}' is an \.npz archive of arrays, not one table; "
    with pytest.raises(ValueError, match=archive):
        read_lut(str(path))


@pytest.mark.parametrize(
    "table, dtype_text",
    [
        (np.zeros(16, dtype=np.float16), "float16"),
        (np.zeros(16, dtype=np.complex128), "complex128"),
        (np.array(["1"] * 16), "<U1"),
        (np.zeros(16, dtype="datetime64[s]"), r"datetime64\[s\]"),
        (np.zeros(16, dtype=[("a", "u1"), ("b", "f4")]), r"\[\('a', 'u1'\), \('b', '<f4'\)\]"),
    ],
    ids=["float16", "complex", "str", "datetime", "structured"],
)
def test_a_npy_table_of_a_dtype_without_host_class_says_so(tmp_path, table, dtype_text):
    path = tmp_path / "t.npy"
    np.save(path, table)
    allowed = "bool, float64, float32, int8, uint8, int16, uint16, int32, uint32, int64, uint64"
    with pytest.raises(ValueError, match=rf"^'.*t\.npy' holds a {dtype_text} table; use one of {allowed}$"):
        read_lut(str(path))
