"""The plan of passes over chunks that exchange margins: rounds per exchange, and the stop rule.

A chunk that runs p passes reads a margin of p pixels from its neighbours
(each pass is right one pixel further in), so the more passes an exchange
runs the fewer times the chunks are read, and the more each margin costs.
"""

import hashlib

import numpy as np

from ..core.apply import CycleError, step_word

# Until stable, a chunk runs rounds whose margin costs about this fraction of its side in
# extra pixels per pass (each side grows by the margin), capped so a round of exchanges
# stays short.
MARGIN_FRACTION = 32
MAX_STABLE_PASSES = 64


def digest(chunk):
    """The chunk's pixels packed to bits in C order and hashed; equal chunks, equal digests."""
    return hashlib.blake2b(np.packbits(chunk, axis=None), digest_size=16).digest()


def until_stable(current, tables, exchange, limit=None):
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
                raise CycleError(first, rounds - first, step_word(len(tables)))
            previous = state
        current = following
    return current, rounds, False
