"""
Pinholes: the fill table
========================

``fill`` sets every clear pixel whose 8 neighbours are all set, and keeps every set pixel: it fills
the one-pixel holes (pepper noise) inside shapes and changes nothing else. Here the coins above
Otsu's threshold get 3 percent of random clear pixels first.
"""
import os
import timeit

import matplotlib.pyplot as plt
import numpy as np
from skimage import data, filters, morphology

import nbrmapc

coins = data.coins()
pepper = np.random.default_rng(0).random(coins.shape) < 0.03
image = (coins > filters.threshold_otsu(coins)) & ~pepper
filled = nbrmapc.lookup(image, "fill")

fig, axes = plt.subplots(1, 2, figsize=(9, 3.8), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, filled), ("coins with pepper noise", "fill")):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **Against scikit-image**
#
# ``skimage.morphology.remove_small_holes`` with ``area_threshold=2`` and 8-connected holes
# (``connectivity=2``) fills the holes of one pixel. Inside the image that gives the same pixels;
# on the image's edge it differs, as ``fill`` counts the outside as clear, so a clear pixel on the
# edge never has 8 set neighbours, while scikit-image fills it when its neighbours inside are set.

with_skimage = morphology.remove_small_holes(image, area_threshold=2, connectivity=2)
inside = (slice(1, -1), slice(1, -1))
assert (filled[inside] == with_skimage[inside]).all()
print(f"pixels that differ on the image's edge: {int((filled != with_skimage).sum())}")


def best(run, number=10):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'fill')": lambda: nbrmapc.lookup(image, "fill"),
    "skimage remove_small_holes": lambda: morphology.remove_small_holes(image, 2, connectivity=2),
}.items():
    print(f"  {name:34} {best(run):9.1f} us")
