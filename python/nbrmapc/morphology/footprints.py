"""Footprints: the check of one given as an array, the named shapes by their sizes, and 0/1 text files.

The named shapes are cell for cell those of ``skimage.morphology`` of the same
name and sizes, so a footprint named on the command line is the one a script builds.
"""

import numpy as np

#: scipy.ndimage's default footprint for a 2-d image: the pixel and its four edge neighbours.
CROSS = np.array([[0, 1, 0], [1, 1, 1], [0, 1, 0]], dtype=bool)


def as_footprint(footprint):
    """`footprint` as a 2-d bool array (None: `CROSS`); ValueError or TypeError naming it otherwise.

    bool arrays are taken as they are; integer and float arrays only if they
    hold nothing but 0 and 1, since reading 0.5 or NaN as set would guess.
    """
    if footprint is None:
        return CROSS
    try:
        found = np.asarray(footprint)
    except ValueError as error:  # rows of unequal lengths
        raise ValueError(f"footprint must be a 2-d array of truth values: {error}") from None
    if found.dtype != np.bool_ and found.dtype.kind not in "iuf":
        raise TypeError(f"footprint must be an array of truth values (bool, or 0 and 1), not {found.dtype}")
    if found.ndim != 2:
        raise ValueError(f"footprint must be 2-d (rows, columns), not {found.ndim}-d")
    if 0 in found.shape:
        raise ValueError(f"footprint must have at least one row and one column, not shape {found.shape}")
    if found.dtype == np.bool_:
        return found
    truth = found != 0
    if not np.array_equal(truth, found == 1):
        odd = found[(found != 0) & (found != 1)].flat[0]
        raise ValueError(f"footprint must hold only truth values (0 and 1, or bool), not {odd!r}")
    return truth


def square(width):
    """A `width`-by-`width` square."""
    return np.ones((width, width), dtype=bool)


def rectangle(rows, columns):
    """A `rows`-by-`columns` rectangle."""
    return np.ones((rows, columns), dtype=bool)


def _offsets(radius):
    return np.abs(np.arange(-radius, radius + 1))


def diamond(radius):
    """The cells within `radius` steps along rows and columns of the centre: a square on its corner."""
    steps = _offsets(radius)
    return steps[:, None] + steps[None, :] <= radius


def disk(radius):
    """The cells whose centres lie within `radius` of the centre's."""
    steps = _offsets(radius)
    return steps[:, None] ** 2 + steps[None, :] ** 2 <= radius**2


def octagon(m, n):
    """An octagon ``m + 2 * n`` cells across: straight sides of `m` cells, slanted ones over `n` rows."""
    side = m + 2 * n
    r, c = np.indices((side, side))
    last = side - 1
    return (r + c >= n) & (c - r <= m + n - 1) & (r - c <= m + n - 1) & (r + c <= last + m + n - 1)


def star(a):
    """A square of ``2 * a + 1`` cells with a diamond of the same reach to its sides' middles over it."""
    if a == 1:
        return square(3)
    width, rim = 2 * a + 1, a // 2
    side = width + 2 * rim
    shape = diamond((side - 1) // 2)
    shape[rim : width + rim, rim : width + rim] = True
    return shape


#: Each named shape, the sizes it takes and the least value of each.
NAMED = {
    "square": (square, ("WIDTH",), 1),
    "rectangle": (rectangle, ("ROWS", "COLUMNS"), 1),
    "diamond": (diamond, ("RADIUS",), 0),
    "disk": (disk, ("RADIUS",), 0),
    "octagon": (octagon, ("M", "N"), 0),
    "star": (star, ("A",), 1),
}

_SEPARATORS = {"rectangle": "x", "octagon": ":"}

#: The largest reach (``side // 2``, cells from the origin to the far edge) of a named footprint.
#: Named by its sizes, a footprint is built before anything else is checked, so a mistyped size
#: (``disk:100000``, 40 GB of cells) would take the machine's memory; no real use comes near this.
MAX_REACH = 2048

# The rows and columns each named shape has for its sizes, known before it is built.
_SIDES = {
    "square": lambda width: (width, width),
    "rectangle": lambda rows, columns: (rows, columns),
    "diamond": lambda radius: (2 * radius + 1,) * 2,
    "disk": lambda radius: (2 * radius + 1,) * 2,
    "octagon": lambda m, n: (m + 2 * n,) * 2,
    "star": lambda a: (2 * a + 1 + 2 * (a // 2),) * 2 if a > 1 else (3, 3),
}


def spelling(name):
    """How the shape `name` is written with its sizes: ``disk:RADIUS``, ``rectangle:ROWSxCOLUMNS``."""
    _, sizes, _ = NAMED[name]
    return f"{name}:{_SEPARATORS.get(name, '').join(sizes)}"


def named_footprint(text):
    """The footprint that `text` names with its sizes (``disk:15``, ``rectangle:5x20``, ``octagon:3:2``).

    ValueError, in one line that says how the shape is written, for an unknown
    name or sizes that are missing, not whole numbers, too small, or so large
    that the footprint reaches more than `MAX_REACH` cells from its origin.
    """
    name, _, given = text.partition(":")
    if name not in NAMED:
        known = ", ".join(spelling(one) for one in NAMED)
        raise ValueError(f"{text!r} names no footprint; the shapes are {known}")
    build, sizes, least = NAMED[name]
    parts = given.split(_SEPARATORS.get(name, "\0")) if given else []
    if len(parts) != len(sizes) or not all(part.strip().isdigit() for part in parts):
        raise ValueError(f"{text!r}: write the footprint as {spelling(name)}, in whole numbers")
    values = [int(part) for part in parts]
    if name == "octagon" and values[0] < 1:
        raise ValueError(f"{text!r}: an octagon's M must be at least 1")
    if any(value < least for value in values):
        raise ValueError(f"{text!r}: the sizes of a {name} must be at least {least}")
    reach = max(_SIDES[name](*values)) // 2
    if reach > MAX_REACH:
        raise ValueError(
            f"{text!r} reaches {reach} pixels from its origin, "
            f"more than the {MAX_REACH} a named footprint may"
        )
    return build(*values)


def read_footprint(path):
    """The footprint in a text file: one row a line, each cell 0 or 1, cells apart or run together.

    ValueError naming the file and line for anything else, rows of unequal
    lengths included; OSError if it cannot be read.
    """
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    rows = []
    for number, line in enumerate(lines, 1):
        cells = "".join(line.split())
        if not cells:
            continue
        if set(cells) - {"0", "1"}:
            raise ValueError(f"{path}:{number}: a footprint's rows hold only 0 and 1, not {line.strip()!r}")
        if rows and len(cells) != len(rows[0]):
            raise ValueError(f"{path}:{number}: a row of {len(cells)} cells after rows of {len(rows[0])}")
        rows.append([cell == "1" for cell in cells])
    if not rows:
        raise ValueError(f"{path}: the file holds no rows of 0 and 1")
    return np.array(rows, dtype=bool)
