"""Passes from one Zarr array to another, chunk by chunk, against the whole-image NumPy results."""

import numpy as np
import pytest

import nbrmapc

dask = pytest.importorskip("dask")
zarr = pytest.importorskip("zarr")

import nbrmapc.stores as stores  # noqa: E402
from nbrmapc.chunked import plan  # noqa: E402
from oracle import lookup_oracle  # noqa: E402


@pytest.fixture
def image(rng):
    """Blobs and noise, so erosions, thinning and pruning all have work for several passes."""
    board = rng.random((23, 19)) < 0.45
    board[3:15, 2:12] = True
    board[16:22, 9:18] = True
    return board


def _stores(image, chunks):
    source = zarr.array(image, chunks=chunks)
    return source, lambda: zarr.zeros(image.shape, chunks=chunks, dtype=bool)


@pytest.fixture(params=[1, 12, None], ids=["a chunk a task", "blocks of chunks", "blocks as run"])
def blocks(request, monkeypatch):
    """How many pixels a side a task's block of chunks takes at least: small ones, so that the
    small images here are many blocks that exchange margins, or the default."""
    if request.param is not None:
        monkeypatch.setattr(plan, "UNIT_SIDE", request.param)
        monkeypatch.setattr(plan, "STILL_UNIT_SIDE", request.param)


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize(
    "name, iterations",
    [
        ("life", 1),
        ("erode", 3),
        ("thin", 2),
        ("prune", 4),
        ("dilate", 6),
        ("erode", 6),
        ("life", 6),
        ("thin", 3),
        ("dilate", 0),
    ],
)
@pytest.mark.parametrize("chunks", [(6, 6), (11, 6), (22, 18), (23, 19), (6, 19), (23, 6)], ids=str)
def test_store_passes_equal_the_whole_image(image, chunks, name, iterations, border, blocks):
    # Chunk sides that leave a last chunk thinner than the margin, and one pixel beyond it.
    source, new_store = _stores(image, chunks)
    target = new_store()
    dask.compute(*stores.store_passes(source, target, name, iterations, border=border))
    np.testing.assert_array_equal(target[:], nbrmapc.apply(image, name, iterations, border=border))


@pytest.mark.parametrize("dtype", ["bool", "uint16"])
@pytest.mark.parametrize("border", [False, True])
def test_store_lookup_of_any_table(rng, image, dtype, border):
    table = (rng.random(512) * 1000).astype(dtype)
    source = zarr.array(image, chunks=(6, 5))
    target = zarr.zeros(image.shape, chunks=(6, 5), dtype=dtype)
    dask.compute(*stores.store_passes(source, target, table, border=border, lookup=True))
    np.testing.assert_array_equal(target[:], lookup_oracle(image, table, outside=border))


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("name", ["erode", "dilate", "thin", "skeleton", "prune", "majority"])
@pytest.mark.parametrize("chunks, per_exchange", [((5, 4), None), ((6, 7), 6), ((23, 2), 2)], ids=str)
def test_store_until_stable_equals_the_whole_image(image, chunks, per_exchange, name, border, blocks):
    source, new_store = _stores(image, chunks)
    expected, rounds = nbrmapc.apply(image, name, None, border=border)
    result, found = stores.store_until_stable(
        source, new_store, name, border=border, passes_per_exchange=per_exchange
    )
    assert found == rounds
    np.testing.assert_array_equal(result[:], expected)


def test_store_until_stable_finds_a_cycle():
    board = np.zeros((12, 12), dtype=bool)
    board[6, 5:8] = True
    source, new_store = _stores(board, (6, 6))
    with pytest.raises(nbrmapc.CycleError) as found:
        stores.store_until_stable(source, new_store, "life")
    assert (found.value.first, found.value.period) == (0, 2)


def test_store_passes_refuse_blocks_thinner_than_the_margin(image, monkeypatch):
    monkeypatch.setattr(plan, "UNIT_SIDE", 1)
    source, new_store = _stores(image, (2, 19))
    with pytest.raises(ValueError, match="thinner than the 3 passes' margin"):
        stores.store_passes(source, new_store(), "erode", 3)


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize(
    "name, iterations", [("erode", 12), ("dilate", 5), ("thin", 9), ("life", 7), ("prune", 30)]
)
@pytest.mark.parametrize("chunks", [(5, 4), (23, 6), (8, 19)], ids=str)
def test_store_rounds_stop_where_the_whole_image_does(image, chunks, name, iterations, border, blocks):
    made = []
    expected = nbrmapc.apply(image, name, iterations, border=border, progress=made.append)
    source, new_store = _stores(image, chunks)
    result, rounds, stable = stores.store_rounds(source, new_store, name, iterations, border=border)
    np.testing.assert_array_equal(result[:], expected)
    # The image path stops after the first pass (or round) that changed nothing.
    assert stable == (made[-1] < iterations or rounds < iterations)
    if made[-1] < iterations:
        assert rounds == made[-1] - 1


