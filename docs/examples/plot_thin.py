"""
Thinning: the thin sequence
===========================

Applied until stable, with ``iterations=None``, ``thin`` peels shapes down to an 8-connected
skeleton one pixel wide that keeps their topology: every object stays one object, every hole
stays a hole. It is a sequence of two tables, the two sub-iterations of Guo and Hall's algorithm
A1 [1]_. Skeletons give the shapes' length, their branching and their ends (see
``branchpoints``, ``endpoints`` and ``prune``).

.. [1] Z. Guo and R. W. Hall, "Parallel thinning with two-subiteration algorithms",
   Communications of the ACM 32(3), 359-373, 1989.
"""
import os
import timeit

import matplotlib.pyplot as plt
from skimage import data, morphology

import nbrmapc

image = ~data.horse()
skeleton, rounds = nbrmapc.apply(image, "thin", iterations=None)

fig, axes = plt.subplots(1, 2, figsize=(8, 4), sharex=True, sharey=True)
for ax, picture, title in zip(axes, (image, skeleton), ("horse", f"thin until stable ({rounds} rounds)")):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with scikit-image**
#
# ``skimage.morphology.thin`` runs the same algorithm and gives the same pixels, round for round.

assert (skeleton == morphology.thin(image)).all()
assert (nbrmapc.apply(image, "thin", iterations=3) == morphology.thin(image, max_num_iter=3)).all()


def best(run, number=1):
    """The fastest of 5 runs of `number` calls, per call, in milliseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e3


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"until stable on {image.shape}:")
for name, run in {
    "nbrmapc.apply(image, 'thin', None)": lambda: nbrmapc.apply(image, "thin", iterations=None),
    "skimage.morphology.thin": lambda: morphology.thin(image),
}.items():
    print(f"  {name:36} {best(run):9.2f} ms")
