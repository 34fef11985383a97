"""
Zhang-Suen skeleton: the skeleton sequence
==========================================

``skeleton`` is a sequence of two tables, the two sub-iterations of Zhang and Suen's thinning
algorithm [1]_. Until stable it leaves a skeleton much like ``thin``'s, but Zhang and Suen's rules
leave places two pixels thick, which ``thin`` removes; choose ``skeleton`` where results must match
other Zhang-Suen implementations, ``thin`` for a skeleton one pixel wide everywhere.

.. [1] T. Y. Zhang and C. Y. Suen, "A fast parallel algorithm for thinning digital patterns",
   Communications of the ACM 27(3), 236-239, 1984.
"""
import os
import timeit

import cv2
import matplotlib.pyplot as plt
from skimage import data

import nbrmapc

image = ~data.horse()
skeleton, rounds = nbrmapc.apply(image, "skeleton", iterations=None)
thinned, _ = nbrmapc.apply(image, "thin", iterations=None)

fig, axes = plt.subplots(1, 3, figsize=(11, 4), sharex=True, sharey=True)
for ax, picture, title in zip(
    axes, (image, skeleton, thinned), ("horse", f"skeleton ({rounds} rounds)", "thin, for comparison")
):
    ax.imshow(picture, cmap="gray")
    ax.set_title(title)
    ax.axis("off")
fig.tight_layout()
plt.show()

######################################################################
# **The same with OpenCV**
#
# ``cv2.ximgproc.thinning`` with ``THINNING_ZHANGSUEN`` gives the same pixels on an image whose
# outermost pixels are clear, as the horse's are (OpenCV never deletes those).

as_bytes = image.view("uint8") * 255
zhang_suen = cv2.ximgproc.THINNING_ZHANGSUEN
assert (skeleton == cv2.ximgproc.thinning(as_bytes, thinningType=zhang_suen).astype(bool)).all()
thinned_further, _ = nbrmapc.apply(skeleton, "thin", iterations=None)
removed = int((skeleton & ~thinned_further).sum())
print(f"pixels of the skeleton that thin then removes: {removed} of {int(skeleton.sum())}")


def best(run, number=1):
    """The fastest of 5 runs of `number` calls, per call, in milliseconds."""
    return min(timeit.repeat(run, number=number, repeat=5)) / number * 1e3


cpus = len(os.sched_getaffinity(0))
print(f"On the machine that built this page ({cpus} CPUs, all open to nbrmapc),")
print(f"until stable on {image.shape}:")
for name, run in {
    "nbrmapc.apply(image, 'skeleton', None)": lambda: nbrmapc.apply(image, "skeleton", iterations=None),
    "cv2.ximgproc.thinning": lambda: cv2.ximgproc.thinning(as_bytes, thinningType=zhang_suen),
}.items():
    print(f"  {name:40} {best(run):9.2f} ms")
