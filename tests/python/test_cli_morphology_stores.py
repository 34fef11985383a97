"""``nbrmapc erode|dilate|open|close`` on Zarr stores: chunk by chunk to the in-memory result, stacks,
stores read or written whole beside files, and the store run's care for OUTPUT on this path."""

import os

import numpy as np
import pytest
from skimage import morphology

import nbrmapc
from command_line import run

zarr = pytest.importorskip("zarr")
pytest.importorskip("dask")

COMMANDS = {
    "erode": nbrmapc.erosion,
    "dilate": nbrmapc.dilation,
    "open": nbrmapc.opening,
    "close": nbrmapc.closing,
}


@pytest.fixture
def image(rng):
    board = rng.random((45, 38)) < 0.7
    board[5:30, 4:25] = True
    return board


def store(path, values, chunks=(16, 10)):
    stored = zarr.open(str(path), mode="w", shape=values.shape, chunks=chunks, dtype=values.dtype)
    stored[:] = values
    return path


def temporaries(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


@pytest.mark.parametrize("command", list(COMMANDS))
@pytest.mark.parametrize(
    "options, footprint, iterations, border",
    [
        ([], None, 1, False),
        (["--footprint", "disk:4", "--iterations", "2", "--border", "set"], morphology.disk(4), 2, True),
        (["--footprint", "rectangle:2x7", "--iterations", "3"], np.ones((2, 7)), 3, False),
    ],
    ids=["cross", "disk, set outside", "even rectangle"],
)
def test_store_to_store_is_the_in_memory_result(
    tmp_path, image, command, options, footprint, iterations, border
):
    # Chunks of 16 by 10 pixels, thinner than the disk's margins (8 and 16 pixels).
    source = store(tmp_path / "in.zarr", image)
    done = run(command, source, tmp_path / "out.zarr", *options)
    assert done.returncode == 0, done.stderr
    written = zarr.open(str(tmp_path / "out.zarr"), mode="r")
    want = COMMANDS[command](image, footprint, iterations=iterations, border=border)
    np.testing.assert_array_equal(written[:], want)
    assert written.chunks == (16, 10) and temporaries(tmp_path) == []


def test_a_stack_store_is_its_planes_and_a_numeric_one_set_from_the_threshold(tmp_path, rng):
    values = (rng.random((2, 30, 27)) * 255).astype(np.uint8)
    source = store(tmp_path / "in.zarr", values, chunks=(1, 8, 8))
    done = run("close", source, tmp_path / "out.zarr", "--footprint", "diamond:2", "--threshold", "0.3")
    assert done.returncode == 0, done.stderr
    want = nbrmapc.closing(values >= 0.3 * 255, morphology.diamond(2), planes=True)
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"), mode="r")[:], want)


def test_a_store_read_or_written_whole_beside_a_file(tmp_path, image):
    np.save(tmp_path / "in.npy", image)
    done = run("dilate", tmp_path / "in.npy", tmp_path / "out.zarr", "--footprint", "square:3")
    assert done.returncode == 0, done.stderr
    dilated = nbrmapc.dilation(image, np.ones((3, 3)))
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"), mode="r")[:], dilated)
    done = run("erode", tmp_path / "out.zarr", tmp_path / "back.npy", "--footprint", "square:3")
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(np.load(tmp_path / "back.npy"), nbrmapc.erosion(dilated, np.ones((3, 3))))


def test_in_place_replaces_the_input_store(tmp_path, image):
    source = store(tmp_path / "in.zarr", image)
    refused = run("open", source, source)
    assert refused.returncode == 1 and "pass --in-place" in refused.stderr, refused.stderr
    done = run("open", source, source, "--in-place", "--footprint", "disk:2")
    assert done.returncode == 0, done.stderr
    want = nbrmapc.opening(image, morphology.disk(2))
    np.testing.assert_array_equal(zarr.open(str(source), mode="r")[:], want)
    assert temporaries(tmp_path) == []


def test_a_failed_run_leaves_output_as_it_was_and_nothing_behind(tmp_path, image):
    source = store(tmp_path / "in.zarr", image)
    previous = store(tmp_path / "out.zarr", ~image)
    with open(source / "1.2", "wb") as chunk:
        chunk.write(b"")
    done = run("erode", source, previous, "--footprint", "disk:3")
    assert done.returncode == 1
    assert done.stderr.count("\n") == 1 and "chunk 1.2 is damaged" in done.stderr, done.stderr
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], ~image)
    assert temporaries(tmp_path) == []


def test_the_scheduler_is_for_stores(tmp_path, image):
    np.save(tmp_path / "in.npy", image)
    done = run("erode", tmp_path / "in.npy", tmp_path / "out.npy", "--scheduler", "tcp://127.0.0.1:1")
    assert done.returncode == 1
    assert done.stderr == (
        "nbrmapc: error: --scheduler runs Zarr stores on a cluster; name INPUT and OUTPUT *.zarr\n"
    )
