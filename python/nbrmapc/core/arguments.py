"""Checking the arguments every path takes: switches, counts of rounds, tables, images and host dtypes.

Each check is written once, here, so that the NumPy functions, the chunked
faces and the command line refuse the same values with the same words.
"""

import numbers
import warnings

import numpy as np

from .. import _host
from ..luts.named import sequence, table
from .plugin import plugin

_HOST_DTYPES = frozenset(np.dtype(name) for name in _host.HOST_DTYPES)

#: The names of the dtypes that have a host class, as the messages list them.
HOST_DTYPE_NAMES = ", ".join(_host.HOST_DTYPES)

_LENGTH_IDENTIFIER = "raskit:nbrmap:invalidLUTLength"
_LENGTH_NOTE = (
    "a table has 16 entries (2-by-2 neighbourhoods) or 512 (3-by-3); "
    "make_lut builds one, and a table's name from tables() stands for one"
)

_ACCEPTED = "a table (an array of 16 or 512 entries) or the name of one (see tables())"


def switch(value, name):
    """`value` as a bool when it is True, False, a NumPy bool, 0 or 1; TypeError naming `name` otherwise.

    Truthiness would read ``"False"``, ``"no"`` and NaN as true, so only values
    that mean one of the two are taken.
    """
    if value is True or value is False:  # the usual case, without the type tests below
        return value
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, numbers.Integral) and value in (0, 1):
        return bool(value)
    raise TypeError(f"{name} must be True or False (or 0 or 1), not {value!r}")


def planes_switch(planes, image):
    """`planes` as a bool, None (not given) being False; with None, a UserWarning for a 3-d image
    whose last axis has 3 or 4 elements.

    That is the shape of a colour picture (RGB, or RGB with alpha), whose channels the module's
    rule would read as further columns of one image, mixing them. Nor is it a stack of planes:
    those come first (``planes=True`` would make each row an image). An image meant as it is
    says so with ``planes=False``.
    """
    if planes is not None:
        return switch(planes, "planes")
    shape = image.shape if isinstance(image, np.ndarray) else np.shape(image)
    if len(shape) == 3 and shape[-1] in (3, 4):
        warnings.warn(
            f"image has shape {shape}, as a colour picture has, and a 3-d image is read as one image "
            "whose columns run on through its last axis, so its channels would be mixed: convert it "
            "to one channel (a grey level, or one channel such as image[:, :, 0]), or move the "
            "channel axis first (numpy.moveaxis(image, -1, 0)) and pass planes=True to look up each "
            "channel on its own (planes=False reads it as one image, without this warning)",
            UserWarning,
            stacklevel=3,
        )
    return False


def check_iterations(iterations):
    """TypeError unless `iterations` is an int (bools are not), ValueError if it is negative."""
    if type(iterations) is int and iterations >= 0:  # the usual case, without the ABC test below
        return
    if isinstance(iterations, bool) or not isinstance(iterations, numbers.Integral):
        raise TypeError(f"iterations must be an int or None, not {type(iterations).__name__}")
    if iterations < 0:
        raise ValueError(f"iterations must not be negative, got {iterations}")


def has_host_class(dtype):
    """Whether `dtype`, in native byte order, is one that a host array can hold."""
    return dtype.newbyteorder("=") in _HOST_DTYPES


def host_dtype(dtype, what):
    """The native dtype with a host class that holds the same values as `dtype`; TypeError if none."""
    native = dtype.newbyteorder("=")
    if native not in _HOST_DTYPES:
        raise TypeError(f"{what} has dtype {dtype}, which has no host class; use one of {HOST_DTYPE_NAMES}")
    return native


class _NotingTableLength:
    """Notes on the plug-in's table-length error how to get a table; identifier and text stay as they are.

    A class rather than a generator-based context manager: it wraps every lookup, and entering
    a generator costs more than a small image's whole call.
    """

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None and issubclass(kind, _host.ModuleError) and error.identifier == _LENGTH_IDENTIFIER:
            error.add_note(_LENGTH_NOTE)
        return False


_NOTING_TABLE_LENGTH = _NotingTableLength()


def noting_table_length():
    """A context that notes on the plug-in's table-length error how to get a table."""
    return _NOTING_TABLE_LENGTH


def resolve(lut):
    """A named table, or `lut` itself when it is array-like; TypeError for anything else."""
    if isinstance(lut, str):
        return table(lut)
    if isinstance(lut, (np.ndarray, list, tuple, numbers.Number)) or hasattr(lut, "__array__"):
        return lut  # a number is a table of one entry, whose length the plug-in refuses
    hint = "; make_lut builds a table from a function" if callable(lut) else ""
    raise TypeError(f"lut must be {_ACCEPTED}, not {type(lut).__name__}{hint}")


