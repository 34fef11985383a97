"""Labels of an image's connected components, numbered as scipy.ndimage.label numbers them."""

import numpy as np

from .. import _host
from ..core.arguments import connectivity_of, planes_switch
from .planes import each_plane, pixels

_LARGEST_LABEL = np.iinfo(np.int32).max


def label(image, *, connectivity=4, planes=None):
    """Label the connected components of a binary image.

    Parameters
    ----------
    image : array_like
        The binary image: bool, or any numeric dtype with non-zero set; any
        memory order or strides. A one-byte image (bool, uint8, int8) is read
        where it lies. Shapes other than 2-d are read as in `lookup`, unless
        `planes` is true.
    connectivity : {4, 8, 1, 2}, optional
        Which set pixels touch: 4, those that share a side (the default, as
        scipy's default structure, the cross); 8, those that share a side or
        a corner. scikit-image's spelling, 1 for 4 and 2 for 8, means the
        same.
    planes : bool or None, optional
        As for `lookup`: True labels every plane of a stack (``image[k]``,
        planes first) as an image of its own, no component reaching from one
        plane into another; the planes' labels follow each other, plane after
        plane, so every label of the stack is one component, as
        ``scipy.ndimage.label`` numbers a stack whose structure joins no two
        planes. None (the default) is False, with a warning for an image
        shaped as a colour picture.

    Returns
    -------
    labels : numpy.ndarray
        int32, the image's shape, C-ordered for a 2-d image: 0 for the clear
        pixels, 1 to `count` for the components, numbered in the order of
        their first pixels in C order, exactly as
        ``scipy.ndimage.label(image, structure)`` numbers them with the cross
        (4) or the full 3-by-3 (8) as its structure.
    count : int
        The number of components.

    Raises
    ------
    TypeError
        If `image` holds no numbers or bools, or `connectivity` is not an
        int, or `planes` is not True, False, 0, 1 or None.
    ValueError
        If `connectivity` is none of 4, 8, 1 and 2, or the components are
        more than an int32 label can number.

    Examples
    --------
    >>> import numpy as np
    >>> import nbrmapc
    >>> image = np.array([[1, 1, 0, 0],
    ...                   [0, 0, 1, 0],
    ...                   [1, 0, 0, 1]])
    >>> labels, count = nbrmapc.label(image)
    >>> count
    4
    >>> labels
    array([[1, 1, 0, 0],
           [0, 0, 2, 0],
           [3, 0, 0, 4]], dtype=int32)

    Through corners, the pixels on the diagonal are one component:

    >>> nbrmapc.label(image, connectivity=8)[1]
    2
    """
    links = connectivity_of(connectivity)
    stacked = planes_switch(planes, image)
    array = pixels(image)
    total = 0

    def one_image(plane):
        nonlocal total
        labels, count = _host.label_regions(plane, links)
        if total:  # a later plane's labels follow the earlier planes'
            np.add(labels, total, out=labels, where=labels != 0)
        total += count
        if total > _LARGEST_LABEL:
            raise ValueError(f"image has more than {_LARGEST_LABEL} components, too many for int32 labels")
        return labels

    labels = each_plane([array], stacked, one_image, dtype=np.int32)
    return labels, total
