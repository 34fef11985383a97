"""Counts made by tables: the Euler number from the 2-by-2 quads of an image."""

import numpy as np

from ..core.arguments import as_pixels, connectivity_of
from ..core.lookup import lookup_prepared


def _quad_table(connectivity):
    """Four times each 2-by-2 quad's share of the Euler number (Gray's bit-quad counts)."""
    connectivity = connectivity_of(connectivity)
    table = np.zeros(16, dtype=np.int8)
    set_pixels = np.array([bin(index).count("1") for index in range(16)])
    table[set_pixels == 1] = 1
    table[set_pixels == 3] = -1
    # The two diagonal pairs: the pixel with the one below right (1 + 8), below with right (2 + 4).
    table[[9, 6]] = -2 if connectivity == 8 else 2
    return table


def _moved(table, moves):
    """The table for quads whose pixels sit at other places: bit `from` of an index goes to bit `to`."""
    index = np.arange(16)
    moved = sum(((index & source) != 0) * target for source, target in moves)
    return table[moved]


def euler_number(image, connectivity=8):
    """Return the Euler number of a binary image: its objects minus their holes.

    Parameters
    ----------
    image : array_like
        A 2-d binary image (non-zero is set), or 1-d (one column) or 0-d (one pixel).
    connectivity : {8, 4, 2, 1}, optional
        How set pixels connect into objects: 8 through edges and corners, 4
        through edges only. Holes connect the other way. scikit-image's
        spelling, 2 for 8 and 1 for 4, means the same.

    Returns
    -------
    int
        Objects minus holes, with everything outside the image clear.

    Raises
    ------
    TypeError
        If `connectivity` is not an int (a bool is not).
    ValueError
        If `connectivity` is none of 8, 4, 2 and 1, or the image has more than two axes.

    Notes
    -----
    Every 2-by-2 quad of the image padded with a clear frame counts, by its
    pattern: a quarter for one set pixel, minus a quarter for three, and for
    a diagonal pair minus a half (8-connected) or plus a half (4-connected).
    One 2-by-2 `lookup` with that small integer table (times four) gives the
    quads whose top left pixel is in the image; the quads that reach out over
    the top row and the left column come from lookups of that row and that
    column alone, so the image itself is never copied. It equals
    ``skimage.measure.euler_number(image, connectivity=2)`` for 8 and
    ``connectivity=1`` for 4.

    Examples
    --------
    A ring is one object with one hole:

    >>> import numpy as np
    >>> import nbrmapc
    >>> ring = np.ones((3, 3), dtype=bool)
    >>> ring[1, 1] = False
    >>> nbrmapc.euler_number(ring)
    0

    Two pixels that touch at a corner are one object 8-connected, two 4-connected:

    >>> diagonal = np.eye(2, dtype=bool)
    >>> nbrmapc.euler_number(diagonal, 8), nbrmapc.euler_number(diagonal, 4)
    (1, 2)
    """
    table = _quad_table(connectivity)
    if np.ndim(image) > 2:
        raise ValueError(f"euler_number counts 2-d images, not images of {np.ndim(image)} axes")
    pixels, transposed = as_pixels(image)
    if pixels.size == 0:
        return 0
    pixels = pixels.T if transposed else pixels
    flat = pixels.reshape(pixels.shape[0] if pixels.ndim else 1, -1)
    total = int(lookup_prepared(flat, table).sum(dtype=np.int64))
    # The quads above the top row hold it in their lower half; those left of the left column
    # hold it in their right half; the one above and left holds the corner pixel alone.
    above = _moved(table, [(1, 2), (4, 8)])
    left = _moved(table, [(1, 4), (2, 8)])
    total += int(lookup_prepared(flat[0:1, :], above).sum(dtype=np.int64))
    total += int(lookup_prepared(flat[:, 0:1], left).sum(dtype=np.int64))
    total += int(table[8]) if flat[0, 0] else 0
    return total // 4
