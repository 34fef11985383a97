"""The passes inside one chunk framed by its neighbours' margin or the image's outside.

Shared by the dask-array functions and the store-to-store path; it needs
NumPy only, so a store run does not import dask.array.
"""

import numpy as np

from ..core.frame import restore_frame
from ..core.fused import fused_rounds
from ..core.lookup import lookup, lookup_prepared
from .plan import digest


def framed_passes(work, pad, tables, border, margin, digests=0, keep_view=False):
    """The passes of `tables` in turn over a bool block that holds its frame of the outside already.

    The frame (`pad` pixels per side) is the outside: it never changes. A
    pass is right wherever its neighbourhood is, so after p passes everything
    at least p pixels inside the margin is right; the chunk lies `margin`
    pixels in, with ``len(tables) <= margin`` and no side of the frame wider
    than the margin. A block of more than two axes is a stack of planes along
    its leading axes, each its own image in the last two, framed on those two
    (`pad`). Returns the chunk and, with `digests` (tables per round), its
    digests before and after each round. With `keep_view` the chunk is a view
    into the result, not a copy.

    Logical tables run fused in cache on the block less its frame, the
    frame's sides being the engine's outside; on the other sides the
    neighbours' margin is what the passes wear away.
    """
    # One pass is the plug-in's by definition, as for a whole image; the engine runs repeated ones.
    one_pass = len(tables) == 1 and not digests
    if one_pass or not all(table.dtype == np.bool_ and table.size in (16, 512) for table in tables):
        return _framed_lookups(work, pad, tables, border, margin, digests, keep_view)
    (top, bottom), (left, right) = pad
    world = work[..., top : work.shape[-2] - bottom, left : work.shape[-1] - right]

    def chunk_of(result):
        rows = slice(margin - top, result.shape[-2] - (margin - bottom))
        return result[..., rows, margin - left : result.shape[-1] - (margin - right)]

    groups = [tables[start : start + digests] for start in range(0, len(tables), digests)] if digests else [tables]
    found = [digest(chunk_of(world))] if digests else None
    for done, group in enumerate(groups, 1):
        following, _ = fused_rounds(world, group, 1, False, border, True)  # a stack's planes apart
        if digests:
            found.append(digest(chunk_of(following)))
            # A round that leaves the whole block as it was would leave it so every round after it.
            if found[-1] == found[-2] and np.array_equal(following, world):
                found += [found[-1]] * (len(groups) - done)
                break
        world = following
    chunk = chunk_of(world)
    return (chunk if keep_view else np.ascontiguousarray(chunk)), found


def _lookup_each_plane(work, table):
    """One lookup of every 2-d image of a block, in its last two axes, the frame included."""
    if work.ndim == 2:
        return lookup_prepared(work, table)
    return lookup(work, table, planes=True)


def _framed_lookups(work, pad, tables, border, margin, digests=0, keep_view=False):
    """`framed_passes` one plug-in call per table: for one pass, and for tables the engine does not
    take."""
    inner = (Ellipsis, slice(margin, work.shape[-2] - margin), slice(margin, work.shape[-1] - margin))
    found = [digest(work[inner])] if digests else None
    for done, table in enumerate(tables, 1):
        work = _lookup_each_plane(work, table)
        if done < len(tables) or digests:
            restore_frame(work, pad, border)
        if digests and done % digests == 0:
            found.append(digest(work[inner]))
    return (work[inner] if keep_view else np.ascontiguousarray(work[inner])), found
