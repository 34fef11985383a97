"""The command line from one Zarr store to another, on dask's local threads."""

import os

import numpy as np
import pytest

import nbrmapc
from command_line import run

zarr = pytest.importorskip("zarr")
pytest.importorskip("dask")


@pytest.fixture
def image(rng):
    board = rng.random((45, 38)) < 0.55
    board[5:30, 4:25] = True
    return board


def store(path, values, chunks=(16, 10), dtype=bool):
    stored = zarr.open(str(path), mode="w", shape=values.shape, chunks=chunks, dtype=dtype)
    stored[:] = values
    return path


def blinker(shape):
    """A blinker of "life" across a chunk corner: it never becomes stable."""
    board = np.zeros(shape, dtype=bool)
    board[16, 9:12] = True
    return board


def leftovers(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


@pytest.mark.parametrize(
    "options, expected",
    [
        (["--table", "life"], lambda image: nbrmapc.apply(image, "life")),
        (["--table", "thin", "--iterations", "3"], lambda image: nbrmapc.apply(image, "thin", 3)),
        (["--table", "erode", "--until-stable"], lambda image: nbrmapc.apply(image, "erode", None)[0]),
        (["--table", "skeleton", "--until-stable"], lambda image: nbrmapc.apply(image, "skeleton", None)[0]),
    ],
)
@pytest.mark.parametrize("chunks", [(16, 10), (1, 38), (45, 1)], ids=str)
def test_store_to_store(tmp_path, image, options, expected, chunks):
    source = store(tmp_path / "in.zarr", image, chunks)
    done = run("apply", source, tmp_path / "out.zarr", *options)
    assert done.returncode == 0, done.stderr
    written = zarr.open(str(tmp_path / "out.zarr"), mode="r")
    assert written.chunks == chunks and written.dtype == np.bool_
    np.testing.assert_array_equal(written[:], expected(image))
    assert leftovers(tmp_path) == []


def test_until_stable_says_how_many_passes(tmp_path, image):
    _, rounds = nbrmapc.apply(image, "erode", None)
    done = run("apply", store(tmp_path / "in.zarr", image), tmp_path / "out.zarr", "--table", "erode", "--until-stable")
    assert done.stdout == f"stable after {rounds} passes\n"


def test_a_numeric_table_file(tmp_path, image, rng):
    table = rng.integers(0, 1000, 512).astype(np.int32)
    np.save(tmp_path / "table.npy", table)
    done = run("apply", store(tmp_path / "in.zarr", image), tmp_path / "out.zarr", "--lut", tmp_path / "table.npy")
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"))[:], nbrmapc.lookup(image, table))


@pytest.mark.parametrize(
    "make, options, words",
    [
        (lambda path, image: store(path, blinker(image.shape)), ["--table", "life", "--until-stable"], "period 2"),
        (lambda path, image: store(path, image.astype(np.uint8), dtype="u1"), ["--table", "erode"], "2-d bool"),
        (lambda path, image: store(path, image[:, :, None], (8, 8, 1)), ["--table", "erode"], "2-d bool"),
        (lambda path, image: (zarr.open_group(str(path), mode="w"), path)[1], ["--table", "erode"], "group"),
        (lambda path, image: path, ["--table", "erode"], "cannot read"),
    ],
)
def test_a_failure_leaves_the_output_as_it_was(tmp_path, image, make, options, words):
    source = make(tmp_path / "in.zarr", image)
    previous = store(tmp_path / "out.zarr", ~image)
    done = run("apply", source, previous, *options)
    assert done.returncode == 1 and words in done.stderr
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], ~image)
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize(
    "output, words",
    [
        ("out.png", "name both"),
        ("in.zarr", "OUTPUT is INPUT"),
        ("out.zarr --invert", "--invert is for pictures"),
        ("out.zarr --max-pixels 10", "--max-pixels is for pictures"),
    ],
)
def test_stores_in_and_out(tmp_path, image, output, words):
    output, *options = output.split()
    done = run("apply", store(tmp_path / "in.zarr", image), tmp_path / output, "--table", "erode", *options)
    assert done.returncode == 1 and words in done.stderr
    assert not (tmp_path / "out.png").exists() and not (tmp_path / "out.zarr").exists()


def test_scheduler_is_for_stores(tmp_path):
    done = run("apply", tmp_path / "a.png", tmp_path / "b.png", "--table", "erode", "--scheduler", "tcp://127.0.0.1:1")
    assert done.returncode == 1 and "Zarr" in done.stderr
