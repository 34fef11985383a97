"""An image inside a frame of pixels that stand for its outside, so one lookup sees every edge.

The frame is made and set back here for every path: the whole image's `Frame`,
a dask chunk at the image's edge, and a chunk read from a store.
"""

import math

import numpy as np


def framed_array(shape, pad, border, order="C"):
    """A new bool array of the outside's value, with room for an image of `shape` inside `pad`
    ((before, after) per axis, as for ``numpy.pad``); returns it and the view where the image goes."""
    framed = tuple(size + before + after for size, (before, after) in zip(shape, pad))
    work = np.full(framed, bool(border), order=order)
    inside = work[tuple(slice(before, before + size) for size, (before, _) in zip(shape, pad))]
    return work, inside


def restore_frame(work, pad, border):
    """Gives the frame of a pass's result (`pad` on its first two axes) the outside's value again.

    A pass may change the frame's pixels; the outside never changes. Returns `work`.
    """
    (top, bottom), (left, right) = pad[:2]
    work[:top] = border
    work[work.shape[0] - bottom :] = border
    work[:, :left] = border
    work[:, work.shape[1] - right :] = border
    return work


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
        pad = [(self.top, bottom), (self.left, right)] + [(0, 0)] * (inner.ndim - 2)
        self.work, inside = framed_array(inner.shape, pad, self.border, order="C" if c_order else "F")
        inside[...] = inner

    def _inner(self, work):
        return work[self.top : self.top + self.rows, self.left : self.left + self.cols]

    def crop(self, work):
        """The image inside the frame, as a new array of the image's shape."""
        return np.array(self._inner(work), order="K").reshape(self.shape, order="F")


def needs_frame(pixels, border, planes):
    """Whether the module's own rule (outside clear, further axes as columns) is not what is asked."""
    return bool(border) or (bool(planes) and pixels.ndim > 2)
