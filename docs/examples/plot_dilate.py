"""
Dilation: the dilate table
==========================

One pass of ``dilate`` sets a pixel where any of the 9 pixels of its 3-by-3 neighbourhood is set,
so every shape grows by a layer one pixel thick. Dilation joins the broken strokes of a scan, closes
small gaps, and is the first half of a closing (dilate, then erode). Here it thickens the thin
strokes of scikit-image's text picture.
"""
import os
import timeit

import cv2
import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data, filters

import nbrmapc

text = data.text()
image = text < filters.threshold_otsu(text)  # the dark letters set
dilated = nbrmapc.apply(image, "dilate", iterations=2)

fig, axes = plt.subplots(2, 1, figsize=(8, 6), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, dilated), ("text, below Otsu's threshold", "dilate, 2 passes")):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy and OpenCV**
#
# ``scipy.ndimage.binary_dilation`` with a 3-by-3 square gives the same pixels, and so does
# ``cv2.dilate`` with a 3-by-3 kernel on the image as bytes (its default border never adds a
# pixel); both are checked, then timed for one pass.

square = np.ones((3, 3), bool)
kernel = np.ones((3, 3), np.uint8)
as_bytes = image.view(np.uint8)
one_pass = nbrmapc.lookup(image, "dilate")
assert (one_pass == ndi.binary_dilation(image, square)).all()
assert (one_pass == cv2.dilate(as_bytes, kernel).astype(bool)).all()


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'dilate')": lambda: nbrmapc.lookup(image, "dilate"),
    "scipy.ndimage.binary_dilation": lambda: ndi.binary_dilation(image, square),
    "cv2.dilate": lambda: cv2.dilate(as_bytes, kernel),
}.items():
    print(f"  {name:34} {best(run):9.1f} us")
