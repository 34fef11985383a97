"""The lookup on NumPy arrays, and the raw host call beneath it."""

import numbers

import numpy as np

from .. import _host
from .arguments import (
    as_bool,
    as_pixels,
    as_table,
    host_dtype,
    noting_table_length,
    planes_switch,
    switch,
)
from .frame import Frame, needs_frame
from .neighbourhoods import TRANSPOSED_INDEX
from ..luts.named import table as named_table
from .plugin import plugin

_TRANSPOSED_16, _TRANSPOSED_512 = TRANSPOSED_INDEX[16], TRANSPOSED_INDEX[512]


def lookup_pixels(pixels, table, transposed=False):
    """One pass of a prepared table over prepared pixels (see `as_pixels`), in the image's shape."""
    if transposed and table.size in TRANSPOSED_INDEX:
        table = table[TRANSPOSED_INDEX[table.size]]
    with noting_table_length():
        (result,) = plugin().call(1, [pixels, table])
    if transposed:
        return result.T
    return result.reshape(pixels.shape, order="F")


def lookup_prepared(image, table):
    """One pass of a prepared table (see `as_table`) over an image, by the module's rule."""
    pixels, transposed = as_pixels(image)
    return lookup_pixels(pixels, table, transposed)


def _lookup_planes(stack, table, border):
    """One pass over every plane of a stack (its leading axes), each on its own, in one call.

    The stack is copied once into the frame, from any layout. Where its columns lie closer
    together than its rows (C order), the planes go in transposed with the table's bits
    permuted to match, so that copy reads memory in order both ways.
    """
    transposed = table.size in TRANSPOSED_INDEX and abs(stack.strides[-1]) < abs(stack.strides[-2])
    if transposed:
        stack, table = stack.swapaxes(-1, -2), table[TRANSPOSED_INDEX[table.size]]
    frame = Frame(stack, border, True)
    result = frame.crop(lookup_prepared(frame.work, table))
    return result.swapaxes(-1, -2) if transposed else result


def lookup(image, lut, *, border=False, planes=None):
    """Apply a neighbourhood lookup table to a binary image.

    For every pixel the pixel and its neighbours form an index, and the
    result holds the table's entry at that index. A 16-entry table uses the
    2-by-2 neighbourhood with the pixel at its top left, a 512-entry table the
    3-by-3 neighbourhood centred on the pixel. Neighbours outside the image
    count as clear unless `border` is true.

    Parameters
    ----------
    image : array_like
        The binary image, with rows along the first axis. A bool array is
        used as it is; for any other numeric dtype a non-zero element is set.
        (The command line reads a picture file differently: ``nbrmapc
        apply`` sets a grey pixel from half its full scale, or from its
        ``--threshold``.)
        A 1-d image is one column and a 0-d image one pixel. An image with
        more than two axes is read as the 2-d image whose columns are all
        further axes in Fortran order,
        ``image.reshape(image.shape[0], -1, order="F")``, so the planes of a
        stack of masks touch each other; see `planes`.
    lut : array_like or str
        The table: its elements in C order, 16 or 512 of them. Its dtype
        (bool, float64, float32, int8, uint8, int16, uint16, int32, uint32,
        int64 or uint64) is the result's dtype. The length is checked by the
        plug-in, so a table of another length raises its `ModuleError`.
        A name from `tables` stands for that table.
    border : bool, optional
        False (the default, the module's rule): pixels outside the image
        count as clear, so erosion eats in from the edge and ``"perimeter"``
        draws a frame round an image that is set to its edge. True: they
        count as set, as in ``scipy.ndimage.binary_erosion(...,
        border_value=1)`` and ``skimage.morphology.binary_erosion``; dilation
        then grows in from the edge. Either way only the edge pixels' results
        change. True costs a copy of the image into a framed one.
    planes : bool or None, optional
        False: the module's rule above. True: the image is a stack of planes
        along its leading axes, each image in the last two, as NumPy, Zarr
        and scikit-image keep stacks: every plane ``image[k]`` (``image[j,
        k]`` of a 4-d stack) is an image of its own with its own edge, as if
        each were looked up alone; all planes still go to the plug-in in one
        call, side by side with a column of the outside's value between them,
        after one copy from any layout. No effect on an image of two axes or
        fewer. None (the default) is False, with a `UserWarning` for a 3-d
        image whose last axis has 3 or 4 elements, the shape of a colour
        picture, whose channels would be mixed: convert it to one channel,
        or move the channel axis first and pass True.

    Returns
    -------
    numpy.ndarray
        The image's shape and the table's dtype; entries are copied bit for bit.
        Without `border` and `planes` the array is the memory the host
        allocated for the result, not a copy.

    Raises
    ------
    TypeError
        If `lut` has a dtype with no host class (float16, complex, object,
        strings...) or is neither array-like nor a name, `image` is not
        numeric, `border` is not True, False, 0 or 1, or `planes` is not
        one of those or None.
    ValueError
        If `lut` is a name that no table has, or that of a sequence (which
        `apply` runs).
    ModuleError
        If the table has neither 16 nor 512 elements
        (``"raskit:nbrmap:invalidLUTLength"``, with a note on where a table
        comes from).

    Notes
    -----
    A Fortran-contiguous bool image is passed to the plug-in without a copy,
    and so is a C-contiguous 2-d bool image: the lookup runs on its transpose
    with the table's neighbourhood bits permuted to match, and the result comes
    back C-contiguous. Other images are converted to bool once.

    With ``w2 = [[1, 4], [2, 8]]`` and
    ``w3 = [[1, 8, 64], [2, 16, 128], [4, 32, 256]]`` the result equals::

        flat = image.reshape(image.shape[0], -1, order="F").astype(int)
        index = scipy.ndimage.correlate(flat, w3, mode="constant", cval=0)
        # 2-by-2: scipy.ndimage.correlate(flat, w2, mode="constant", cval=0, origin=-1)
        lut[index].reshape(image.shape, order="F")

    and with ``border=True`` the same with ``cval=1``.

    Examples
    --------
    Keep the pixels whose right neighbour is set (weight 4 of the 2-by-2 index):

    >>> import numpy as np
    >>> import nbrmapc
    >>> image = np.array([[1, 1, 0], [0, 1, 1]], dtype=bool)
    >>> table = (np.arange(16) & 4) != 0
    >>> nbrmapc.lookup(image, table)
    array([[ True, False, False],
           [ True,  True, False]])

    Outside the image counts as clear, unless it is to count as set:

    >>> full = np.ones((3, 4), dtype=bool)
    >>> nbrmapc.lookup(full, "erode").astype(int)
    array([[0, 0, 0, 0],
           [0, 1, 1, 0],
           [0, 0, 0, 0]])
    >>> bool(nbrmapc.lookup(full, "erode", border=True).all())
    True

    Two masks stacked along the first axis touch unless they are planes:

    >>> masks = np.zeros((2, 3, 3), dtype=bool)
    >>> masks[0, 1, 1] = True  # the centre of the first plane
    >>> int(nbrmapc.lookup(masks, "dilate")[1].sum())
    3
    >>> int(nbrmapc.lookup(masks, "dilate", planes=True)[1].sum())
    0
    """
    border, planes = switch(border, "border"), planes_switch(planes, image)
    if isinstance(lut, str):
        lut = named_table(lut)  # the cached, read-only table, which the one-call path below takes
    # Arrays that need no conversion go to the plug-in in one call; None means they do.
    if not border and not planes:
        with noting_table_length():
            direct = _host.lookup(plugin(), image, lut, _TRANSPOSED_16, _TRANSPOSED_512)
        if direct is not None:
            return direct
    table = as_table(lut)
    if planes and np.ndim(image) > 2:
        return _lookup_planes(as_bool(image), table, border)
    pixels, transposed = as_pixels(image)
    if not needs_frame(pixels, border, planes):
        return lookup_pixels(pixels, table, transposed)
    frame = Frame(pixels.T if transposed else pixels, border, planes)
    return frame.crop(lookup_prepared(frame.work, table))


