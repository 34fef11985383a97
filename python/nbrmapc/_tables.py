"""The named 3-by-3 tables, each built with make_lut from a stated rule."""

import functools

from ._make_lut import make_lut


def _neighbours(n):
    """How many of the eight pixels around the centre are set."""
    return int(n.sum()) - int(n[1, 1])


def _edge_neighbours(n):
    """The four pixels that share an edge with the centre: above, left, right, below."""
    return (n[0, 1], n[1, 0], n[1, 2], n[2, 1])


def _life(n):
    count = _neighbours(n)
    return count == 3 or (bool(n[1, 1]) and count == 2)


# name: (one-line description, rule on a 3-by-3 neighbourhood with the centre at [1, 1])
_RULES = {
    "life": (
        "one generation of the Game of Life: a set pixel survives with 2 or 3 set neighbours, "
        "a clear pixel is born with exactly 3",
        _life,
    ),
    "majority": ("set where at least 5 of the 9 pixels are set", lambda n: int(n.sum()) >= 5),
    "erode": ("set where all 9 pixels are set (erosion by a 3-by-3 square)", lambda n: bool(n.all())),
    "dilate": ("set where any of the 9 pixels is set (dilation by a 3-by-3 square)", lambda n: bool(n.any())),
    "perimeter": (
        "set pixels that have a clear pixel among their 4 edge neighbours",
        lambda n: bool(n[1, 1]) and not all(_edge_neighbours(n)),
    ),
    "clean": (
        "set pixels with at least one set neighbour of 8 (drops isolated pixels)",
        lambda n: bool(n[1, 1]) and _neighbours(n) > 0,
    ),
    "fill": (
        "set pixels, and clear pixels whose 8 neighbours are all set (fills isolated holes)",
        lambda n: bool(n[1, 1]) or _neighbours(n) == 8,
    ),
    "endpoints": (
        "set pixels with exactly one set neighbour of 8 (the ends of lines)",
        lambda n: bool(n[1, 1]) and _neighbours(n) == 1,
    ),
}


def tables():
    """Return the named tables and what each does.

    Returns
    -------
    dict
        Name to one-line description, in the order ``nbrmapc tables`` lists them.

    Examples
    --------
    >>> import nbrmapc
    >>> nbrmapc.tables()["erode"]
    'set where all 9 pixels are set (erosion by a 3-by-3 square)'
    """
    return {name: description for name, (description, _) in _RULES.items()}


@functools.lru_cache(maxsize=None)
def table(name):
    """Return a named table.

    Parameters
    ----------
    name : str
        One of the names `tables` lists.

    Returns
    -------
    numpy.ndarray
        The 512-entry bool table, read-only (it is shared by every caller).

    Raises
    ------
    ValueError
        If no table has that name.

    Examples
    --------
    A blinker turns a quarter turn every generation:

    >>> import numpy as np
    >>> import nbrmapc
    >>> blinker = np.zeros((3, 3), dtype=bool)
    >>> blinker[1, :] = True
    >>> nbrmapc.lookup(blinker, nbrmapc.table("life")).astype(int)
    array([[0, 1, 0],
           [0, 1, 0],
           [0, 1, 0]])
    """
    if name not in _RULES:
        raise ValueError(f"no table is named {name!r}; the named tables are {', '.join(_RULES)}")
    built = make_lut(_RULES[name][1], 3)
    built.flags.writeable = False
    return built