def test_the_store_functions_are_still_found_where_they_were():
    import nbrmapc.dask

    assert (nbrmapc.dask.store_passes, nbrmapc.dask.store_until_stable) == (
        stores.store_passes,
        stores.store_until_stable,
    )
    with pytest.raises(AttributeError, match="no_such_name"):
        nbrmapc.dask.no_such_name


@pytest.mark.parametrize("chunks", [(8, 8), (7, 5), (30, 9)], ids=str)
def test_store_rounds_follow_a_glider_from_chunk_to_chunk(chunks, blocks):
    # Each chunk on its path is still before the glider comes and after it leaves, while the
    # image changes every round, until the glider ends as a block at the clear outside's edge.
    image = np.zeros((30, 26), dtype=bool)
    image[[1, 2, 3, 3, 3], [2, 3, 1, 2, 3]] = True
    made = []
    expected = nbrmapc.apply(image, "life", 150, progress=made.append)
    source, new_store = _stores(image, chunks)
    result, rounds, stable = stores.store_rounds(source, new_store, "life", 150)
    np.testing.assert_array_equal(result[:], expected)
    assert (rounds, stable) == (made[-1] - 1, True)


def test_a_fixed_count_reads_the_store_once_per_64_passes_as_the_command_line_does():
    # Chunks of 100: 64 passes per read (1/32 of the side is less), never the whole chunk side,
    # whose frame would be three times the chunk across. A glider changes the image every round.
    image = np.zeros((130, 130), dtype=bool)
    image[[1, 2, 3, 3, 3], [2, 3, 1, 2, 3]] = True
    source, new_store = _stores(image, (100, 100))
    exchanges = []

    def compute(tasks, first, rounds):
        exchanges.append((first, rounds))
        return dask.compute(*tasks)

    result, rounds, stable = stores.store_rounds(source, new_store, "life", 150, compute=compute)
    np.testing.assert_array_equal(result[:], nbrmapc.apply(image, "life", 150))
    assert exchanges == [(1, 64), (65, 64), (129, 22)] and (rounds, stable) == (150, False)


@pytest.mark.parametrize("name", ["erode", "thin", "skeleton"])
def test_a_store_of_tiny_chunks_runs_as_one_block_read_once_per_64_passes(rng, name):
    # 1-by-1 chunks cost a task each, which took minutes for what takes a millisecond in memory.
    image = rng.random((64, 64)) < 0.6
    image[8:56, 8:56] = True
    source, new_store = _stores(image, (1, 1))
    assert len(stores.store_passes(source, new_store(), name, 1)) == 1
    exchanges = []

    def compute(tasks, first, rounds):
        exchanges.append((len(tasks), first, rounds))
        return dask.compute(*tasks)

    expected, rounds = nbrmapc.apply(image, name, None)
    result, found, stable = stores.store_rounds(source, new_store, name, None, compute=compute)
    np.testing.assert_array_equal(result[:], expected)
    assert (found, stable) == (rounds, True)
    per_exchange = 64 // len(nbrmapc.core.arguments.logical_tables(name))
    assert exchanges == [(1, first, per_exchange) for first in range(1, rounds + 2, per_exchange)]


@pytest.mark.parametrize(
    "shape, chunks, counts",
    [((64, 64), (1, 1), [4096]), ((700, 20), (100, 7), [9, 9, 3]), ((2, 5, 5), (1, 5, 2), [3, 3])],
    ids=str,
)
def test_each_task_writes_a_block_of_whole_chunks(shape, chunks, counts):
    assert stores.chunks_per_task(zarr.zeros(shape, chunks=chunks, dtype=bool)) == counts


@pytest.mark.parametrize(
    "shape, chunks, counts",
    [
        ((5000, 3000), (1024, 1024), [4, 2, 4, 2, 2, 1]),
        ((3000, 2048), (2048, 2048), [1, 1]),
        ((700, 20), (100, 7), [21]),
        ((2, 4100, 90), (1, 700, 90), [3, 3, 3, 3]),
    ],
    ids=str,
)
def test_a_run_until_stable_takes_blocks_of_2048_pixels_a_side(shape, chunks, counts):
    # Its margins are a share of the block's side: larger blocks, fewer exchanges.
    array = zarr.zeros(shape, chunks=chunks, dtype=bool)
    assert stores.chunks_per_task(array, until_stable=True) == counts
    source, new_store = array, lambda: zarr.zeros(shape, chunks=chunks, dtype=bool)
    made = []

    def compute(tasks, first, rounds):
        made.append(len(tasks))
        return dask.compute(*tasks)

    stores.store_rounds(source, new_store, "erode", None, compute=compute)
    assert made == [len(counts)]


