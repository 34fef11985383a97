"""The benchmark pictures the Python comparisons share: random pixels and filled discs."""

import cv2
import numpy as np


def random_image(side, rng):
    return rng.random((side, side), dtype=np.float32) < 0.5


def blob_image(side, rng, smallest_radius=4):
    """Filled discs of radius `smallest_radius` to 60 at random until about 40% of the pixels are set,
    as in the C++ benchmark; discs of radius 16 and more outlive ten erosions."""
    canvas = np.zeros((side, side), dtype=np.uint8)
    while np.count_nonzero(canvas) < 0.4 * side * side:
        for _ in range(max(1, side * side // 20000)):
            centre = (int(rng.integers(side)), int(rng.integers(side)))
            cv2.circle(canvas, centre, int(rng.integers(smallest_radius, 61)), 1, thickness=-1)
    return canvas.view(bool)
