"""The plan of a chunked run: how many rounds each exchange of margins runs, by the rule the docs state."""

import pytest

from nbrmapc.chunked import plan


@pytest.mark.parametrize(
    "thinnest, tables_per_round, until_stable, rounds",
    [
        # Until stable: about 1/32 of the thinnest side in passes, at most 64, whole rounds, at least one.
        (4096, 1, True, 64),
        (1024, 1, True, 32),
        (1024, 2, True, 16),
        (100, 2, True, 1),
        (5, 1, True, 1),
        # A fixed count: 64 passes' worth, or 1/32 of the side if that is more, never more than the side.
        (4096, 1, False, 128),
        (4096, 3, False, 42),
        (1024, 1, False, 64),
        (100, 1, False, 64),
        (30, 1, False, 30),
        (30, 2, False, 15),
        (1, 2, False, 1),
    ],
)
def test_rounds_per_exchange(thinnest, tables_per_round, until_stable, rounds):
    assert plan.rounds_per_exchange(thinnest, tables_per_round, until_stable) == rounds


@pytest.mark.parametrize(
    "thinnest, tables_per_round, lends, rounds",
    [
        # A store run until stable leaves blocks that stopped as they were: 1/8 of the side.
        (1024, 1, True, 128),
        (1024, 2, True, 64),
        (2048, 2, True, 128),
        (100, 1, True, 12),
        (5, 1, True, 1),
        (5, 2, True, 1),
        # Each image one block: 64 passes, as for the dask arrays.
        (1024, 2, False, 32),
    ],
)
def test_rounds_per_exchange_of_a_store_run_until_stable(thinnest, tables_per_round, lends, rounds):
    assert plan.store_rounds_per_exchange(thinnest, tables_per_round, lends) == rounds
