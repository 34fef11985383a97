"""The named tables and table sequences, each built from a stated rule on the 3-by-3 neighbourhood."""

import functools

from ..core.neighbourhoods import table_of
from .thinning import guo_hall_first, guo_hall_second, runs, zhang_suen_first, zhang_suen_second


def _neighbours(n):
    """How many of the eight pixels around the centre are set."""
    return int(n.sum()) - int(n[1, 1])


def _edge_neighbours(n):
    """The four pixels that share an edge with the centre: above, left, right, below."""
    return (n[0, 1], n[1, 0], n[1, 2], n[2, 1])


def _life(n):
    count = _neighbours(n)
    return count == 3 or (bool(n[1, 1]) and count == 2)


def _end_pixel(n):
    """A set pixel whose one to three set neighbours are consecutive round the ring."""
    return bool(n[1, 1]) and 1 <= _neighbours(n) <= 3 and runs(n) == 1


# name: (one-line description, rules on a 3-by-3 neighbourhood with the centre at [1, 1]);
# one rule makes a table, several make a sequence applied in turn.
_RULES = {
    "life": (
        "one generation of the Game of Life: a set pixel survives with 2 or 3 set neighbours, "
        "a clear pixel is born with exactly 3",
        (_life,),
    ),
    "majority": ("set where at least 5 of the 9 pixels are set", (lambda n: int(n.sum()) >= 5,)),
    "erode": ("set where all 9 pixels are set (erosion by a 3-by-3 square)", (lambda n: bool(n.all()),)),
    "dilate": (
        "set where any of the 9 pixels is set (dilation by a 3-by-3 square)",
        (lambda n: bool(n.any()),),
    ),
    "perimeter": (
        "set pixels that have a clear pixel among their 4 edge neighbours",
        (lambda n: bool(n[1, 1]) and not all(_edge_neighbours(n)),),
    ),
    "clean": (
        "set pixels with at least one set neighbour of 8 (drops isolated pixels)",
        (lambda n: bool(n[1, 1]) and _neighbours(n) > 0,),
    ),
    "fill": (
        "set pixels, and clear pixels whose 8 neighbours are all set (fills isolated holes)",
        (lambda n: bool(n[1, 1]) or _neighbours(n) == 8,),
    ),
    "endpoints": (
        "set pixels with exactly one set neighbour of 8 (the ends of lines)",
        (lambda n: bool(n[1, 1]) and _neighbours(n) == 1,),
    ),
    "branchpoints": (
        "set pixels whose set neighbours form 3 or more separate runs round the ring of 8 "
        "(where a skeleton branches)",
        (lambda n: bool(n[1, 1]) and runs(n) >= 3,),
    ),
    "prune": (
        "clears end pixels: set pixels whose 1 to 3 set neighbours are consecutive round the ring "
        "(k passes remove side branches of up to k pixels)",
        (lambda n: bool(n[1, 1]) and not _end_pixel(n),),
    ),
    "thin": (
        "sequence: Guo-Hall's two thinning sub-iterations; until stable, an 8-connected skeleton",
        (guo_hall_first, guo_hall_second),
    ),
    "skeleton": (
        "sequence: Zhang-Suen's two thinning sub-iterations; until stable, a skeleton",
        (zhang_suen_first, zhang_suen_second),
    ),
}


def _known(name):
    if not isinstance(name, str) or name not in _RULES:
        raise ValueError(f"no table is named {name!r}; the named tables are {', '.join(_RULES)}")
    return _RULES[name][1]


