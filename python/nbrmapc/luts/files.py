"""Reading a lookup table from a .npy file or from a text file of numbers."""

import numpy as np

from ..core.arguments import HOST_DTYPE_NAMES, has_host_class

# What every zip file, and so every .npz archive, starts with.
_ZIP_MAGIC = b"PK\x03\x04"


def _numbers(text, path):
    tokens = []
    for line in text.splitlines():
        tokens.extend(line.split("#", 1)[0].replace(",", " ").split())
    try:
        values = [float(token) for token in tokens]
    except ValueError as error:
        raise ValueError(f"{path!r} is not a table of numbers: {error}") from None
    if all(token in ("0", "1") for token in tokens):
        return np.array([token == "1" for token in tokens], dtype=bool)
    return np.array(values, dtype=np.float64)


def _npy_table(path):
    try:
        table = np.load(path, allow_pickle=False)
    except ValueError as error:
        raise ValueError(f"{path!r} is not a .npy table: {error}") from None
    if not has_host_class(table.dtype):
        raise ValueError(f"{path!r} holds a {table.dtype} table; use one of {HOST_DTYPE_NAMES}")
    return table


def read_lut(path):
    """Read a table from a file.

    A ``.npy`` file gives its array, dtype included. Any other file is text:
    numbers separated by white space or commas, in reading order, with ``#``
    starting a comment. Numbers that are all 0 or 1 make a logical (bool)
    table; any other numbers make a float64 table. The length is not checked
    here: the plug-in checks it.

    Raises OSError if the file cannot be read, ValueError if it holds no table
    (an .npz archive, or an array of a dtype no table can have, among others).
    """
    with open(path, "rb") as file:
        if file.read(len(_ZIP_MAGIC)) == _ZIP_MAGIC:
            raise ValueError(
                f"{path!r} is an .npz archive of arrays, not one table; "
                "save the table alone to a .npy file with numpy.save"
            )
    if path.lower().endswith(".npy"):
        return _npy_table(path)
    with open(path, encoding="utf-8") as file:
        try:
            text = file.read()
        except UnicodeDecodeError:
            raise ValueError(f"{path!r} is not a text table (use .npy for binary tables)") from None
    return _numbers(text, path)
