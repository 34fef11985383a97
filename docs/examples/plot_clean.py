"""
Isolated pixels: the clean table
================================

``clean`` clears every set pixel that has no set neighbour among its 8: salt noise, single-pixel
specks a scanner or a threshold leaves behind, without touching anything larger. Here the camera
picture above Otsu's threshold is sprinkled with 1 percent of random set pixels first.
"""
import os
import timeit

import matplotlib.pyplot as plt
import numpy as np
from skimage import data, filters, morphology

import nbrmapc

camera = data.camera()
salt = np.random.default_rng(0).random(camera.shape) < 0.01
image = (camera > filters.threshold_otsu(camera)) | salt
cleaned = nbrmapc.lookup(image, "clean")

fig, axes = plt.subplots(1, 2, figsize=(9, 4.6), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, cleaned), ("camera with salt noise", "clean")):
    ax.imshow(picture[:220, 150:370], cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scikit-image**
#
# ``skimage.morphology.remove_small_objects`` with ``min_size=2`` and 8-connected objects
# (``connectivity=2``) removes exactly the objects of one pixel, which gives the same pixels.
# Salt pixels that land next to each other or next to a shape stay, for both.

assert (cleaned == morphology.remove_small_objects(image, min_size=2, connectivity=2)).all()


def best(run, number=10):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'clean')": lambda: nbrmapc.lookup(image, "clean"),
    "skimage remove_small_objects": lambda: morphology.remove_small_objects(image, 2, connectivity=2),
}.items():
    print(f"  {name:34} {best(run):9.1f} us")
