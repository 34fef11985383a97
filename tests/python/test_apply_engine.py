"""apply against a chain of lookup calls: layouts, outsides, planes, sequences, counts and cycles."""

import os
import signal
import subprocess
import sys

import numpy as np
import pytest

import nbrmapc
from nbrmapc import _host
from nbrmapc.core.fused import fused_rounds
from nbrmapc.luts.named import sequence


def chained(image, tables, iterations, border, planes):
    """Rounds of lookups, stopping at the first that changes nothing; states compared whole."""
    current = np.asarray(image) != 0
    seen = {current.tobytes(): 0}
    changing = 0
    while iterations is None or changing < iterations:
        following = current
        for table in tables:
            following = nbrmapc.lookup(following, table, border=border, planes=planes)
        if np.array_equal(following, current):
            return current, changing, None
        changing += 1
        current = following
        if iterations is None:
            first = seen.setdefault(current.tobytes(), changing)
            if first != changing:
                return current, changing, (first, changing - first)
    return current, changing, None


def random_tables(rng, lengths):
    return [rng.random(length) < 0.5 for length in lengths]


# Each from a stack of planes along its first axis.
LAYOUTS = {
    "F 2-d": lambda a: np.asfortranarray(a.reshape(-1, a.shape[-1])),
    "C 2-d": lambda a: np.ascontiguousarray(a.reshape(-1, a.shape[-1])),
    "C 2-d view": lambda a: np.ascontiguousarray(a.reshape(-1, a.shape[-1]))[1:-2, 3:],
    "F 3-d": np.asfortranarray,
    "C 3-d": np.ascontiguousarray,
    "C 3-d view": lambda a: np.ascontiguousarray(a)[:, 1:-2, 3:],
    "uint8 C 3-d": lambda a: np.ascontiguousarray(a).astype(np.uint8) * 7,
    "1-d": lambda a: a.reshape(-1)[:301],
}


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("planes", [False, True])
@pytest.mark.parametrize(
    "lut",
    ["thin", "erode", "life", ("random", (512,)), ("random", (16,)), ("random", (16, 512))],
    ids=str,
)
def test_apply_equals_chained_lookups(rng, layout, border, planes, lut):
    image = LAYOUTS[layout](rng.random((3, 70, 40)) < 0.55)
    tables = list(sequence(lut)) if isinstance(lut, str) else None
    if tables is None:
        tables = random_tables(rng, lut[1])
        lut = tables if len(tables) > 1 else tables[0]
    # Random tables may wander for a very long time before they settle or cycle.
    for iterations in (3, None) if isinstance(lut, str) else (1, 4):
        want, changing, cycle = chained(image, tables, iterations, border, planes)
        if cycle is not None:
            with pytest.raises(nbrmapc.CycleError) as raised:
                nbrmapc.apply(image, lut, iterations, border=border, planes=planes)
            assert (raised.value.first, raised.value.period) == cycle
            continue
        got = nbrmapc.apply(image, lut, iterations, border=border, planes=planes)
        if iterations is None:
            got, rounds = got
            assert rounds == changing
        assert got.shape == np.shape(image) and got.dtype == np.bool_
        np.testing.assert_array_equal(got, want)


# Planes smaller than a tile share tiles, stacked one below the other; rows across a word's edge,
# on both sides of where sharing starts, many planes of one pixel.
# Shapes are (planes, rows, columns); each stack lies with its rows one byte apart, so the engine
# reads its planes as they are.
@pytest.mark.parametrize(
    "shape",
    [(1000, 1, 1), (3000, 2, 2), (200, 3, 5), (40, 1, 70), (20, 63, 3), (9, 65, 2), (3, 64, 63), (3, 64, 64)],
)
@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("lut", ["life", "thin", "dilate", ("random", (16, 512))], ids=str)
def test_small_planes_sharing_tiles_equal_their_own_lookups(rng, shape, border, lut):
    count, rows, columns = shape
    image = np.moveaxis(np.asfortranarray(rng.random((rows, columns, count)) < 0.4), 2, 0)
    tables = list(sequence(lut)) if isinstance(lut, str) else random_tables(rng, lut[1])
    for iterations in (1, 5) if not isinstance(lut, str) or lut == "life" else (1, 5, None):
        want, changing, _ = chained(image, tables, iterations, border, True)
        got = nbrmapc.apply(image, tables, iterations, border=border, planes=True)
        if iterations is None:
            got, rounds = got
            assert rounds == changing
        np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("lut, period", [("life", 2), ("life", 3)])
def test_cycles_report_where_they_start_and_their_period(lut, period):
    image = np.zeros((40, 40), dtype=bool)
    if period == 2:
        image[20, 19:22] = True  # a blinker
        image[3, 3] = True  # dies in the first pass, so the cycle starts at pass 1
        first = 1
    else:
        for line in (0, 5, 7, 12):  # a pulsar
            for along in (2, 3, 4, 8, 9, 10):
                image[10 + line, 10 + along] = image[10 + along, 10 + line] = True
        first = 0
    with pytest.raises(nbrmapc.CycleError) as raised:
        nbrmapc.apply(image, lut, None)
    assert (raised.value.first, raised.value.period) == (first, period)


