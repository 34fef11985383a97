"""
Erosion: the erode table
========================

One pass of ``erode`` keeps a pixel set where all 9 pixels of its 3-by-3 neighbourhood are set,
so every shape loses a layer one pixel thick. Erosion removes specks and thin protrusions, cuts
narrow bridges between shapes, and is the first half of an opening (erode, then dilate). With
``iterations=k`` it erodes by a (2k+1)-by-(2k+1) square. Outside the image counts as clear, so
shapes also erode from the image's edge; ``border=True`` counts it as set.
"""
import os
import timeit

import cv2
import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data, filters, morphology

import nbrmapc

image = ~data.horse()  # the horse set, the background clear
eroded = nbrmapc.apply(image, "erode", iterations=5)

fig, axes = plt.subplots(1, 2, figsize=(8, 4), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, eroded), ("horse", "erode, 5 passes")):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy and OpenCV**
#
# ``scipy.ndimage.binary_erosion`` with a 3-by-3 square and ``border_value=0`` gives the same
# pixels, and so does ``cv2.erode`` with a constant clear border, on the image as bytes. Both are
# checked here before they are timed, one pass each.

square = np.ones((3, 3), bool)
kernel = np.ones((3, 3), np.uint8)
one_pass = nbrmapc.lookup(image, "erode")
with_scipy = ndi.binary_erosion(image, square, border_value=0)
as_bytes = image.view(np.uint8)
with_opencv = cv2.erode(as_bytes, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=0)
assert (one_pass == with_scipy).all() and (one_pass == with_opencv.astype(bool)).all()


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'erode')": lambda: nbrmapc.lookup(image, "erode"),
    "scipy.ndimage.binary_erosion": lambda: ndi.binary_erosion(image, square),
    "cv2.erode": lambda: cv2.erode(as_bytes, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=0),
}.items():
    print(f"  {name:34} {best(run):9.1f} us")

######################################################################
# **The image's edge:** ``border=True``
#
# The horse keeps clear of the image's edge, so the outside makes no difference there. The camera
# man's bright sky runs off the picture: with the outside clear (the default) erosion eats into it
# from the edge as well, with ``border=True`` the outside counts as set and the sky keeps its edge.
# ``skimage.morphology.binary_erosion``, which pads erosion with set pixels, gives the
# ``border=True`` result.

camera = data.camera()
sky = camera > filters.threshold_otsu(camera)
clear_outside = nbrmapc.apply(sky, "erode", iterations=8)
set_outside = nbrmapc.apply(sky, "erode", iterations=8, border=True)
assert (nbrmapc.lookup(sky, "erode", border=True) == morphology.binary_erosion(sky, square)).all()

fig, axes = plt.subplots(1, 3, figsize=(11, 4), sharex=True, sharey=True)
for ax, picture, title in zip(
    axes, (sky, clear_outside, set_outside), ("camera", "8 passes, outside clear", "8 passes, border=True")
):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()