def test_the_progress_bar_counts_chunks_against_those_of_the_exchanges_known_so_far(monkeypatch):
    pytest.importorskip("tqdm")
    from nbrmapc.cli.scheduler import Progress

    monkeypatch.setattr("sys.stderr.isatty", lambda: True)
    progress = Progress(quiet=False, chunks=4)
    bar = progress.bar
    progress.advance(1)  # before any exchange names its rounds (a run of merged chunks never does)
    assert (bar.n, bar.total, bar.desc) == (1, 4, "nbrmapc")
    progress.exchange(1, 8, 3)  # a fixed count: this exchange and two more
    progress.advance(3)
    assert (bar.n, bar.total, bar.desc) == (4, 13, "rounds 1-8")
    progress.exchange(9, 8)  # until stable: only this exchange is known
    assert (bar.total, bar.desc) == (8, "rounds 9-16")
    progress.advance(4)
    progress.close(complete=True)
    assert (bar.n, bar.total, bar.desc, bar.leave) == (8, 8, "nbrmapc", True)


def _snake(shape, box):
    """One long path one pixel wide, back and forth within `box` (rows, columns) and nowhere else:
    pruning takes it from its ends a pixel a round, so its chunk changes for many rounds after
    every other chunk has stopped."""
    image = np.zeros(shape, dtype=bool)
    (top, bottom), (left, right) = box
    for row in range(top, bottom, 2):
        image[row, left:right] = True
        image[row + 1, right - 1 if (row - top) % 4 == 0 else left] = row + 1 < bottom
    return image


def _blob_and_noise(shape, rng):
    """A large blob that thins for many rounds beside noise that stops within a few."""
    image = rng.random(shape) < 0.3
    image[5:60, 10:75] = True
    image[:, 80:] = False
    return image


@pytest.mark.parametrize("name", ["thin", "prune", "skeleton", "erode"])
@pytest.mark.parametrize(
    "chunks, per_exchange", [((13, 11), 1), ((70, 9), 3), ((64, 64), 2), ((33, 70), 5)], ids=str
)
@pytest.mark.parametrize("picture", ["snake", "blob and noise"])
def test_store_rounds_until_stable_where_chunks_stop_at_very_different_rounds(
    rng, name, chunks, per_exchange, picture, blocks
):
    # Chunk sides that cut the engine's words; exchanges of a few rounds, so that most chunks stop
    # exchanges before the last one does and are left as they were from then on.
    shape = (100, 130)
    image = _snake(shape, ((40, 60), (20, 110))) if picture == "snake" else _blob_and_noise(shape, rng)
    source, new_store = _stores(image, chunks)
    expected, rounds = nbrmapc.apply(image, name, None)
    result, found, stable = stores.store_rounds(
        source, new_store, name, None, rounds_per_exchange=per_exchange
    )
    np.testing.assert_array_equal(result[:], expected)
    assert (found, stable) == (rounds, True)


@pytest.mark.parametrize("border", [False, True])
@pytest.mark.parametrize("name, iterations", [("dilate", 40), ("prune", 90), ("life", 60), ("erode", 25)])
@pytest.mark.parametrize("chunks", [(13, 11), (64, 20)], ids=str)
def test_store_rounds_of_a_fixed_count_where_chunks_stop_at_very_different_rounds(
    rng, name, iterations, chunks, border, blocks
):
    # A dilation spreads from one seed into chunks that were still, which must run again once
    # the strips their neighbours lend them change.
    image = _snake((100, 130), ((40, 60), (20, 110))) if name == "prune" else _blob_and_noise((100, 130), rng)
    if name == "dilate":
        image = np.zeros((100, 130), dtype=bool)
        image[50, 60] = True
    made = []
    expected = nbrmapc.apply(image, name, iterations, border=border, progress=made.append)
    source, new_store = _stores(image, chunks)
    result, rounds, stable = stores.store_rounds(
        source, new_store, name, iterations, border=border, rounds_per_exchange=3
    )
    np.testing.assert_array_equal(result[:], expected)
    assert stable == (made[-1] < iterations or rounds < iterations)


