"""
Game of Life: the life table
============================

``life`` is one generation of Conway's Game of Life as a 3-by-3 table: a set pixel survives with 2
or 3 set neighbours, a clear pixel is born with exactly 3, every other pixel is clear. Started from
a real picture (the camera man above Otsu's threshold), large solid areas die from their edges
inwards and noisy regions break up into the game's familiar still lifes and oscillators. The table
is a good test of any neighbourhood code: every one of its 512 entries matters.
"""
import os
import timeit

import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data, filters

import nbrmapc

camera = data.camera()
image = camera > filters.threshold_otsu(camera)
generation = nbrmapc.lookup(image, "life")
later = nbrmapc.apply(image, "life", iterations=30)

fig, axes = plt.subplots(1, 3, figsize=(10, 3.6), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, generation, later), ("start", "1 generation", "30 generations")):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy**
#
# Counting the neighbours with ``scipy.ndimage.convolve`` (a clear outside) and applying the rule
# gives the same generation.

as_bytes = image.view(np.uint8)
ring = np.array([[1, 1, 1], [1, 0, 1], [1, 1, 1]], np.uint8)


def with_scipy(cells):
    neighbours = ndi.convolve(cells, ring, mode="constant")
    return (neighbours == 3) | ((cells == 1) & (neighbours == 2))


assert (generation == with_scipy(as_bytes)).all()


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one generation on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'life')": lambda: nbrmapc.lookup(image, "life"),
    "scipy.ndimage.convolve and the rule": lambda: with_scipy(as_bytes),
}.items():
    print(f"  {name:36} {best(run):9.1f} us")
