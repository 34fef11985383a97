"""Repeated passes of a logical table, a fixed number of times or until the image is stable."""

import hashlib
import numbers

import numpy as np

from ._lookup import _as_pixels, lookup
from ._tables import table as named_table


def _logical_table(lut):
    table = named_table(lut) if isinstance(lut, str) else np.asarray(lut)
    if table.dtype != np.bool_:
        raise TypeError(
            f"apply feeds each result back in, so lut must be a bool table, not {table.dtype}; "
            "use lookup for one pass of a numeric table"
        )
    return table


def _bool_image(image):
    """The image as a bool array of its own shape, without a copy when it is one already."""
    pixels, transposed = _as_pixels(image)
    return pixels.T if transposed else pixels


def _digest(pixels):
    # Packed bits in C order, so that equal images match whatever their layout.
    return hashlib.blake2b(np.packbits(pixels, axis=None), digest_size=16).digest()


def _until_stable(current, table, progress):
    seen = {_digest(current): 0}
    passes = 0
    while True:
        following = lookup(current, table)
        if progress is not None:
            progress(passes + 1)
        if np.array_equal(following, current):
            return current, passes
        passes += 1
        first = seen.setdefault(_digest(following), passes)
        if first != passes:
            raise RuntimeError(
                f"the image never becomes stable: from pass {first} on it repeats every "
                f"{passes - first} passes"
            )
        current = following


def apply(image, lut, iterations=1, *, progress=None):
    """Apply a logical table repeatedly, feeding each result back in.

    Parameters
    ----------
    image : array_like
        The binary image, as for `lookup`.
    lut : array_like or str
        A bool table of 16 or 512 entries, or the name of a table from `tables`.
    iterations : int or None, optional
        How many passes to make at most (0 returns the image as bool): the
        passes stop early, with the same result, once a pass changes
        nothing. None repeats until a pass changes nothing.
    progress : callable, optional
        Called after every pass with the number of passes made so far, so
        its last call tells how many passes were made.

    Returns
    -------
    result : numpy.ndarray
        The bool image after the passes.
    passes : int
        Only when `iterations` is None: how many passes changed the image
        (0 if the image was stable to begin with). One more pass, which
        changed nothing, was made to find that out.

    Raises
    ------
    TypeError
        If the table is not bool, or `iterations` is neither an int nor None.
    ValueError
        If `iterations` is negative, or `lut` names no table.
    RuntimeError
        With ``iterations=None``, if the image cycles through states without
        ever becoming stable (a blinker under ``"life"``, for example).

    Examples
    --------
    Erode a 5-by-5 square until nothing is left:

    >>> import numpy as np
    >>> import nbrmapc
    >>> square = np.zeros((7, 7), dtype=bool)
    >>> square[1:6, 1:6] = True
    >>> int(nbrmapc.apply(square, "erode", iterations=1).sum())
    9
    >>> result, passes = nbrmapc.apply(square, "erode", iterations=None)
    >>> bool(result.any()), passes
    (False, 3)
    """
    table = _logical_table(lut)
    current = _bool_image(image)
    if iterations is None:
        result, passes = _until_stable(current, table, progress)
        # A stable image comes back as a new array, never as the caller's own.
        return (result.copy() if passes == 0 else result), passes
    if isinstance(iterations, bool) or not isinstance(iterations, numbers.Integral):
        raise TypeError(f"iterations must be an int or None, not {type(iterations).__name__}")
    if iterations < 0:
        raise ValueError(f"iterations must not be negative, got {iterations}")
    if iterations == 0:
        return current.copy()
    for done in range(1, iterations + 1):
        following = lookup(current, table)
        if progress is not None:
            progress(done)
        # The last pass ends the loop anyway; testing it would only cost a pass over both images.
        stable = done < iterations and np.array_equal(following, current)
        current = following
        if stable:  # every later pass would give this same image again
            break
    return current
