"""How the regions' functions, which work on one 2-d image, read images of other shapes and stacks.

An image of two axes is one image. Without ``planes`` any other shape is read by the module's
rule, as the 2-d image whose columns run through its further axes in Fortran order (a 1-d image
is one column, a 0-d image one pixel), and the result is given the image's shape again. With
``planes=True`` a stack is one image per plane, its planes along its leading axes and each image
in the last two, as `lookup` and `apply` read theirs.
"""

import math

import numpy as np

from ..core.arguments import check_pixel_dtype


def pixels(image, what="image"):
    """The image as an array whose dtype can be read as binary; TypeError naming `what` otherwise.

    The array is the image itself where it is one: the extension reads a one-byte image in place,
    whatever its strides, and turns any other dtype into bools once.
    """
    array = np.asarray(image)
    check_pixel_dtype(array.dtype, what)
    return array


def as_flat(array):
    """`array` as the one 2-d image the module's rule reads it as."""
    rows = array.shape[0] if array.ndim else 1
    return array.reshape(rows, math.prod(array.shape[1:]), order="F")


def as_stack(array):
    """A stack of 2-d planes, (planes, rows, columns), as `lookup` and `apply` lay theirs out: the
    planes along the leading axes in C order, each image in the last two; a view where it can be."""
    return array.reshape(math.prod(array.shape[:-2]), *array.shape[-2:])


def plane(stack, k):
    """Plane k of `as_stack`'s stack."""
    return stack[k]


def plane_count(stack):
    return stack.shape[0]


def from_stack(stack, shape):
    """A result in `as_stack`'s layout given the image's `shape` again."""
    return stack.reshape(shape)


def each_plane(images, stacked, operation, dtype=np.bool_):
    """`operation` on the 2-d images that `images` (arrays of one shape) stand for, with the result
    in their shape: each plane of a stack on its own where `stacked`, otherwise the one 2-d image."""
    shape = images[0].shape
    if len(shape) == 2:
        return operation(*images)
    if not stacked or len(shape) < 2:
        return operation(*map(as_flat, images)).reshape(shape, order="F")
    stacks = [as_stack(image) for image in images]
    out = np.empty(stacks[0].shape, dtype=dtype)
    for k in range(plane_count(out)):
        plane(out, k)[...] = operation(*(plane(stack, k) for stack in stacks))
    return from_stack(out, shape)
