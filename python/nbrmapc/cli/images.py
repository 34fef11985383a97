"""Images read as binary arrays (a page or a stack of pages) and written back, labels too, through Pillow."""

import contextlib
import io
import os
import warnings

import numpy as np
from PIL import Image, UnidentifiedImageError

# Full scale of the grey modes Pillow opens; 16-bit PNG and TIFF open as "I".
_FULL_SCALE = {"L": 255, "I;16": 65535, "I;16B": 65535, "I;16L": 65535, "I": 65535, "F": 1.0}

# Formats whose files hold grey or colour pixels, not bits; the rest get a 1-bit image.
_WRITE_MODE = {".pgm": "L", ".ppm": "RGB"}

# Formats that hold a stack of pages exactly. GIF holds frames, but Pillow merges equal
# consecutive frames when it saves an animation, so a stack would lose pages there.
_STACK_FORMATS = frozenset({"TIFF"})

#: Picture formats that hold an int32 label exactly: TIFF keeps Pillow's mode "I" as 32-bit signed
#: pixels, where PNG, for one, writes it as 16 bits and clips every label above 65535.
LABEL_FORMATS = frozenset({"TIFF"})


def _has_alpha(image):
    return image.mode in ("RGBA", "LA", "PA", "RGBa", "La") or "transparency" in image.info


def _on_white(image):
    """The image composited on white paper, so that transparent pixels read as white."""
    paper = Image.new("RGBA", image.size, (255, 255, 255, 255))
    return Image.alpha_composite(paper, image.convert("RGBA")).convert("L")


def _grey(image):
    if _has_alpha(image):
        return _on_white(image)
    if image.mode in _FULL_SCALE:
        return image
    if image.mode in ("RGB", "P", "CMYK"):
        return image.convert("L")
    return image.convert("RGB").convert("L")


def otsu_threshold(grey):
    """Otsu's threshold of a grey array: the level that best splits its histogram in two.

    The pixels above the returned level are the brighter class. Integer
    images use one histogram bin per level, others 256 bins; scikit-image's
    ``threshold_otsu`` is used when it is installed.
    """
    try:
        from skimage.filters import threshold_otsu
    except ImportError:
        pass
    else:
        return threshold_otsu(grey)
    values = np.asarray(grey).ravel()
    if values.min() == values.max():
        return values.min()
    if values.dtype.kind in "iub":
        low = int(values.min())
        counts = np.bincount(values.astype(np.int64) - low).astype(np.float64)
        levels = np.arange(low, low + counts.size, dtype=np.float64)
    else:
        counts, edges = np.histogram(values, bins=256)
        counts = counts.astype(np.float64)
        levels = (edges[:-1] + edges[1:]) / 2
    # Between-class variance for each split after level i: w0 * w1 * (mu0 - mu1) ** 2.
    below = np.cumsum(counts)
    above = np.cumsum(counts[::-1])[::-1]
    mean_below = np.cumsum(counts * levels) / np.maximum(below, 1)
    mean_above = (np.cumsum((counts * levels)[::-1]) / np.maximum(above[::-1], 1))[::-1]
    between = below[:-1] * above[1:] * (mean_below[:-1] - mean_above[1:]) ** 2
    return levels[int(np.argmax(between))]


def binarise(image, threshold=0.5, invert=False):
    """Return a Pillow image as a 2-d bool array.

    A 1-bit image's white pixels are set. A grey or colour image (colour is
    first made grey, and an image with transparency is first laid on white)
    is set where it is at least `threshold` times full scale, or with
    ``threshold="otsu"`` where it is above Otsu's threshold. `invert` swaps
    set and clear, for dark foreground such as scanned text.
    """
    if image.mode == "1":
        pixels = np.asarray(image, dtype=bool)
    else:
        grey = _grey(image)
        levels = np.asarray(grey)
        if isinstance(threshold, str):
            pixels = levels > otsu_threshold(levels)
        else:
            pixels = levels >= threshold * _FULL_SCALE[grey.mode]
    return ~pixels if invert else pixels


class TooManyPixels(ValueError):
    """A picture larger than the caller allows, found from its header before any pixel is decoded."""

    def __init__(self, path, pixels, limit, pages=1):
        counted = f"{pixels} pixels" if pages == 1 else f"{pixels} pixels in {pages} pages"
        super().__init__(f"{path!r} has {counted}, more than the limit of {limit}")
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


class MixedPages(ValueError):
    """A multi-page file whose pages differ in size, so they make no stack."""

    def __init__(self, path, first, other):
        super().__init__(
            f"cannot read {path!r} as a stack: its pages differ in size "
            f"({first[0]} by {first[1]} and {other[0]} by {other[1]})"
        )


class DamagedImage(ValueError):
    """A picture file that Pillow knows but cannot decode: cut short, or with damaged headers."""

    def __init__(self, path, reason):
        super().__init__(f"cannot read image {path!r}: it is damaged or cut short ({reason})")


