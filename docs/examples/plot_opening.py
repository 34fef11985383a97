"""
Footprints: a scan cleaned by an opening, gaps closed by a closing
==================================================================

`nbrmapc.opening` by a disk removes every speck the disk does not fit in and keeps the rest of
the shapes where they were; `nbrmapc.closing` by a short row fills the gaps between strokes that
are narrower than it. Here the coins picture above Otsu's threshold, with 2 percent salt noise,
is opened by ``disk(2)``, and the text of the page picture, dark pixels set, is closed by a row of
seven pixels so that the letters of a word run together.
"""
import os
import timeit

import cv2
import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data, filters, morphology

import nbrmapc

coins = data.coins()
salt = np.random.default_rng(0).random(coins.shape) < 0.02
noisy = (coins > filters.threshold_otsu(coins)) | salt
opened = nbrmapc.opening(noisy, morphology.disk(2))

page = data.page()
text = page < filters.threshold_otsu(page)
row = np.ones((1, 7), dtype=bool)
closed = nbrmapc.closing(text, row)

fig, axes = plt.subplots(2, 2, figsize=(9, 6.4))
pictures = [
    (noisy, "coins with salt noise"),
    (opened, "opening by disk(2)"),
    (text, "page text"),
    (closed, "closing by a row of 7"),
]
for ax, (picture, title) in zip(axes.flat, pictures):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy and OpenCV**
#
# ``scipy.ndimage.binary_opening`` and ``binary_closing`` with the footprint as ``structure`` give
# the same pixels, as they do for every footprint. OpenCV's erode and then dilate agree for the
# opening here: the disk is symmetric and odd-sized, so OpenCV's anchor is scipy's origin. Its
# default outside is one that changes no pixel, so both steps are given a clear one.

assert (opened == ndi.binary_opening(noisy, structure=morphology.disk(2))).all()
assert (closed == ndi.binary_closing(text, structure=row)).all()
kernel = morphology.disk(2).astype(np.uint8)
pixels = noisy.astype(np.uint8)
eroded = cv2.erode(pixels, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=0)
cv2_opened = cv2.dilate(eroded, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=0)
assert (opened == cv2_opened.astype(bool)).all()


def best(run, number=10):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc and OpenCV),")
print(f"an opening by disk(2) on {noisy.shape}:")
for name, run in {
    "nbrmapc.opening": lambda: nbrmapc.opening(noisy, morphology.disk(2)),
    "scipy binary_opening": lambda: ndi.binary_opening(noisy, structure=morphology.disk(2)),
    "cv2 erode, then dilate": lambda: cv2.dilate(
        cv2.erode(pixels, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=0),
        kernel,
        borderType=cv2.BORDER_CONSTANT,
        borderValue=0,
    ),
}.items():
    print(f"  {name:24} {best(run):9.1f} us")
