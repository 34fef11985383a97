"""
Line ends: the endpoints table
==============================

``endpoints`` keeps the set pixels with exactly one set neighbour among their 8: the free ends of
the lines of a skeleton. Counted, they say how many limbs a shape has; as seeds, they start the
tracing of every open line. Here they are the ends of the horse's skeleton (``thin`` until
stable), drawn large over it.
"""
import os
import timeit

import matplotlib.pyplot as plt
import numpy as np
import scipy.ndimage as ndi
from skimage import data

import nbrmapc

skeleton, _ = nbrmapc.apply(~data.horse(), "thin", iterations=None)
ends = nbrmapc.lookup(skeleton, "endpoints")

fig, axes = plt.subplots(1, 2, figsize=(8, 4), sharex=True, sharey=True)
axes[0].imshow(skeleton, cmap="gray")
axes[0].set_title("skeleton of the horse")
axes[1].imshow(skeleton, cmap="gray")
rows, cols = np.nonzero(ends)
axes[1].plot(cols, rows, "o", markersize=8, markerfacecolor="none", markeredgecolor="tab:orange")
axes[1].set_title(f"endpoints: {len(rows)}")
for ax in axes:
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scipy**
#
# Counting each pixel's set neighbours with ``scipy.ndimage.convolve`` and keeping the set pixels
# with a count of one gives the same pixels.

as_bytes = skeleton.view(np.uint8)
ring = np.array([[1, 1, 1], [1, 0, 1], [1, 1, 1]], np.uint8)


def with_scipy(image):
    return (image == 1) & (ndi.convolve(image, ring, mode="constant") == 1)


assert (ends == with_scipy(as_bytes)).all()


def best(run, number=20):
    """The fastest of 5 runs of `number` calls, per call, in microseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e6


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"one pass on {skeleton.shape}:")
for name, run in {
    "nbrmapc.lookup(skeleton, 'endpoints')": lambda: nbrmapc.lookup(skeleton, "endpoints"),
    "scipy.ndimage.convolve and a count": lambda: with_scipy(as_bytes),
}.items():
    print(f"  {name:38} {best(run):9.1f} us")
