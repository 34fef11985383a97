"""
Majority vote: the majority table
=================================

``majority`` sets a pixel where at least 5 of the 9 pixels of its 3-by-3 neighbourhood are set: a
median filter for binary images. One pass removes isolated specks and fills pinholes while it
keeps the shapes' outlines, which makes it the first clean-up of a noisy scan. Here it is the
scan in nbrmapc's sources (``examples/images/scan.png``), its dark text taken as set, as the
command line's ``--invert`` does. A copy of this script run away from the sources, which has no
such scan beside it, takes scikit-image's scanned page (``skimage.data.page``) instead.
"""
import os
import pathlib
import timeit

import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from PIL import Image
from skimage import data, filters

import nbrmapc


def dark_text():
    """The dark text of a scan as set pixels, and the scan's name."""
    # The gallery runs its examples from their own folder and without __file__.
    here = pathlib.Path(__file__).resolve().parent if "__file__" in globals() else pathlib.Path.cwd()
    scan = here.parent.parent / "examples" / "images" / "scan.png"
    if scan.is_file():
        return np.asarray(Image.open(scan).convert("L")) < 128, "the scan in the sources"
    page = data.page()  # unevenly lit: a threshold of its own for each pixel's surroundings
    return page < filters.threshold_local(page, 35, offset=10), "scikit-image's page"


image, scan_name = dark_text()
cleaned = nbrmapc.lookup(image, "majority")

fig, axes = plt.subplots(1, 2, figsize=(9, 3.5), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, cleaned), (scan_name, "majority, one pass")):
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
