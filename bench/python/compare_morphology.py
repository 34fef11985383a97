"""Times the operations built from tables against scikit-image, OpenCV and scipy.ndimage, side by side."""

import os
import sys

import numpy as np
import scipy.ndimage as ndi

import nbrmapc
from compare_with_scipy import best_seconds

TILES = 4  # the 512-by-512 camera picture, 4 by 4 times: 2048 by 2048


def picture():
    from skimage import data
    from skimage.filters import threshold_otsu

    camera = data.camera()
    return np.tile(camera > threshold_otsu(camera), (TILES, TILES))


def opencv_thinning(image, kind):
    import cv2

    framed = np.pad(image.view(np.uint8) * 255, 1)
    return cv2.ximgproc.thinning(framed, thinningType=getattr(cv2.ximgproc, kind))[1:-1, 1:-1] != 0


def cases(image, stack):
    """(name, nbrmapc's call, the call a user would make instead) on the picture or the stack."""
    from skimage import measure, morphology

    until_stable = lambda lut: nbrmapc.apply(image, lut, None)[0]  # noqa: E731
    corner = [[0, 0, None], [0, 1, 1], [None, 1, None]]
    hit = np.array([[0, 0, 0], [0, 1, 1], [0, 1, 0]], dtype=bool)
    miss = np.array([[1, 1, 0], [1, 0, 0], [0, 0, 0]], dtype=bool)
    corner_table = nbrmapc.make_lut(corner)
    planes_square = np.zeros((3, 3, 3), dtype=bool)
    planes_square[1] = True
    return [
        ("thin vs skimage thin", lambda: until_stable("thin"), lambda: morphology.thin(image)),
        (
            "skeleton vs cv2 Zhang-Suen",
            lambda: until_stable("skeleton"),
            lambda: opencv_thinning(image, "THINNING_ZHANGSUEN"),
        ),
        (
            "thin reversed vs cv2 Guo-Hall",
            lambda: until_stable(nbrmapc.sequence("thin")[::-1]),
            lambda: opencv_thinning(image, "THINNING_GUOHALL"),
        ),
        (
            "euler_number vs skimage",
            lambda: nbrmapc.euler_number(image),
            lambda: measure.euler_number(image, connectivity=2),
        ),
        (
            "erode border=True vs skimage",
            lambda: nbrmapc.lookup(image, "erode", border=True),
            lambda: morphology.binary_erosion(image, np.ones((3, 3), dtype=bool)),
        ),
        (
            "template vs hit-or-miss",
            lambda: nbrmapc.lookup(image, corner_table),
            lambda: ndi.binary_hit_or_miss(np.pad(image, 1), hit, miss)[1:-1, 1:-1],
        ),
        (
            "dilate planes=True vs scipy",
            lambda: nbrmapc.lookup(stack, "dilate", planes=True),
            lambda: ndi.binary_dilation(stack, planes_square),
        ),
    ]


def main():
    image = picture()
    stack = np.random.default_rng(0).random((16, 512, 512)) < 0.5
    print(
        f"camera picture above Otsu's threshold tiled to {image.shape[0]}x{image.shape[1]}, and a "
        f"16x512x512 stack; nbrmapc on all {os.cpu_count()} CPUs, the others as they come"
    )
    print(f"{'case':<32}{'nbrmapc ms':>12}{'other ms':>12}{'nbrmapc/other':>15}")
    for name, ours, theirs in cases(image, stack):
        if not np.array_equal(ours(), theirs()):
            print(f"nbrmapc and the other disagree on {name}", file=sys.stderr)
            return 1
        t_ours, t_theirs = best_seconds(ours), best_seconds(theirs)
        print(f"{name:<32}{t_ours * 1e3:>12.1f}{t_theirs * 1e3:>12.1f}{t_ours / t_theirs:>15.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
