"""thin and skeleton against OpenCV's and scikit-image's thinning, on sample pictures and synthetic shapes."""

import numpy as np
import pytest
from scipy import ndimage

import nbrmapc
import samples

cv2 = pytest.importorskip("cv2")
if not hasattr(cv2, "ximgproc"):
    pytest.skip("this OpenCV has no ximgproc module", allow_module_level=True)

PICTURES = [pytest.param(name, id=name) for name in samples.NAMES] + [
    pytest.param(name, id=name) for name in samples.shapes()
]
EIGHT = np.ones((3, 3), dtype=bool)


def mask(name):
    return samples.shapes()[name] if name in samples.shapes() else samples.picture(name)


def opencv_thinning(image, kind):
    """OpenCV's thinning with outside clear: it never deletes the outermost pixels, so give it a frame."""
    framed = np.pad(image.astype(np.uint8) * 255, 1)
    return cv2.ximgproc.thinning(framed, thinningType=kind)[1:-1, 1:-1] != 0


@pytest.mark.parametrize("name", PICTURES)
@pytest.mark.parametrize(
    "tables, kind",
    [
        ("skeleton", "THINNING_ZHANGSUEN"),
        # OpenCV runs Guo and Hall's two sub-iterations in the other order.
        (tuple(reversed(nbrmapc.sequence("thin"))), "THINNING_GUOHALL"),
    ],
    ids=["skeleton as Zhang-Suen", "thin reversed as Guo-Hall"],
)
def test_thinning_until_stable_equals_opencv(name, tables, kind):
    image = mask(name)
    result, rounds = nbrmapc.apply(image, tables, iterations=None)
    np.testing.assert_array_equal(result, opencv_thinning(image, getattr(cv2.ximgproc, kind)))
    assert rounds >= 1 or not image.any()


@pytest.mark.parametrize("name", PICTURES)
def test_thin_equals_scikit_image_thin(name):
    morphology = pytest.importorskip("skimage.morphology")
    image = mask(name)
    result, _ = nbrmapc.apply(image, "thin", iterations=None)
    np.testing.assert_array_equal(result, morphology.thin(image))


@pytest.mark.parametrize("rounds", [1, 2, 3])
def test_each_round_of_thin_is_one_iteration_of_scikit_image_thin(rounds):
    morphology = pytest.importorskip("skimage.morphology")
    image = samples.picture("coins")
    np.testing.assert_array_equal(
        nbrmapc.apply(image, "thin", rounds), morphology.thin(image, max_num_iter=rounds)
    )


@pytest.mark.parametrize("name", list(samples.shapes()))
@pytest.mark.parametrize("which", ["thin", "skeleton"])
def test_thinning_keeps_every_object_and_hole_and_only_removes_pixels(name, which):
    image = samples.shapes()[name]
    result, _ = nbrmapc.apply(image, which, iterations=None)
    assert not (result & ~image).any()
    assert ndimage.label(result, EIGHT)[1] == ndimage.label(image, EIGHT)[1]
    # Holes are the 4-connected clear regions that do not reach the edge.
    holes = [ndimage.label(~np.pad(b, 1))[1] - 1 for b in (result, image)]
    assert holes[0] == holes[1]