def _fill_holes():
    """Sets a clear pixel whose eight neighbours are all set; every other pixel stays."""
    table = (np.arange(512) >> 4 & 1).astype(bool)
    table[0b111101111] = True
    return table


# One pass fills the holes, the next changes nothing. Rows 63 of one column and 30 of the next
# (in the engine's column-major words), or 63 and 94 of one column, are changes that a digest
# mixing each word only by a multiply and a rotation cancels out.
@pytest.mark.parametrize(
    "shape, holes, border, order",
    [
        ((64, 64), [(63, 1), (30, 2)], True, "F"),
        ((64, 64), [(1, 63), (2, 30)], True, "C"),
        ((64, 64), [(63, 5), (30, 6)], True, "F"),
        ((128, 64), [(63, 1), (94, 1)], False, "F"),
    ],
)
def test_a_change_is_seen_wherever_it_lies_in_the_words(shape, holes, border, order):
    image = np.ones(shape, dtype=bool, order=order)
    for hole in holes:
        image[hole] = False
    want, changing, cycle = chained(image, [_fill_holes()], None, border, False)
    assert (changing, cycle) == (1, None) and want.all()
    result, rounds = nbrmapc.apply(image, _fill_holes(), None, border=border)
    assert rounds == 1
    np.testing.assert_array_equal(result, want)


def test_progress_counts_rounds_and_its_error_stops_the_run():
    square = np.zeros((64, 64), dtype=bool)
    square[8:56, 8:56] = True
    told = []
    nbrmapc.apply(square, "erode", 100, progress=told.append)
    assert told == list(range(1, 26))  # 24 rounds erode it away, the 25th changes nothing

    def stop(done):
        if done == 2:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        nbrmapc.apply(square, "erode", None, progress=stop)


# Every pixel flips every round, so a count of rounds runs to its end, which here is years away.
_ENDLESS_APPLY = """
import sys
import numpy as np
import nbrmapc

image = np.zeros((512, 512), dtype=bool)
image[::2, ::3] = True
invert = (np.arange(512) >> 4 & 1) == 0
print("running", flush=True)
try:
    nbrmapc.apply(image, invert, 10**15)
except KeyboardInterrupt:
    sys.exit(3)
"""


def test_ctrl_c_stops_a_long_run_of_rounds():
    child = subprocess.Popen(
        [sys.executable, "-c", _ENDLESS_APPLY], stdout=subprocess.PIPE, env=os.environ.copy(), text=True
    )
    try:
        assert child.stdout.readline() == "running\n"
        # Lets the rounds begin (a signal before them would be a KeyboardInterrupt all the same).
        with pytest.raises(subprocess.TimeoutExpired):
            child.wait(timeout=0.5)
        child.send_signal(signal.SIGINT)
        assert child.wait(timeout=10) == 3
    finally:
        child.kill()
        child.wait()


def test_stable_tiles_are_skipped_and_the_result_stays_exact(rng):
    image = np.zeros((1024, 512), dtype=bool)
    image[:60, :50] = rng.random((60, 50)) < 0.7
    table = nbrmapc.table("erode")
    result, found = fused_rounds(image, [table], 0, True, False, False, tile_rows=128, tile_columns=64, max_fused=1)
    want, changing, _ = chained(image, [table], None, False, False)
    np.testing.assert_array_equal(result, want)
    assert found["changing_rounds"] == changing
    assert found["skipped_tile_rounds"] > found["tile_rounds"] // 2


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize(
    "shape, planes", [((5, 0), False), ((3, 0), False), ((0, 5, 4), True), ((3, 5, 0), True), ((3, 0, 4), True)]
)
@pytest.mark.parametrize("iterations", [1, 3, None])
def test_an_empty_image_gives_an_empty_result(shape, planes, order, iterations):
    image = np.zeros(shape, dtype=bool, order=order)
    result = nbrmapc.apply(image, "erode", iterations, planes=planes)
    if iterations is None:
        result, rounds = result
        assert rounds == 0
    want = nbrmapc.lookup(image, "erode", planes=planes)
    assert result.shape == want.shape == shape and result.dtype == np.bool_


def test_the_binding_refuses_stacks_and_tables_it_cannot_read():
    with pytest.raises(ValueError, match="3-d bool stack"):
        _host.fused_passes(np.zeros((4, 4), dtype=bool), [nbrmapc.table("erode")], 1, False, False)
    with pytest.raises(ValueError, match="16 or 512 entries"):
        _host.fused_passes(np.zeros((4, 4, 1), dtype=bool, order="F"), [np.zeros(15, bool)], 1, False, False)
