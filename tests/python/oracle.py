"""The lookup computed independently: scipy's correlation with the weight kernel, then indexing."""

import math

import numpy as np
from scipy import ndimage

# Weights by (row offset, column offset), as the module's index documents them.
WEIGHTS = {
    2: np.array([[1, 4], [2, 8]]),
    3: np.array([[1, 8, 64], [2, 16, 128], [4, 32, 256]]),
}
# The 2-by-2 kernel covers offsets 0 and +1, the 3-by-3 kernel -1 to +1.
ORIGIN = {2: -1, 3: 0}


def neighbourhood_index(image, size, outside=False):
    """The index of every pixel of a 2-d image of 0/1 values, neighbours outside counted as `outside`."""
    return ndimage.correlate(
        np.asarray(image, dtype=np.int64),
        WEIGHTS[size],
        mode="constant",
        cval=int(outside),
        origin=ORIGIN[size],
    )


def lookup_oracle(image, lut, outside=False):
    """What lookup(image, lut) must return, rows first and further axes as columns in Fortran order."""
    image = np.asarray(image) != 0
    table = np.asarray(lut).reshape(-1)
    size = {16: 2, 512: 3}[table.size]
    rows = image.shape[0] if image.ndim else 1
    flat = image.reshape(rows, math.prod(image.shape[1:]), order="F")
    return table[neighbourhood_index(flat, size, outside)].reshape(image.shape, order="F")


def planes_oracle(image, lut, outside=False):
    """lookup_oracle on every 2-d plane image[k...] of a stack (its leading axes) on its own."""
    image = np.asarray(image) != 0
    result = np.empty(image.shape, dtype=np.asarray(lut).dtype)
    for plane in np.ndindex(image.shape[:-2]):
        result[plane] = lookup_oracle(image[plane], lut, outside)
    return result


def neighbour_count(board):
    """How many of each pixel's eight neighbours are set, counted by shifting a zero-padded board."""
    padded = np.pad(np.asarray(board, dtype=np.int64), 1)
    rows, cols = board.shape
    return sum(
        padded[1 + dr : 1 + dr + rows, 1 + dc : 1 + dc + cols]
        for dr in (-1, 0, 1)
        for dc in (-1, 0, 1)
        if (dr, dc) != (0, 0)
    )


# The eight neighbours clockwise from the one above, as (row offset, column offset).
RING = [(-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1), (0, -1), (-1, -1)]


def ring_neighbours(board, outside=False):
    """Each pixel's eight neighbours clockwise from the one above, as eight shifted boards."""
    padded = np.pad(np.asarray(board, dtype=bool), 1, constant_values=outside)
    rows, cols = board.shape
    return [padded[1 + dr : 1 + dr + rows, 1 + dc : 1 + dc + cols] for dr, dc in RING]


def neighbour_runs(board):
    """How many separate runs of set pixels each pixel's ring of eight neighbours holds."""
    ring = ring_neighbours(board)
    return sum((~ring[k] & ring[(k + 1) % 8]).astype(int) for k in range(8))
