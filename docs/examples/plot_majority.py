"""
Majority vote: the majority table
=================================

``majority`` sets a pixel where at least 5 of the 9 pixels of its 3-by-3 neighbourhood are set: a
median filter for binary images. One pass removes isolated specks and fills pinholes while it
keeps the shapes' outlines, which makes it the first clean-up of a noisy scan. Here it is the
scan bundled with nbrmapc (``examples/images/scan.png``), its dark text taken as set, as the
command line's ``--invert`` does.
"""
import os
import pathlib
import timeit

import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from PIL import Image

import nbrmapc

scan = pathlib.Path("../../examples/images/scan.png")  # from docs/examples/, where the gallery runs it
image = np.asarray(Image.open(scan).convert("L")) < 128  # the dark text set
cleaned = nbrmapc.lookup(image, "majority")

fig, axes = plt.subplots(1, 2, figsize=(9, 3.5), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, cleaned), ("the bundled scan", "majority, one pass")):
    ax.imshow(~picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy**
#
# ``scipy.ndimage.median_filter`` with ``size=3`` and a clear outside (``mode="constant"``) gives
# the same pixels: the median of nine 0s and 1s is 1 exactly when five or more are 1.

as_bytes = image.view(np.uint8)
assert (cleaned == ndi.median_filter(as_bytes, size=3, mode="constant").astype(bool)).all()


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {image.shape}:")
for name, run in {
    "nbrmapc.lookup(image, 'majority')": lambda: nbrmapc.lookup(image, "majority"),
    "scipy.ndimage.median_filter": lambda: ndi.median_filter(as_bytes, size=3, mode="constant"),
}.items():
    print(f"  {name:34} {best(run):9.1f} us")
