"""
Outlines: the perimeter table
=============================

``perimeter`` keeps the set pixels that have a clear pixel among their 4 edge neighbours (above,
left, right, below): the inner boundary of every shape, 8-connected and one pixel wide. It draws
outlines for display, measures a shape's boundary length, and gives the starting points of contour
tracing. Here it outlines the coins of scikit-image's coins picture above Otsu's threshold.
"""
import os
import timeit

import matplotlib.pyplot as plt
import scipy.ndimage as ndi
from skimage import data, filters

import nbrmapc

coins = data.coins()
image = coins > filters.threshold_otsu(coins)
outline = nbrmapc.lookup(image, "perimeter")

fig, axes = plt.subplots(1, 2, figsize=(9, 3.8), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, outline), ("coins, above Otsu's threshold", "perimeter")):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy**
#
# The image minus its erosion by the cross of 4 edge neighbours, with a clear outside, gives the
# same pixels.

cross = ndi.generate_binary_structure(2, 1)
assert (outline == (image & ~ndi.binary_erosion(image, cross, border_value=0))).all()


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'perimeter')": lambda: nbrmapc.lookup(image, "perimeter"),
    "image & ~binary_erosion(image, cross)": lambda: image & ~ndi.binary_erosion(image, cross),
}.items():
    print(f"  {name:38} {best(run):9.1f} us")
