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
    """Gives the frame of a pass's result (`pad` on its last two axes, the image's; any axes
    before them hold planes) the outside's value again.

    A pass may change the frame's pixels; the outside never changes. Returns `work`.
    """
    (top, bottom), (left, right) = pad[:2]
    work[..., :top, :] = border
    work[..., work.shape[-2] - bottom :, :] = border
    work[..., :left] = border
    work[..., work.shape[-1] - right :] = border
    return work


class Frame:
    """The pixels of an image with a one-pixel frame that holds the outside's value.

    With ``border=True`` the frame runs all round every image and is set, so
    the lookup sees set pixels beyond each edge. With ``planes=True`` a stack
    holds its planes along its leading axes, each image in the last two
    (``image[k]`` of a 3-d stack): in the work array the planes lie side by
    side as the module reads them, columns running through the planes, and a
    column of the outside's value after each plane keeps its neighbourhoods
    from reaching into the next one. Either way the work array is one array,
    so a single lookup covers every plane; the copy into it is the only one,
    from any layout, and a 2-d image keeps its own memory order, so its copy
    is a straight one.
    """

    def __init__(self, pixels, border, planes):
        self.shape = pixels.shape
        self.border = bool(border)
        self.stacked = bool(planes) and pixels.ndim > 2
        rows = pixels.shape[0] if pixels.ndim else 1
        # Sizes spelt out rather than -1, which an empty image leaves undetermined.
        if self.stacked:
            inner = pixels
            inner_shape = (*pixels.shape[-2:], math.prod(pixels.shape[:-2]))
        elif pixels.ndim == 2:
            inner = pixels
            inner_shape = inner.shape
        else:
            inner = pixels.reshape(rows, math.prod(pixels.shape[1:]), order="F")
            inner_shape = inner.shape
        c_order = inner.ndim == 2 and inner.flags.c_contiguous and not inner.flags.f_contiguous
        self.rows, self.cols = inner_shape[:2]
        self.top = self.left = int(self.border)
        bottom = int(self.border)
        right = int(self.border or len(inner_shape) > 2)
        pad = [(self.top, bottom), (self.left, right)] + [(0, 0)] * (len(inner_shape) - 2)
        self.work, inside = framed_array(inner_shape, pad, self.border, order="C" if c_order else "F")
        self._as_image(inside)[...] = inner

    def _as_image(self, inside):
        """The work array's part that holds the image, seen in the image's own shape (a view)."""
        if self.stacked:
            return np.moveaxis(inside, 2, 0).reshape(self.shape)
        return inside

    def _inner(self, work):
        return work[self.top : self.top + self.rows, self.left : self.left + self.cols]

    def crop(self, work):
        """The image inside the frame, as a new array of the image's shape."""
        inner = self._inner(work)
        if self.stacked:
            return np.array(np.moveaxis(inner, 2, 0), order="K").reshape(self.shape)
        return np.array(inner, order="K").reshape(self.shape, order="F")


def needs_frame(pixels, border, planes):
    """Whether the module's own rule (outside clear, further axes as columns) is not what is asked."""
    return bool(border) or (bool(planes) and pixels.ndim > 2)
