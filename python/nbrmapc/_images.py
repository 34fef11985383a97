"""Reading images as binary arrays and writing binary arrays as images, through Pillow."""

import contextlib
import os

import numpy as np
from PIL import Image

# Full scale of the grey modes Pillow opens; 16-bit PNG and TIFF open as "I".
_FULL_SCALE = {"L": 255, "I;16": 65535, "I;16B": 65535, "I;16L": 65535, "I": 65535, "F": 1.0}

# Formats whose files hold grey or colour pixels, not bits; the rest get a 1-bit image.
_WRITE_MODE = {".pgm": "L", ".ppm": "RGB", ".jpg": "L", ".jpeg": "L"}


def _grey(image):
    if image.mode in _FULL_SCALE:
        return image
    if image.mode in ("RGB", "RGBA", "LA", "P", "PA", "CMYK"):
        return image.convert("L")
    return image.convert("RGB").convert("L")


def binarise(image, threshold=0.5, invert=False):
    """Return a Pillow image as a 2-d bool array.

    A 1-bit image's white pixels are set. A grey or colour image (colour is
    first made grey) is set where it is at least `threshold` times full scale.
    `invert` swaps set and clear, for dark foreground such as scanned text.
    """
    if image.mode == "1":
        pixels = np.asarray(image, dtype=bool)
    else:
        grey = _grey(image)
        pixels = np.asarray(grey) >= threshold * _FULL_SCALE[grey.mode]
    return ~pixels if invert else pixels


class TooManyPixels(ValueError):
    """A picture larger than the caller allows, found from its header before any pixel is decoded."""

    def __init__(self, path, pixels, limit):
        super().__init__(f"{path!r} has {pixels} pixels, more than the limit of {limit}")
        self.path, self.pixels, self.limit = path, pixels, limit


@contextlib.contextmanager
def _own_size_check():
    # Pillow's check warns in one size band and raises in the next; the caller's limit replaces it.
    saved = Image.MAX_IMAGE_PIXELS
    Image.MAX_IMAGE_PIXELS = None
    try:
        yield
    finally:
        Image.MAX_IMAGE_PIXELS = saved


def read_binary(path, threshold=0.5, invert=False, max_pixels=None):
    """Read the first frame of an image file as a 2-d bool array; see `binarise`.

    A picture of more than `max_pixels` pixels (default: Pillow's limit,
    ``PIL.Image.MAX_IMAGE_PIXELS``) raises TooManyPixels before it is decoded.
    Raises OSError if the file cannot be read, PIL.UnidentifiedImageError if it is not an image.
    """
    limit = Image.MAX_IMAGE_PIXELS if max_pixels is None else max_pixels
    with _own_size_check(), Image.open(path) as image:
        pixels = image.size[0] * image.size[1]
        if limit is not None and pixels > limit:
            raise TooManyPixels(path, pixels, limit)
        image.load()
        return binarise(image, threshold, invert)


def image_format(path):
    """Pillow's name of the format that `path`'s extension names, or None if it can write none."""
    extension = os.path.splitext(path)[1].lower()
    name = Image.registered_extensions().get(extension)
    return name if name in Image.SAVE else None


def save_binary(file, path, pixels, invert=False):
    """Write a 2-d bool array to an open file in the format `path`'s extension names.

    Set pixels are white, or black with `invert` (as they were read).
    """
    shown = np.ascontiguousarray(~pixels if invert else pixels)
    image = Image.fromarray(shown)
    mode = _WRITE_MODE.get(os.path.splitext(path)[1].lower())
    if mode is not None:
        image = image.convert(mode)
    image.save(file, format=image_format(path))