def call(*inputs, nargout=1):
    """Call the plug-in exactly as the host does.

    Every input is handed over as a host array: a column-major copy is made
    only if it is not Fortran-contiguous already, and its dtype must have a
    host class. The plug-in reads an image as one byte per pixel, so where
    exactly two inputs are given the first must be bool (`lookup` takes any
    numeric image). Nothing else is checked or converted, so every error of
    the plug-in can be reached.

    Parameters
    ----------
    *inputs : array_like
        The plug-in's inputs, in order; the lookup takes ``(image, lut)``.
    nargout : int, optional
        The number of outputs the caller asks for (the host always provides
        at least one slot).

    Returns
    -------
    numpy.ndarray or tuple
        For ``nargout`` 0 or 1 the first output, otherwise a tuple of
        ``nargout`` outputs with None for a slot the plug-in left empty.
        Host arrays have at least two dimensions, so a 1-d image of n pixels
        gives an n-by-1 result.

    Raises
    ------
    ModuleError
        For the plug-in's errors, for example ``"raskit:nbrmapc:invalidNumInputs"``.
    TypeError
        If an input's dtype has no host class, the image of a two-input call
        is not bool, or `nargout` is not an integer.
    ValueError
        If `nargout` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> import nbrmapc
    >>> try:
    ...     nbrmapc.call(np.zeros(3, dtype=bool))
    ... except nbrmapc.ModuleError as error:
    ...     print(error.identifier)
    raskit:nbrmapc:invalidNumInputs
    """
    if isinstance(nargout, bool) or not isinstance(nargout, numbers.Integral):
        raise TypeError(f"nargout must be an int, not {type(nargout).__name__}")
    if nargout < 0:
        raise ValueError(f"nargout must not be negative, got {nargout}")
    arrays = []
    for position, value in enumerate(inputs):
        array = np.asarray(value)
        dtype = host_dtype(array.dtype, f"input {position}")
        arrays.append(np.require(array, dtype=dtype, requirements=["F", "A"]))
    if len(arrays) == 2 and arrays[0].dtype != np.bool_:
        raise TypeError(
            f"input 0, the image, has dtype {arrays[0].dtype}; the plug-in reads an image as one byte "
            "per pixel, so pass a bool image, or use nbrmapc.lookup, which takes any numeric image"
        )
    with noting_table_length():
        outputs = plugin().call(int(nargout), arrays)
    return outputs[0] if nargout <= 1 else tuple(outputs)
