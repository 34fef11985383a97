"""The plan of passes over chunks that exchange margins: the blocks of chunks a task takes, rounds
per exchange, and the stop rule.

A block that runs p passes reads a margin of p pixels from its neighbours
(each pass is right one pixel further in), so the more passes an exchange
runs the fewer times the chunks are read, and the more each margin costs.
"""

import hashlib

import numpy as np

from ..core.apply import CycleError, step_word

# A margin of 1/32 of a chunk's side costs about that much again in pixels per pass on each side.
_MARGIN_FRACTION = 32
# Where the blocks that stop are left as they were (a store run until stable), a stop seen late
# costs only the blocks still changing, while every exchange reads and writes the whole store and
# starts its blocks' rounds afresh: margins of 1/8 of the side, for a quarter of the exchanges.
_STILL_MARGIN_FRACTION = 8
# Passes per exchange: until stable at most this many, since a stop is seen only at an exchange's
# end; for a fixed count at least this many, since every exchange reads and writes every chunk.
_EXCHANGE_PASSES = 64
# A task of a store run takes a block of chunks at least this many pixels a side, or the whole
# side: reading, writing and scheduling a chunk costs about the same whatever its size, far more
# than the passes over a small one.
UNIT_SIDE = 256
# A store run until stable takes blocks at least this many pixels a side: its margins are a share
# of the side (_STILL_MARGIN_FRACTION), so a larger block runs more rounds per exchange for the
# same share, and the run needs fewer exchanges and fewer tasks in each. Measured, thin until stable on 8192-by-8192 blobs in chunks of
# 1024 on 4 cores: 1.49 s with blocks of 2048 against 2.22 s with blocks of one chunk.
STILL_UNIT_SIDE = 2048


def work_block(shape, chunks, margin=0, until_stable=False):
    """The block of chunks one task of a store run reads and writes, in pixels: along each of the
    last two axes enough whole chunks for `UNIT_SIDE` pixels (`STILL_UNIT_SIDE` for a run
    `until_stable`), or for `margin` if that is more (a block lends margins no wider than itself),
    or all of them; one chunk along the others."""
    least = max(STILL_UNIT_SIDE if until_stable else UNIT_SIDE, margin)
    sides = tuple(
        chunk * min(max(1, -(-size // chunk)), -(-least // chunk))
        for size, chunk in zip(shape[-2:], chunks[-2:])
    )
    return tuple(chunks[:-2]) + sides


def lending_sides(shape, block):
    """The sides of `block` that lend margins: along the last two axes, those with another block beside."""
    return [side for size, side in zip(shape[-2:], block[-2:]) if size > side]


def rounds_per_exchange(thinnest, tables_per_round, until_stable, lends=True):
    """How many rounds each exchange of margins runs, on chunks whose thinnest side is `thinnest`.

    Until stable, about 1/32 of that side in passes but at most 64, so margins
    cost a few per cent and a stop is seen soon after it happens; 64 where no
    chunk lends a margin (`lends` false: each image is one block), which costs
    nothing then. For a fixed count, 64 passes, or 1/32 of the side if that is
    more, but never more than the side: a margin can be no wider than the chunk
    that lends it, and the outside's frame no wider than the block it frames.
    Whole rounds of `tables_per_round` passes, at least one.
    """
    share = thinnest // _MARGIN_FRACTION
    if until_stable:
        passes = min(_EXCHANGE_PASSES, max(1, share)) if lends else _EXCHANGE_PASSES
    else:
        passes = min(thinnest, max(_EXCHANGE_PASSES, share))
    return rounds_of_passes(passes, tables_per_round)


def store_rounds_per_exchange(thinnest, tables_per_round, lends=True):
    """How many rounds each exchange of a store run until stable runs, whose blocks that stop are
    left as they were: 1/8 of the thinnest block side in passes, or 64 where no block lends a
    margin; whole rounds, at least one."""
    passes = max(1, thinnest // _STILL_MARGIN_FRACTION) if lends else _EXCHANGE_PASSES
    return rounds_of_passes(passes, tables_per_round)


def rounds_of_passes(passes, tables_per_round):
    """The whole rounds that `passes` passes per exchange hold, at least one."""
    return max(1, passes // tables_per_round)


def digest(chunk):
    """The chunk's pixels packed to bits in C order and hashed; equal chunks, equal digests."""
    return hashlib.blake2b(np.packbits(chunk, axis=None), digest_size=16).digest()


def until_stable(current, tables, exchange, limit=None):
    """Exchanges until a whole round changes nothing, or `limit` rounds; `exchange(current, done)`,
    after `done` rounds, gives the image after its rounds (at most ``limit - done``) and, per chunk,
    the digests of the chunk before them and after each.

    Returns the last image, the rounds that changed it and whether it is stable. Without a
    limit, an image that returns to an earlier state raises `CycleError`, as `nbrmapc.apply` does.
    """
    seen, rounds, previous = {}, 0, None
    while limit is None or rounds < limit:
        following, found = exchange(current, rounds)
        # A task sees one chunk, so the state is the tuple of chunk digests; the engine hashes whole images.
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


def until_unchanged(current, exchange, limit=None):
    """Exchanges until a round in which no chunk changed, or `limit` rounds; `exchange(current,
    done)`, after `done` rounds, gives the image after its rounds (at most ``limit - done``), per
    chunk a count before them and after each that grows whenever the chunk changed, and per chunk
    its digest after them.

    Returns the last image, the rounds that changed it, whether it is stable, and (without a
    limit) whether it returned at an exchange's end to a state it had at an earlier one's: then
    it cycles and never becomes stable, and which rounds the cycle spans is for a run that keeps
    every round's digests to tell (`until_stable`).
    """
    seen, rounds = set(), 0
    while limit is None or rounds < limit:
        following, counts, digests = exchange(current, rounds)
        states = list(zip(*counts))
        for state, previous in zip(states[1:], states):
            if state == previous:
                return following, rounds, True, False
            rounds += 1
        ending = tuple(digests)
        if limit is None and ending in seen:
            return following, rounds, False, True
        seen.add(ending)
        current = following
    return current, rounds, False, False