def as_table(lut):
    """The table as a flat, aligned, native array in C order, copied only if it is not one already."""
    found = np.asarray(resolve(lut))
    dtype = host_dtype(found.dtype, "lut")
    return np.require(found, dtype=dtype, requirements=["C", "A"]).reshape(-1)


def _is_sequence(lut):
    """A list or tuple of tables or names, rather than one table written as a list of entries."""
    return isinstance(lut, (list, tuple)) and (
        not lut or any(isinstance(item, (str, np.ndarray, list, tuple)) for item in lut)
    )


def _tables_of(lut):
    """The tables a table, a name or a sequence of them stands for, in the order they run."""
    if isinstance(lut, str):
        return list(sequence(lut))
    if _is_sequence(lut):
        return [one for item in lut for one in _tables_of(item)]
    return [as_table(lut)]


def logical_tables(lut):
    """The bool tables of 16 or 512 entries that `lut` stands for, in the order a round runs them.

    Repeated passes feed each result back in, so a numeric table is refused;
    a table of another length gets the plug-in's own error.
    """
    tables = _tables_of(lut)
    if not tables:
        raise ValueError("lut is an empty sequence; give at least one table")
    for one in tables:
        if one.dtype != np.bool_:
            raise TypeError(
                f"apply feeds each result back in, so lut must be a bool table, not {one.dtype}; "
                "use lookup for one pass of a numeric table"
            )
        if one.size not in (16, 512):
            # The plug-in's own error for the length.
            with noting_table_length():
                plugin().call(1, [np.zeros((1, 1), dtype=bool), one])
    return tables


def check_pixel_dtype(dtype, what="image"):
    """TypeError unless an image of `dtype` can be read as binary: bool, or numeric with non-zero set.

    `what` names the image in the message (``"mask"``, say, where a function takes two).
    """
    if dtype != np.bool_ and dtype.kind not in "iufc":
        raise TypeError(f"{what} has dtype {dtype}; use bool or a numeric dtype (non-zero counts as set)")


def as_bool(image):
    """The image as a bool array in its own layout: itself if it is bool, else converted once."""
    image = np.asarray(image)
    if image.dtype == np.bool_:
        return image
    check_pixel_dtype(image.dtype)
    return np.asarray(np.not_equal(image, 0))


def as_pixels(image):
    """The image as a Fortran-contiguous bool array, and whether that array is the image transposed.

    Only layouts the module cannot read as they are get converted, and only once.
    """
    image = np.asarray(image)
    if image.dtype == np.bool_:
        if image.flags.f_contiguous:
            return image, False
        if image.ndim == 2 and image.flags.c_contiguous:
            return image.T, True
        return np.asfortranarray(image), False
    check_pixel_dtype(image.dtype)
    if image.ndim == 2 and image.flags.c_contiguous and not image.flags.f_contiguous:
        return np.not_equal(image, 0).T, True
    # A ufunc gives a 0-d input back as a scalar, which is no array to lend to the host.
    return np.asarray(np.not_equal(image, 0, order="F")), False


# How pixels connect, in the module's words (4 or 8 neighbours) and in scikit-image's (1 or 2: the
# number of unit steps a neighbour may lie away).
_CONNECTIVITIES = {4: 4, 8: 8, 1: 4, 2: 8}


def connectivity_of(connectivity):
    """4 or 8 for `connectivity` 4 or 8, or scikit-image's 1 or 2 meaning the same.

    TypeError naming it unless it is an int (bools are not); ValueError for any other int.
    """
    if isinstance(connectivity, bool) or not isinstance(connectivity, numbers.Integral):
        raise TypeError(f"connectivity must be an int (4 or 8, or 1 or 2), not {type(connectivity).__name__}")
    found = _CONNECTIVITIES.get(int(connectivity))
    if found is None:
        raise ValueError(f"connectivity must be 4 or 8 (or 1 or 2), got {connectivity!r}")
    return found


def check_size(size, name):
    """`size` as an int: TypeError naming `name` unless it is one (bools are not), ValueError if negative."""
    if isinstance(size, bool) or not isinstance(size, numbers.Integral):
        raise TypeError(f"{name} must be an int, not {type(size).__name__}")
    if size < 0:
        raise ValueError(f"{name} must not be negative, got {size}")
    return int(size)
