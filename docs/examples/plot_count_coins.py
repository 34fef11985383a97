"""
Counting coins: fill the holes, drop what the edge cuts, label
==============================================================

A threshold rarely gives whole objects: the coins' bright rims are set, but their darker reliefs
leave holes inside them, and specks of the background pass it too. `nbrmapc.fill_holes` sets every
clear region that does not reach the image's edge, `nbrmapc.remove_small_objects` removes the
specks (those of fewer than 64 pixels, its default), `nbrmapc.clear_border` drops every object
that touches the edge, whose size and shape the picture cannot tell, and `nbrmapc.label` numbers
what is left, one label for each coin, and counts it. Here the coins above Otsu's threshold: the
light paper at the top is set too, and reaches the edge, so it goes with the one coin it touches.
"""
import os
import random
import timeit

import cv2
import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import color, data, filters, morphology, segmentation

import nbrmapc

coins = data.coins()
binary = coins > filters.threshold_otsu(coins)
filled = nbrmapc.fill_holes(binary)
kept = nbrmapc.remove_small_objects(filled)
whole = nbrmapc.clear_border(kept)
labels, count = nbrmapc.label(whole)
print(f"{count} coins")

fig, axes = plt.subplots(2, 2, figsize=(9, 7.2), sharex=True, sharey=True)
pictures = [
    (binary, "above Otsu's threshold"),
    (filled, "fill_holes"),
    (whole, "remove_small_objects, then clear_border"),
    (color.label2rgb(labels, bg_label=0), f"label: {count} coins"),
]
for ax, (picture, title) in zip(axes.flat, pictures):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy, scikit-image and OpenCV**
#
# ``scipy.ndimage.binary_fill_holes`` fills the same holes: both take the holes as 4-connected
# by default (scipy's default structure is the cross). OpenCV's way is a flood fill from the edge:
# pad the image with a clear frame, so that the frame joins every clear pixel on the edge, fill
# from a corner, and set whatever the fill did not reach. scikit-image's `remove_small_objects`
# and `clear_border` give the same pixels, and ``scipy.ndimage.label`` the same labels, numbered
# alike (in the order of each object's first pixel, row by row). OpenCV's `connectedComponents`
# finds the same objects and as many, but does not promise that order, so only the objects are
# compared.


def cv2_fill_holes(image):
    """Every pixel that a 4-connected flood fill from outside the image does not reach."""
    padded = np.pad(image, 1).astype(np.uint8)
    cv2.floodFill(padded, None, (0, 0), 2, flags=4)
    return padded[1:-1, 1:-1] != 2


def same_objects(one, other):
    """Whether two labellings have the same objects, whatever their numbers: the same background,
    and each label of one paired with exactly one label of the other."""
    if ((one == 0) != (other == 0)).any():
        return False
    pairs = set(zip(one[one != 0].tolist(), other[other != 0].tolist()))
    return len(pairs) == len({mine for mine, _ in pairs}) == len({theirs for _, theirs in pairs})


assert (filled == ndi.binary_fill_holes(binary)).all()
assert (filled == cv2_fill_holes(binary)).all()
assert (kept == morphology.remove_small_objects(filled, 64)).all()
assert (whole == segmentation.clear_border(kept)).all()
scipy_labels, scipy_count = ndi.label(whole)
assert scipy_count == count and (scipy_labels == labels).all()
cv2_count, cv2_labels = cv2.connectedComponents(whole.astype(np.uint8), connectivity=4, ltype=cv2.CV_32S)
assert cv2_count - 1 == count and same_objects(labels, cv2_labels)

######################################################################
# **Timed side by side**
#
# Each round times every call once, in a new random order, so that whatever else the machine runs
# weighs on all of them alike; the best and the worst round are given, per call, and the best as
# a multiple of nbrmapc's. The picture is small, so the time of a call is mostly its fixed cost;
# the picture repeated 4 by 4 times shows how each one grows.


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


def show(title, runs):
    times = side_by_side(runs)
    ours = times[next(iter(runs))][0]
    print(title)
    for name, (best, worst) in times.items():
        print(f"  {name:34} {best:10.1f} us {worst:10.1f} us {best / ours:7.2f}")


def steps(binary):
    """Each step's calls on the image it takes in the chain from `binary`, nbrmapc's first."""
    filled = nbrmapc.fill_holes(binary)
    kept = nbrmapc.remove_small_objects(filled)
    whole = nbrmapc.clear_border(kept)
    pixels = whole.astype(np.uint8)
    return {
        "fill holes": {
            "nbrmapc.fill_holes": lambda: nbrmapc.fill_holes(binary),
            "scipy binary_fill_holes": lambda: ndi.binary_fill_holes(binary),
            "cv2 floodFill from the edge": lambda: cv2_fill_holes(binary),
        },
        "remove small objects": {
            "nbrmapc.remove_small_objects": lambda: nbrmapc.remove_small_objects(filled),
            "skimage remove_small_objects": lambda: morphology.remove_small_objects(filled),
        },
        "clear the border": {
            "nbrmapc.clear_border": lambda: nbrmapc.clear_border(kept),
            "skimage clear_border": lambda: segmentation.clear_border(kept),
        },
        "label": {
            "nbrmapc.label": lambda: nbrmapc.label(whole),
            "scipy label": lambda: ndi.label(whole),
            "cv2 connectedComponents": lambda: cv2.connectedComponents(
                pixels, connectivity=4, ltype=cv2.CV_32S
            ),
        },
    }


cpus = len(os.sched_getaffinity(0))
load = os.getloadavg()[0]
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc and OpenCV; load {load:.1f}),")
print("per call: the best and the worst of 7 rounds, and the best as a multiple of nbrmapc's.")
for image in (binary, np.tile(binary, (4, 4))):
    for step, runs in steps(image).items():
        show(f"{step}, {image.shape[0]} by {image.shape[1]}:", runs)
