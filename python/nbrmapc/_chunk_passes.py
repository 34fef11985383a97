"""The passes inside one chunk framed by its neighbours' margin, and the stop rule across chunks.

Shared by the dask-array functions and the store-to-store path; it needs
NumPy only, so a store run does not import dask.array.
"""

import hashlib

import numpy as np

from ._apply import CycleError
from ._fused import fused_rounds
from ._lookup import lookup_prepared

# Until stable, a chunk runs rounds whose margin costs about this fraction of its side in
# extra pixels per pass (each side grows by the margin), capped so a round of exchanges
# stays short.
_MARGIN_FRACTION = 32
_MAX_STABLE_PASSES = 64


def _digest(chunk):
    """The chunk's pixels packed to bits in C order and hashed; equal chunks, equal digests."""
    return hashlib.blake2b(np.packbits(chunk, axis=None), digest_size=16).digest()


def _framed_passes(work, pad, tables, border, margin, digests=0, keep_view=False):
    """The passes of `tables` in turn over a bool block that holds its frame of the outside already.

    The frame (`pad` pixels per side) is the outside: it never changes. A
    pass is right wherever its neighbourhood is, so after p passes everything
    at least p pixels inside the margin is right; the chunk lies `margin`
    pixels in, with ``len(tables) <= margin`` and no side of the frame wider
    than the margin. Returns the chunk
    and, with `digests` (tables per round), its digests before and after each
    round. With `keep_view` the chunk is a view into the result, not a copy.

    Logical tables run fused in cache on the block less its frame, the
    frame's sides being the engine's outside; on the other sides the
    neighbours' margin is what the passes wear away.
    """
    if not all(table.dtype == np.bool_ and table.size in (16, 512) for table in tables):
        return _framed_lookups(work, pad, tables, border, margin, digests, keep_view)
    (top, bottom), (left, right) = pad
    world = work[top : work.shape[0] - bottom, left : work.shape[1] - right]

    def chunk_of(result):
        rows = slice(margin - top, result.shape[0] - (margin - bottom))
        return result[rows, margin - left : result.shape[1] - (margin - right)]

    groups = [tables[start : start + digests] for start in range(0, len(tables), digests)] if digests else [tables]
    found = [_digest(chunk_of(world))] if digests else None
    for group in groups:
        world, _ = fused_rounds(world, group, 1, False, border, False)
        if digests:
            found.append(_digest(chunk_of(world)))
    chunk = chunk_of(world)
    return (chunk if keep_view else np.ascontiguousarray(chunk)), found


def _framed_lookups(work, pad, tables, border, margin, digests=0, keep_view=False):
    """`_framed_passes` one plug-in call per table, for tables the engine does not take."""
    (top, bottom), (left, right) = pad
    inner = (slice(margin, work.shape[0] - margin), slice(margin, work.shape[1] - margin))
    found = [_digest(work[inner])] if digests else None
    for done, table in enumerate(tables, 1):
        work = lookup_prepared(work, table)
        if done < len(tables) or digests:
            # Sets back only the outside's rows and columns, which a pass may have changed.
            work[:top] = border
            work[work.shape[0] - bottom :] = border
            work[:, :left] = border
            work[:, work.shape[1] - right :] = border
        if digests and done % digests == 0:
            found.append(_digest(work[inner]))
    return (work[inner] if keep_view else np.ascontiguousarray(work[inner])), found


def _until_stable(current, tables, exchange, limit=None):
    """Exchanges until a whole round changes nothing, or `limit` rounds; `exchange(current, done)`,
    after `done` rounds, gives the image after its rounds (at most ``limit - done``) and, per chunk,
    the digests of the chunk before them and after each.

    Returns the last image, the rounds that changed it and whether it is stable. Without a
    limit, an image that returns to an earlier state raises `CycleError`.
    """
    seen, rounds, previous = {}, 0, None
    while limit is None or rounds < limit:
        following, found = exchange(current, rounds)
        # The whole image's state after a round is the tuple of its chunks' digests.
        states = list(zip(*found))
        if previous is None:
            seen[states[0]] = 0
        previous = states[0]
        for state in states[1:]:
            if state == previous:
                return following, rounds, True
            rounds += 1
            first = seen.setdefault(state, rounds)
            if first != rounds and limit is None:
                raise CycleError(first, rounds - first, "pass" if len(tables) == 1 else "round")
            previous = state
        current = following
    return current, rounds, False
