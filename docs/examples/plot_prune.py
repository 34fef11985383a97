"""
Pruning: the prune table
========================

``prune`` clears the end pixels of lines: set pixels whose 1 to 3 set neighbours are consecutive
round the ring of 8 (a line's end, a corner's tip, a one-pixel stub). ``iterations=k`` removes
every side branch of up to ``k`` pixels, the spurs that noise on a shape's outline adds to its
skeleton, and also shortens every open end by ``k``. Here the skeleton of the horse loses its
short spurs; closed loops are never pruned.
"""
import os
import timeit

import matplotlib.pyplot as plt
import numpy as np
from skimage import data

import nbrmapc

skeleton, _ = nbrmapc.apply(~data.horse(), "thin", iterations=None)
pruned = nbrmapc.apply(skeleton, "prune", iterations=15)

shown = np.zeros(skeleton.shape + (3,))
shown[skeleton & ~pruned] = (1.0, 0.55, 0.0)  # removed by pruning
shown[pruned] = 1.0

fig, axes = plt.subplots(1, 2, figsize=(8, 4), sharex=True, sharey=True)
axes[0].imshow(skeleton, cmap="gray")
axes[0].set_title("skeleton of the horse")
axes[1].imshow(shown)
axes[1].set_title("prune, 15 passes (removed in orange)")
for ax in axes:
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **Counts and time**
#
# scipy, scikit-image and OpenCV have no call that prunes a skeleton, so only nbrmapc is timed.

print(f"skeleton pixels: {int(skeleton.sum())}, after pruning: {int(pruned.sum())}")
print(f"branch points: {int(nbrmapc.lookup(skeleton, 'branchpoints').sum())}, "
      f"after pruning: {int(nbrmapc.lookup(pruned, 'branchpoints').sum())}")

runs = timeit.repeat(lambda: nbrmapc.apply(skeleton, "prune", iterations=15), number=10, repeat=5)
seconds = min(runs) / 10
cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"15 passes on {skeleton.shape}: {seconds * 1e6:.1f} us")
