"""
Specks on a page: remove the objects below a size
==================================================

A scanned page, thresholded, keeps the letters and a scatter of specks: dust, grain, the faint
marks between the lines. `nbrmapc.remove_small_objects` removes every object of fewer pixels than
a size and keeps the others as they are, pixel for pixel, however thin their strokes. Here the
text of the page picture, its dark pixels set by Sauvola's local threshold, loses the objects of
fewer than 5 pixels, with the pixels that touch at a corner counted as one object
(``connectivity=8``), so that a letter's diagonal strokes hold together. An opening, by contrast,
removes whatever its footprint does not fit in, and with the specks the strokes one pixel wide.
"""
import os
import random
import timeit

import cv2
import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data, filters, morphology

import nbrmapc

page = data.page()
text = page < filters.threshold_sauvola(page, window_size=25)
cleaned = nbrmapc.remove_small_objects(text, 5, connectivity=8)
opened = nbrmapc.opening(text, np.ones((2, 2), dtype=bool))
before, after = nbrmapc.label(text, connectivity=8)[1], nbrmapc.label(cleaned, connectivity=8)[1]
print(f"{before} objects, {after} once those of fewer than 5 pixels are removed")

fig, axes = plt.subplots(3, 1, figsize=(8, 10.5), sharex=True, sharey=True)
pictures = [
    (text, f"dark pixels: {before} objects"),
    (cleaned, f"remove_small_objects(text, 5, connectivity=8): {after} objects"),
    (opened, "for contrast, an opening by a 2-by-2 square"),
]
for ax, (picture, title) in zip(axes, pictures):
    ax.imshow(picture, cmap="gray", interpolation="nearest")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scikit-image, scipy and OpenCV**
#
# ``skimage.morphology.remove_small_objects`` with ``connectivity=2`` gives the same pixels. scipy
# and OpenCV have no such function, but the labelling each one has makes it in three lines: label
# the objects, count each label's pixels, and keep the labels of 5 pixels or more. OpenCV's
# `connectedComponentsWithStats` counts the pixels as it labels.


def scipy_remove_small_objects(image, min_size):
    labels, _ = ndi.label(image, structure=np.ones((3, 3)))
    keep = np.bincount(labels.ravel()) >= min_size
    keep[0] = False
    return keep[labels]


def cv2_remove_small_objects(image, min_size):
    _, labels, stats, _ = cv2.connectedComponentsWithStats(image.astype(np.uint8), connectivity=8)
    keep = stats[:, cv2.CC_STAT_AREA] >= min_size
    keep[0] = False
    return keep[labels]


assert (cleaned == morphology.remove_small_objects(text, 5, connectivity=2)).all()
assert (cleaned == scipy_remove_small_objects(text, 5)).all()
assert (cleaned == cv2_remove_small_objects(text, 5)).all()

######################################################################
# **Timed side by side**
#
# Each round times every call once, in a new random order, so that whatever else the machine runs
# weighs on all of them alike; the best and the worst round are given, per call, and the best as
# a multiple of nbrmapc's. The page is small, so the time of a call is mostly its fixed cost; the
# page repeated 4 by 4 times shows how each one grows.


def side_by_side(runs, rounds=7, number=10):
    """{name: (best, worst)} per call in microseconds, the rounds interleaved in a random order."""
    order = random.Random(0)
    times = {name: [] for name in runs}
    for _ in range(rounds):
        names = list(runs)
        order.shuffle(names)
        for name in names:
            times[name].append(timeit.timeit(runs[name], number=number) / number * 1e6)
    return {name: (min(spent), max(spent)) for name, spent in times.items()}


cpus = len(os.sched_getaffinity(0))
load = os.getloadavg()[0]
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc and OpenCV; load {load:.1f}),")
print("per call: the best and the worst of 7 rounds, and the best as a multiple of nbrmapc's.")
for image in (text, np.tile(text, (4, 4))):
    times = side_by_side(
        {
            "nbrmapc.remove_small_objects": lambda: nbrmapc.remove_small_objects(image, 5, connectivity=8),
            "skimage remove_small_objects": lambda: morphology.remove_small_objects(image, 5, connectivity=2),
            "scipy label, then sizes": lambda: scipy_remove_small_objects(image, 5),
            "cv2 with stats, then sizes": lambda: cv2_remove_small_objects(image, 5),
        }
    )
    ours = times["nbrmapc.remove_small_objects"][0]
    print(f"{image.shape[0]} by {image.shape[1]}:")
    for name, (best, worst) in times.items():
        print(f"  {name:34} {best:10.1f} us {worst:10.1f} us {best / ours:7.2f}")
