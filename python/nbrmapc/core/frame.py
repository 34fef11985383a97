"""An image inside a frame of pixels that stand for its outside, so one lookup sees every edge."""

import math

import numpy as np


class Frame:
    """The pixels of an image with a one-pixel frame that holds the outside's value.

    With ``border=True`` the frame runs all round every image and is set, so
    the lookup sees set pixels beyond each edge. With ``planes=True`` every
    2-d plane (the first two axes) is its own image: the planes stay side by
    side as the module reads them, columns running through the further axes,
    and a column of the outside's value after each plane keeps its
    neighbourhoods from reaching into the next one. Either way the work
    array is one array, so a single lookup covers every plane; a 2-d image
    keeps its own memory order, so the copy into the frame is a straight one.
    """

    def __init__(self, pixels, border, planes):
        self.shape = pixels.shape
        self.border = bool(border)
        rows = pixels.shape[0] if pixels.ndim else 1
        # Sizes spelt out rather than -1, which an empty image leaves undetermined.
        if planes and pixels.ndim > 2:
            inner = pixels.reshape(rows, pixels.shape[1], math.prod(pixels.shape[2:]), order="F")
        elif pixels.ndim == 2:
            inner = pixels
        else:
            inner = pixels.reshape(rows, math.prod(pixels.shape[1:]), order="F")
        c_order = inner.ndim == 2 and inner.flags.c_contiguous and not inner.flags.f_contiguous
        self.rows, self.cols = inner.shape[:2]
        self.top = self.left = int(self.border)
        bottom = int(self.border)
        right = int(self.border or inner.ndim > 2)
        framed = (self.rows + self.top + bottom, self.cols + self.left + right) + inner.shape[2:]
        self.work = np.full(framed, self.border, order="C" if c_order else "F")
        self._inner(self.work)[...] = inner

    def _inner(self, work):
        return work[self.top : self.top + self.rows, self.left : self.left + self.cols]

    def reset(self, work):
        """Give the frame of a pass's result the outside's value again; returns `work`."""
        work[: self.top] = self.border
        work[self.top + self.rows :] = self.border
        work[:, : self.left] = self.border
        work[:, self.left + self.cols :] = self.border
        return work

    def crop(self, work):
        """The image inside the frame, as a new array of the image's shape."""
        return np.array(self._inner(work), order="K").reshape(self.shape, order="F")


def needs_frame(pixels, border, planes):
    """Whether the module's own rule (outside clear, further axes as columns) is not what is asked."""
    return bool(border) or (bool(planes) and pixels.ndim > 2)
