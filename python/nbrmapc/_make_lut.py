"""Building a lookup table from a function of the neighbourhood."""

import numpy as np

from ._lookup import _host_dtype
from ._neighbourhoods import neighbourhoods


def make_lut(fn, size):
    """Build a lookup table by calling a function on every neighbourhood.

    Parameters
    ----------
    fn : callable
        Called once per neighbourhood with a read-only ``(size, size)`` bool
        array indexed by row offset then column offset: the pixel is at
        ``[0, 0]`` for size 2 and the centre at ``[1, 1]`` for size 3. It
        returns the table's entry for that neighbourhood.
    size : {2, 3}
        2 for a 16-entry table, 3 for a 512-entry table.

    Returns
    -------
    numpy.ndarray
        The 1-d table. Its dtype is the one NumPy gives the results together:
        bool for Python bools, int64 for ints, float64 for floats.

    Raises
    ------
    ValueError
        If `size` is neither 2 nor 3.
    TypeError
        If the results' dtype has no host class.

    Examples
    --------
    The table that copies the centre pixel leaves any image as it is:

    >>> import numpy as np
    >>> import nbrmapc
    >>> copy_centre = nbrmapc.make_lut(lambda n: bool(n[1, 1]), 3)
    >>> copy_centre.shape, copy_centre.dtype
    ((512,), dtype('bool'))
    >>> image = np.eye(3, dtype=bool)
    >>> bool((nbrmapc.lookup(image, copy_centre) == image).all())
    True
    """
    table = np.asarray([fn(n) for n in neighbourhoods(size)])
    if table.ndim != 1:
        raise TypeError(
            f"fn must return one scalar per neighbourhood, got results of shape {table.shape[1:]}"
        )
    _host_dtype(table.dtype, "the table fn builds")
    return table