def tables():
    """Return the named tables and sequences and what each does.

    Returns
    -------
    dict
        Name to one-line description, in the order ``nbrmapc tables`` lists them.
        Every name works wherever a table goes (`lookup`, `apply`, ``--table``);
        ``thin`` and ``skeleton`` are sequences of two tables, which `apply` runs.

    Notes
    -----
    Every table is a 3-by-3 table and reads the pixel's 8 neighbours; outside
    the image counts as clear unless ``border=True`` is given, where it counts
    as set. "The ring" is the 8 neighbours in order round the pixel.

    ======================  ===================================================
    name                    rule (the result at a pixel)
    ======================  ===================================================
    ``life``                set where 3 neighbours are set, or the pixel and 2
    ``majority``            set where at least 5 of the 3-by-3 square are set
    ``erode``               set where all of the 3-by-3 square is set
    ``dilate``              set where any of the 3-by-3 square is set
    ``perimeter``           set pixel with a clear pixel above, left, right or
                            below (the 4-connected edge of every shape)
    ``clean``               set pixel with at least one set neighbour
    ``fill``                set pixel, or clear pixel with 8 set neighbours
    ``endpoints``           set pixel with exactly one set neighbour
    ``branchpoints``        set pixel whose set neighbours form 3 or more runs
                            round the ring
    ``prune``               set pixel unless its 1 to 3 set neighbours form one
                            run round the ring (an end of a line, a corner tip,
                            or a one-pixel stub on a line)
    ``thin``                a sequence: Guo-Hall sub-iteration 1, then 2
    ``skeleton``            a sequence: Zhang-Suen sub-iteration 1, then 2
    ======================  ===================================================

    ``thin`` is algorithm A1 of Guo and Hall (1989). With x1..x8 the
    neighbours anticlockwise from the one on the right (E, NE, N, NW, W, SW,
    S, SE) and x9 = x1, a set pixel is deleted when C = 1, where C counts the
    i in 1..4 with x[2i-1] clear and x[2i] or x[2i+1] set; 2 <= min(N1, N2)
    <= 3, where N1 counts the k in 1..4 with x[2k-1] or x[2k] set and N2 those
    with x[2k] or x[2k+1] set; and, in sub-iteration 1, (x2 or x3 or not x8)
    and x1 is false, in sub-iteration 2 (x6 or x7 or not x4) and x5 is false.

    ``skeleton`` is the algorithm of Zhang and Suen (1984). With P2..P9 the
    neighbours clockwise from the one above (N, NE, E, SE, S, SW, W, NW), a
    set pixel is deleted when 2 to 6 neighbours are set, P2, P3, ..., P9, P2
    has exactly one step from clear to set, and, in sub-iteration 1, P2 P4 P6
    and P4 P6 P8 are not all set, in sub-iteration 2 P2 P4 P8 and P2 P6 P8
    (of each triple, at least one is clear).

    Run ``thin`` and ``skeleton`` with ``iterations=None`` for the skeleton;
    each round applies both sub-iterations. ``thin`` equals
    ``skimage.morphology.thin``, pixel for pixel. OpenCV's
    ``cv2.ximgproc.thinning`` gives ``skeleton`` with ``THINNING_ZHANGSUEN``,
    and with ``THINNING_GUOHALL`` it gives the two ``thin`` tables applied in
    the other order (``sequence("thin")[::-1]``), which puts its skeletons
    mostly one pixel beside ``thin``'s; both on an image with a clear frame
    (OpenCV never deletes the outermost pixels). ``skeleton`` is the
    published algorithm, not ``skimage.morphology.skeletonize``, which adds
    rules of its own and keeps fewer pixels.

    Examples
    --------
    >>> import nbrmapc
    >>> nbrmapc.tables()["erode"]
    'set where all 9 pixels are set (erosion by a 3-by-3 square)'
    """
    return {name: description for name, (description, _) in _RULES.items()}


@functools.lru_cache(maxsize=None)
def _built(name):
    # As make_lut(rule, 3) builds it; every rule gives bools, so no dtype needs checking.
    built = tuple(table_of(rule, 3) for rule in _known(name))
    for one in built:
        one.flags.writeable = False
    return built


def sequence(name):
    """Return the tables a name stands for, in the order they are applied.

    Parameters
    ----------
    name : str
        One of the names `tables` lists.

    Returns
    -------
    tuple of numpy.ndarray
        The 512-entry bool tables, read-only: one for a named table, two for
        ``thin`` and ``skeleton``.

    Raises
    ------
    ValueError
        If no table or sequence has that name.

    Examples
    --------
    >>> import nbrmapc
    >>> [t.size for t in nbrmapc.sequence("thin")]
    [512, 512]
    >>> len(nbrmapc.sequence("erode"))
    1
    """
    return _built(name)


def table(name):
    """Return a named table.

    Parameters
    ----------
    name : str
        One of the names `tables` lists, other than a sequence.

    Returns
    -------
    numpy.ndarray
        The 512-entry bool table, read-only (it is shared by every caller).

    Raises
    ------
    ValueError
        If no table has that name, or the name is a sequence (use `sequence`).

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
    built = _built(name)
    if len(built) != 1:
        raise ValueError(
            f"{name!r} is a sequence of {len(built)} tables, not one table; "
            f"sequence({name!r}) gives them and apply runs them"
        )
    return built[0]