def test_chunks_that_stopped_are_copied_as_stored_not_run_again(monkeypatch):
    # The snake lies inside one chunk, far from the strips it lends: after the first exchange
    # only its chunk runs, and every other one is copied as it was stored.
    monkeypatch.setattr(plan, "UNIT_SIDE", 1)
    monkeypatch.setattr(plan, "STILL_UNIT_SIDE", 1)
    image = _snake((96, 96), ((36, 58), (36, 60)))
    source, new_store = _stores(image, (32, 32))
    running = []

    def compute(tasks, first, rounds):
        results = dask.compute(*tasks)
        running.append(sum(result is not None for result in results))
        return results

    expected, rounds = nbrmapc.apply(image, "prune", None)
    result, found, stable = stores.store_rounds(
        source, new_store, "prune", None, rounds_per_exchange=4, compute=compute
    )
    np.testing.assert_array_equal(result[:], expected)
    assert (found, stable) == (rounds, True)
    assert running == [9] + [1] * (len(running) - 1) and len(running) > 5


@pytest.mark.parametrize("iterations, per_exchange", [(None, 4), (None, 3), (60, 4)])
@pytest.mark.parametrize("box", [((36, 58), (36, 64)), ((40, 64), (34, 60))], ids=["to the right", "below"])
def test_a_block_that_runs_without_changing_is_copied_as_stored_not_encoded_again(
    monkeypatch, iterations, per_exchange, box
):
    # The snake's end reaches into the strip its chunk lends the empty chunk beside it, which runs
    # again whenever that strip changes and stays empty: it is copied, not written through zarr.
    monkeypatch.setattr(plan, "UNIT_SIDE", 1)
    monkeypatch.setattr(plan, "STILL_UNIT_SIDE", 1)
    image = _snake((96, 96), box)
    source = zarr.array(image, chunks=(32, 32))
    made, written = [], []

    def new_store():
        made.append(zarr.zeros(image.shape, chunks=(32, 32), dtype=bool))
        written.append(set())
        return made[-1]

    setitem = zarr.Array.__setitem__

    def noting(array, selection, value):
        for store, blocks in zip(made, written):
            if store is array:
                blocks.add(tuple(part.start // 32 for part in selection))
        setitem(array, selection, value)

    monkeypatch.setattr(zarr.Array, "__setitem__", noting)
    ran_unchanged = []

    def compute(tasks, first, rounds):
        results = dask.compute(*tasks)
        ran_unchanged.append(sum(1 for result in results if result and len(set(result[0])) == 1))
        return results

    whole = nbrmapc.apply(image, "prune", iterations)
    result, _, _ = stores.store_rounds(
        source, new_store, "prune", iterations, rounds_per_exchange=per_exchange, compute=compute
    )
    np.testing.assert_array_equal(result[:], whole[0] if iterations is None else whole)
    assert sum(ran_unchanged[1:]) > 0
    for before, after, blocks in zip(made, made[1:], written[1:]):
        changed = {
            (row, col)
            for row in range(3)
            for col in range(3)
            if not np.array_equal(
                before[32 * row : 32 * row + 32, 32 * col : 32 * col + 32],
                after[32 * row : 32 * row + 32, 32 * col : 32 * col + 32],
            )
        }
        assert blocks == changed


@pytest.mark.parametrize("seed", [2, 7, 14])
def test_store_until_stable_finds_a_cycle_that_begins_late_as_the_whole_image_does(seed, blocks):
    # Soups that settle, after 100 to 250 rounds, into still lifes beside blinkers.
    board = np.random.default_rng(seed).random((40, 40)) < 0.35
    with pytest.raises(nbrmapc.CycleError) as whole:
        nbrmapc.apply(board, "life", None)
    source, new_store = _stores(board, (13, 7))
    with pytest.raises(nbrmapc.CycleError) as found:
        stores.store_until_stable(source, new_store, "life", passes_per_exchange=3)
    assert (found.value.first, found.value.period) == (whole.value.first, whole.value.period)
    assert whole.value.first > 100


@pytest.mark.parametrize("name", ["thin", "prune"])
@pytest.mark.parametrize("chunks", [(1, 13, 11), (2, 33, 70)], ids=str)
def test_a_stack_whose_images_stop_at_very_different_rounds(rng, name, chunks, monkeypatch):
    # Each image its own; the stack is stable once its last image is, as every image is alone.
    monkeypatch.setattr(plan, "UNIT_SIDE", 1)
    monkeypatch.setattr(plan, "STILL_UNIT_SIDE", 1)
    shape = (100, 130)
    stack = np.stack(
        [_snake(shape, ((40, 60), (20, 110))), _blob_and_noise(shape, rng), np.zeros(shape, dtype=bool)]
    )
    alone = [nbrmapc.apply(image, name, None) for image in stack]
    source = zarr.array(stack, chunks=chunks)
    result, found, stable = stores.store_rounds(
        source, lambda: zarr.zeros(stack.shape, chunks=chunks, dtype=bool), name, None, rounds_per_exchange=3
    )
    np.testing.assert_array_equal(result[:], np.stack([image for image, _ in alone]))
    assert (found, stable) == (max(rounds for _, rounds in alone), True)
