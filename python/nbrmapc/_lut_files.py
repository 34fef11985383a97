"""Reading a lookup table from a .npy file or from a text file of numbers."""

import numpy as np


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


def read_lut(path):
    """Read a table from a file.

    A ``.npy`` file gives its array, dtype included. Any other file is text:
    numbers separated by white space or commas, in reading order, with ``#``
    starting a comment. Numbers that are all 0 or 1 make a logical (bool)
    table; any other numbers make a float64 table. The length is not checked
    here: the plug-in checks it.

    Raises OSError if the file cannot be read, ValueError if it holds no table.
    """
    if path.lower().endswith(".npy"):
        try:
            return np.load(path, allow_pickle=False)
        except ValueError as error:
            raise ValueError(f"{path!r} is not a .npy table: {error}") from None
    with open(path, encoding="utf-8") as file:
        try:
            text = file.read()
        except UnicodeDecodeError:
            raise ValueError(f"{path!r} is not a text table (use .npy for binary tables)") from None
    return _numbers(text, path)
