"""Binary pictures to test on: scikit-image's bundled sample images, thresholded, and synthetic shapes."""

import functools

import numpy as np
import pytest
import scipy.ndimage as ndi

NAMES = ["horse", "text", "coins", "camera", "page"]


@functools.lru_cache(maxsize=None)
def picture(name):
    """A sample image as a bool mask: the horse's silhouette, the others above Otsu's threshold."""
    data = pytest.importorskip("skimage.data")
    from skimage.filters import threshold_otsu

    image = np.asarray(getattr(data, name)())
    mask = ~image if image.dtype == np.bool_ else image > threshold_otsu(image)
    mask.flags.writeable = False
    return mask


def shapes():
    """Synthetic shapes whose skeletons branch, bend and close: a cross, a ring, a letter, noise."""
    cross = np.zeros((41, 41), dtype=bool)
    cross[18:23, 4:37] = True
    cross[4:37, 18:23] = True
    yy, xx = np.mgrid[:48, :48]
    ring = (np.hypot(yy - 24, xx - 24) < 20) & (np.hypot(yy - 24, xx - 24) > 11)
    letter = np.zeros((30, 26), dtype=bool)
    letter[3:27, 3:8] = True
    letter[3:8, 3:23] = True
    letter[13:18, 3:18] = True
    noise = np.random.default_rng(7).random((60, 70)) < 0.55
    edge = np.ones((12, 20), dtype=bool)  # set to the image's edge on every side
    return {"cross": cross, "ring": ring, "letter F": letter, "noise": noise, "full": edge}


def spiral(side, pitch):
    """One path winding inwards from the top-left corner, `pitch` rows or columns between turns."""
    image = np.zeros((side, side), dtype=bool)
    r = c = 0
    image[0, 0] = True
    length = side - 1
    steps = [(0, 1), (1, 0), (0, -1), (-1, 0)]
    turn = 0
    while length > 0:
        dr, dc = steps[turn % 4]
        image[r + dr * np.arange(1, length + 1), c + dc * np.arange(1, length + 1)] = True
        r, c = r + dr * length, c + dc * length
        if turn >= 2 and turn % 2 == 0:
            length -= pitch
        turn += 1
    return image


def blobs(shape, seed):
    """Smooth shapes with holes, some cut by the edge."""
    noise = ndi.gaussian_filter(np.random.default_rng(seed).random(shape), 3)
    return (noise > 0.5) & ~(np.abs(noise - 0.53) < 0.004)
