"""The neighbourhood index: which bit of a table index is which pixel."""

import numpy as np


def neighbourhoods(size):
    """Return every neighbourhood of one size, in index order, as a read-only array.

    Parameters
    ----------
    size : {2, 3}
        The neighbourhood's side.

    Returns
    -------
    numpy.ndarray
        Shape ``(2 ** (size * size), size, size)`` of bool: entry ``i`` is the
        neighbourhood whose index is ``i``, indexed by row offset then column
        offset (the pixel at ``[0, 0]`` for size 2, the centre at ``[1, 1]``
        for size 3).

    Examples
    --------
    The 2-by-2 index weights the pixel 1, the one below 2, the one to the
    right 4 and the one below right 8:

    >>> import nbrmapc
    >>> nbrmapc.neighbourhoods(2)[4].astype(int)
    array([[0, 1],
           [0, 0]])
    """
    if size not in (2, 3):
        raise ValueError(f"size must be 2 or 3, got {size!r}")
    count = size * size
    bits = ((np.arange(2**count)[:, None] >> np.arange(count)) & 1).astype(bool)
    # Bit c * size + r is the pixel at row offset r, column offset c: Fortran order.
    arrays = bits.reshape(-1, size, size).transpose(0, 2, 1).copy()
    arrays.flags.writeable = False
    return arrays


def transposed_index(size):
    """Map each index of a transposed image's neighbourhood to the original's index.

    ``table[transposed_index(size)]`` applied to ``image.T`` gives
    ``lookup(image, table).T``.
    """
    count = size * size
    # An index reads its neighbourhood in Fortran order; reading it in C
    # order instead gives the index of the transposed neighbourhood.
    flat = neighbourhoods(size).reshape(-1, count).astype(np.intp)
    return (flat << np.arange(count)).sum(axis=1)


#: By table length: the index map that, applied to a table, gives the table for the transposed image.
TRANSPOSED_INDEX = {16: transposed_index(2), 512: transposed_index(3)}


def table_of(rule, size):
    """The table whose entry at each index is ``rule(neighbourhood)``, gathered by NumPy into one array."""
    return np.asarray([rule(n) for n in neighbourhoods(size)])
