"""An exchange's rounds over a block framed by its neighbours' margins, in a few engine calls that
each leave out the margin the calls before them wore away.

After p passes the pixels within p of a margin's far edge are wrong, and no
pass after them can make them right, so computing them is waste: a margin
of 1/8 of the block's side on every side makes the block half as large again.
Each call starts from the last one's result less what it wore away, so over
two calls the margins cost about three quarters of what one call over all the
rounds costs them. A call's first round cannot skip the engine's stable tiles,
so more calls gain less: thin until stable on 8192-by-8192 blobs in blocks of
2048, 4 cores, took 1.62 s (median of 5) in two calls an exchange, 1.62 s in
four and 1.67 s in one. A side whose frame is the image's outside is never
cut: there the block's edge is the image's.
"""

from ..core.fused import fused_rounds

#: The engine calls an exchange's rounds are split into, each of about as many rounds.
CALLS = 2


def _calls(rounds):
    """How many rounds each call runs: `CALLS` near-equal shares of `rounds`, none empty."""
    share, more = divmod(rounds, CALLS)
    return [share + (call < more) for call in range(CALLS) if share + (call < more)]


def worn_rounds(world, round_tables, rounds, border, watch, wearing):
    """Runs `rounds` rounds of `round_tables` over the 2-d bool `world`, watching the chunk in it
    (`watch`: rows ``[r0, r1)`` x columns ``[c0, c1)``), which lies inside the margins.

    `wearing` tells per side (top, bottom, left, right) whether that side's margin is
    neighbours' pixels, which the passes wear away from the far edge in, rather than the
    image's edge, beyond which the engine's outside lies. Returns the chunk after the rounds
    and, per round run, whether the chunk changed; the list is short when a round left the
    whole world as it was, since every round after it would too.
    """
    r0, r1, c0, c1 = watch
    changes, worn = [], 0
    for count in _calls(rounds):
        cut = [worn if wears else 0 for wears in wearing]
        world = world[cut[0] : world.shape[0] - cut[1], cut[2] : world.shape[1] - cut[3]]
        r0, r1, c0, c1 = r0 - cut[0], r1 - cut[0], c0 - cut[2], c1 - cut[2]
        world, found = fused_rounds(world, round_tables, count, False, border, False, watch=(r0, r1, c0, c1))
        changes += found["watch_changes"]
        if len(found["watch_changes"]) < count:
            break
        # What the next call cuts is what this one wore away; what the calls before wore is cut already.
        worn = count * len(round_tables)
    return world[r0:r1, c0:c1], changes
