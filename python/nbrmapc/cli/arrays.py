"""Arrays as INPUT: how a numeric array's pixel is set, the picture size limit, and reading a .npy file."""

import math

import numpy as np

from .errors import CommandError


def is_npy(path):
    """Whether `path` names a .npy file, which holds an array rather than a picture."""
    return str(path).lower().endswith(".npy")


def pixel_level(args, dtype, what="store"):
    """The value from which a numeric array's pixel is set: --threshold times full scale, or None
    for any non-zero value."""
    if args.threshold is None or dtype == np.bool_:
        return None
    if args.threshold == "otsu":
        raise CommandError(
            f"--threshold otsu is for pictures; give a fraction of full scale for a numeric {what}"
        )
    full = np.iinfo(dtype).max if dtype.kind in "iu" else 1.0
    return args.threshold * full


def check_pixel_limit(args, shape):
    """CommandError when an array of `shape` has more pixels than --max-pixels (default: Pillow's limit)."""
    from PIL import Image

    from .images import TooManyPixels

    limit = Image.MAX_IMAGE_PIXELS if args.max_pixels is None else args.max_pixels
    pixels = math.prod(shape)
    if limit is not None and pixels > limit:
        pages = math.prod(shape[:-2]) if len(shape) > 2 else 1
        too_many = TooManyPixels(args.input, pixels, limit, pages)
        raise CommandError(f"{too_many}; pass --max-pixels {pixels} or more to read it")


def read_npy(args):
    """The .npy file args.input as a bool array: bool as it is, a number set from `pixel_level` on.

    Like a store it holds its pixels as they are, so --invert is refused; the
    size limit of pictures applies, checked from the header before any pixel is read.
    """
    if args.invert:
        raise CommandError("--invert is for pictures; a .npy file holds its pixels as they are")
    try:
        stored = np.load(args.input, mmap_mode="r", allow_pickle=False)
    except OSError as error:
        raise CommandError(f"cannot read {args.input!r}: {error.strerror or error}") from None
    except ValueError as error:
        raise CommandError(f"cannot read {args.input!r} as one array: {error}") from None
    if not isinstance(stored, np.ndarray) or stored.ndim < 2 or not (
        stored.dtype == np.bool_ or stored.dtype.kind in "iuf"
    ):
        if isinstance(stored, np.ndarray):
            shown = f"a {stored.ndim}-d {stored.dtype} array"
        else:
            shown = "no single array"
        raise CommandError(
            f"{args.input!r} holds {shown}; a bool or numeric array of 2 axes or more "
            "(a stack of images in its last two) is needed"
        )
    check_pixel_limit(args, stored.shape)
    level = pixel_level(args, stored.dtype, "array")
    if stored.dtype == np.bool_:
        return np.array(stored)
    if level is None:
        return np.not_equal(stored, 0)
    return np.greater_equal(stored, level)
