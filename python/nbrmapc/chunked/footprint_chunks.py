"""The footprint operations inside one chunk given with its neighbours' margins, and how wide those are.

Shared by the dask-array functions and the store-to-store path; it needs NumPy
only. The block's own edges are the engine's outside: on the image's edge that
is the outside, and on a neighbour's side only the lent margin comes out wrong,
by at most the footprint's reach per step, which is why the margin is that
reach times the steps.
"""

from ..morphology.operations import morphology

#: Each operation to the footprint steps one run of it makes per iteration.
STEPS = {"erosion": 1, "dilation": 1, "opening": 2, "closing": 2}


def footprint_margins(footprint, operation, iterations):
    """The margin a chunk needs from its neighbours along rows and along columns.

    A step reads at most ``side // 2`` cells before a pixel and as many after it
    on either axis (an even side's origin lies past its middle, as in scipy);
    an opening or closing makes twice the steps: the sum of both halves.
    """
    steps = STEPS[operation] * iterations
    return tuple(side // 2 * steps for side in footprint.shape)


def lent_cut(world, lent, operation, footprint, iterations, border):
    """The operation over `world`, a block of pixels or a stack of them in its last two axes, whose
    edges are the image's outside or hold neighbours' margins: `lent`, ((top, bottom), (left,
    right)) pixels, cut off the result again. A view into a new array."""
    result = morphology(
        operation, world, footprint, iterations=iterations, border=border, planes=world.ndim > 2
    )
    (top, bottom), (left, right) = lent
    return result[..., top : result.shape[-2] - bottom, left : result.shape[-1] - right]


def framed_cut(work, pad, margin, operation, footprint, iterations, border):
    """`lent_cut` over a block read with a frame of `margin` pixels on its last two axes, of
    which `pad` ((top, bottom), (left, right)) lie outside the image: those are dropped, since
    the engine's own outside is exact there; the rest are neighbours' margins."""
    (top, bottom), (left, right) = pad
    world = work[..., top : work.shape[-2] - bottom, left : work.shape[-1] - right]
    lent = [(margin - before, margin - after) for before, after in pad]
    return lent_cut(world, lent, operation, footprint, iterations, border)
