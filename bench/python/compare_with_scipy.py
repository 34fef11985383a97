"""Times nbrmapc.lookup against what a NumPy user would write with scipy.ndimage, side by side."""

import os
import sys
import time

import numpy as np
import scipy.ndimage as ndi

import nbrmapc

SIDE = 4096
REPEATS = 5
WEIGHTS_3BY3 = np.array([[1, 8, 64], [2, 16, 128], [4, 32, 256]])
SQUARE = np.ones((3, 3), dtype=bool)


def scipy_lookup(image, lut):
    """Any 3-by-3 table: the neighbourhood index by correlation, then the table indexed by it."""
    index = ndi.correlate(image.view(np.uint8), WEIGHTS_3BY3, output=np.uint16, mode="constant", cval=0)
    return lut[index]


def scipy_life(image):
    """The Game of Life as usually written: count the neighbours, then apply the rule."""
    neighbours = ndi.convolve(image.view(np.uint8), SQUARE.astype(np.uint8), mode="constant", cval=0) - image
    return (neighbours == 3) | (image & (neighbours == 2))


def best_seconds(fn):
    """The fastest of a few runs, so that another process's burst does not count."""
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def cases(image):
    """(name, nbrmapc's call, the scipy call a user would make) for one image."""
    life, erode, dilate = nbrmapc.table("life"), nbrmapc.table("erode"), nbrmapc.table("dilate")
    return [
        ("life, any table", lambda: nbrmapc.lookup(image, life), lambda: scipy_lookup(image, life)),
        ("life, neighbour count", lambda: nbrmapc.lookup(image, life), lambda: scipy_life(image)),
        ("erode", lambda: nbrmapc.lookup(image, erode), lambda: ndi.binary_erosion(image, SQUARE)),
        ("dilate", lambda: nbrmapc.lookup(image, dilate), lambda: ndi.binary_dilation(image, SQUARE)),
    ]


def main():
    rng = np.random.default_rng(0)
    images = {
        "Fortran order": np.asfortranarray(rng.random((SIDE, SIDE)) < 0.5),
        "C order": rng.random((SIDE, SIDE)) < 0.5,
    }
    print(f"{SIDE}x{SIDE} random bool image, best of {REPEATS}; nbrmapc on all {os.cpu_count()} CPUs, scipy on one")
    print(f"{'case':<24}{'layout':<15}{'nbrmapc ms':>12}{'scipy ms':>12}{'nbrmapc/scipy':>15}")
    for layout, image in images.items():
        for name, ours, theirs in cases(image):
            if not np.array_equal(ours(), theirs()):
                print(f"nbrmapc and scipy disagree on {name} ({layout})", file=sys.stderr)
                return 1
            t_ours, t_theirs = best_seconds(ours), best_seconds(theirs)
            print(f"{name:<24}{layout:<15}{t_ours * 1e3:>12.1f}{t_theirs * 1e3:>12.1f}{t_ours / t_theirs:>15.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
