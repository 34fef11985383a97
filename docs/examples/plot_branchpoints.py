"""
Branch points: the branchpoints table
=====================================

``branchpoints`` keeps the set pixels whose set neighbours form 3 or more separate runs round the
ring of 8: the pixels of a skeleton where three or more lines meet. With ``endpoints`` they cut a
skeleton into its branches, for measuring each branch or pruning the short ones.
"""
import os
import timeit

import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data

import nbrmapc

skeleton, _ = nbrmapc.apply(~data.horse(), "thin", iterations=None)
branches = nbrmapc.lookup(skeleton, "branchpoints")

fig, axes = plt.subplots(1, 2, figsize=(8, 4), sharex=True, sharey=True)
axes[0].imshow(skeleton, cmap="gray")
axes[0].set_title("skeleton of the horse")
axes[1].imshow(skeleton, cmap="gray")
rows, cols = np.nonzero(branches)
axes[1].plot(cols, rows, "o", markersize=8, markerfacecolor="none", markeredgecolor="tab:orange")
axes[1].set_title(f"branchpoints: {len(rows)}")
for ax in axes:
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **Why runs, not a count**
#
# scipy, scikit-image and OpenCV have no call for branch points. The rule often written with
# ``scipy.ndimage.convolve``, a set pixel with 3 or more set neighbours, is not the same: where a
# line turns a corner or two lines meet, set neighbours touch each other and form one run, and
# the count marks several pixels round every junction. Runs round the ring count lines, not pixels.

ring = np.array([[1, 1, 1], [1, 0, 1], [1, 1, 1]], np.uint8)
as_bytes = skeleton.view(np.uint8)


def by_count(image):
    return (image == 1) & (ndi.convolve(image, ring, mode="constant") >= 3)


print(f"branch points by runs: {int(branches.sum())}")
print(f"pixels with 3 or more set neighbours: {int(by_count(as_bytes).sum())}")


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {skeleton.shape}:")
for name, run in {
    "nbrmapc.lookup(skeleton, 'branchpoints')": lambda: nbrmapc.lookup(skeleton, "branchpoints"),
    "the neighbour count with scipy": lambda: by_count(as_bytes),
}.items():
    print(f"  {name:42} {best(run):9.1f} us")