def _plain(text):
    """A message of Pillow's on one line, without its doubled spaces and closing full stop."""
    return " ".join(str(text).split()).rstrip(".")


@contextlib.contextmanager
def _decoding(path):
    """Pillow's decoding of `path`: each of the many ways it fails on a damaged file (TypeError,
    ValueError, struct.error, an OSError of its own...) as one `DamagedImage`, and the damage it
    only warns of while it still decodes the file as one warning naming the file.

    The file system's own errors (those with an errno) stay OSErrors, and a file Pillow does not
    know stays `UnidentifiedImageError`.
    """
    with warnings.catch_warnings(record=True) as noted:
        warnings.simplefilter("always")
        try:
            yield
        except (UnidentifiedImageError, MemoryError):
            raise
        except OSError as error:
            if error.errno is not None:
                raise
            raise DamagedImage(path, _plain(error)) from None
        except Exception as error:
            # Pillow's own words for the damage, where it gave any, say more than the exception.
            reason = _plain(noted[0].message) if noted else f"{type(error).__name__}: {_plain(error)}"
            raise DamagedImage(path, reason) from None
    for text in dict.fromkeys(_plain(note.message) for note in noted):
        warnings.warn(f"{path!r} may be damaged: {text}", UserWarning, stacklevel=3)


def read_binary(path, threshold=0.5, invert=False, max_pixels=None):
    """Read an image file as a bool array, every page of it; see `binarise`.

    A file of one page gives a 2-d array. A file of several pages (a
    multi-page TIFF, an animation) is a stack: it gives a (pages, rows,
    columns) array, each page binarised on its own, as ``lookup(...,
    planes=True)`` and a store read a stack. A picture of more than `max_pixels` pixels
    in all its pages (default: Pillow's limit, ``PIL.Image.MAX_IMAGE_PIXELS``)
    raises TooManyPixels before it is decoded. Raises MixedPages if the pages
    differ in size, DamagedImage if the file is cut short or damaged, OSError
    if it cannot be read, PIL.UnidentifiedImageError if it is not an image;
    damage that Pillow reads past is one UserWarning naming the file.
    """
    limit = Image.MAX_IMAGE_PIXELS if max_pixels is None else max_pixels
    with _own_size_check():
        with _decoding(path):
            image = Image.open(path)
        with image:
            with _decoding(path):
                count = getattr(image, "n_frames", 1)
            width, height = image.size
            pixels = width * height * count
            if limit is not None and pixels > limit:
                raise TooManyPixels(path, pixels, limit, count)
            if count == 1:
                with _decoding(path):
                    image.load()
                return binarise(image, threshold, invert)
            stack = np.empty((count, height, width), dtype=bool)
            for k in range(count):
                with _decoding(path):
                    image.seek(k)
                    image.load()
                if image.size != (width, height):
                    raise MixedPages(path, (width, height), image.size)
                stack[k] = binarise(image, threshold, invert)
            return stack


def image_format(path):
    """Pillow's name of the format that `path`'s extension names, or None if it can write none."""
    extension = os.path.splitext(path)[1].lower()
    name = Image.registered_extensions().get(extension)
    return name if name in Image.SAVE else None


def holds_stack(path):
    """Whether the format that `path`'s extension names keeps every page of a stack."""
    return image_format(path) in _STACK_FORMATS


def save_binary(file, path, pixels, invert=False):
    """Write a bool array to an open file in the format `path`'s extension names.

    A 2-d array is one page; a 3-d array a stack of pages ``pixels[k]``,
    which only a format that `holds_stack` can take (ValueError otherwise).
    Set pixels are white, or black with `invert` (as they were read).
    """
    shown = ~pixels if invert else pixels
    if shown.ndim == 3 and not holds_stack(path):
        raise ValueError(f"{image_format(path)} holds one page, not a stack of {shown.shape[0]}")
    planes = list(shown) if shown.ndim == 3 else [shown]
    mode = _WRITE_MODE.get(os.path.splitext(path)[1].lower())
    pages = []
    for plane in planes:
        page = Image.fromarray(np.ascontiguousarray(plane))
        pages.append(page.convert(mode) if mode is not None else page)
    _save_pages(file, path, pages, shown.ndim == 3)


def save_labels(file, path, labels):
    """Write an int32 array of labels to an open file in a format of `LABEL_FORMATS`, exactly: a page
    of Pillow's mode "I" (32-bit signed) per image, a 3-d array a stack of pages ``labels[k]``."""
    planes = list(labels) if labels.ndim == 3 else [labels]
    pages = [Image.fromarray(np.ascontiguousarray(plane, dtype=np.int32)) for plane in planes]
    _save_pages(file, path, pages, labels.ndim == 3)


def _save_pages(file, path, pages, stack):
    if not stack:
        pages[0].save(file, format=image_format(path))
        return
    # Pillow reads back what it has written of a stack, so the pages are put together in memory.
    whole = io.BytesIO()
    pages[0].save(whole, format=image_format(path), save_all=True, append_images=pages[1:])
    file.write(whole.getbuffer())
