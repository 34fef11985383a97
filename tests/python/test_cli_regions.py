"""``nbrmapc label``, ``propagate``, ``fill-holes`` and the other region commands on image files: the
NumPy functions' results, int32 labels kept exactly, stacks of pages, and the errors of their own."""

import os
import re

import numpy as np
import pytest
from PIL import Image

import nbrmapc
from command_line import run


def read_bits(path):
    return np.asarray(Image.open(path).convert("1"), dtype=bool)


def read_label_pages(path):
    """Every page of a TIFF of labels, as int32 (a 2-d array for one page)."""
    image = Image.open(path)
    pages = []
    for k in range(image.n_frames):
        image.seek(k)
        assert image.mode == "I"
        pages.append(np.asarray(image, dtype=np.int32))
    return pages[0] if len(pages) == 1 else np.stack(pages)


def random_image(rng, shape):
    """Blobs with holes, specks and diagonal contacts, so that every command's two connectivities,
    and its defaults, give different results."""
    image = rng.random(shape) < 0.45
    image[5:25, 5:30] = True
    image[10:15, 10:14] = False  # a hole of 20 pixels
    image[18, 20] = False  # a hole of one pixel
    image[0:6, -8:] = True  # an object at the edge
    return image


@pytest.fixture
def picture(tmp_path, rng):
    image = random_image(rng, (47, 61))
    Image.fromarray(image).save(tmp_path / "in.png")
    marker = np.zeros_like(image)
    marker[::9, ::7] = True
    Image.fromarray(marker).save(tmp_path / "marker.png")
    return image, marker


def test_the_picture_tells_the_connectivities_apart(picture):
    """Otherwise a command that took the wrong connectivity, or the wrong default, would pass below."""
    image, marker = picture
    results = {
        "label": lambda links: nbrmapc.label(image, connectivity=links)[0],
        "propagate": lambda links: nbrmapc.propagate(marker, image, connectivity=links),
        "fill_holes": lambda links: nbrmapc.fill_holes(image, connectivity=links),
        "clear_border": lambda links: nbrmapc.clear_border(image, connectivity=links),
        "remove_small_objects": lambda links: nbrmapc.remove_small_objects(image, connectivity=links),
        "remove_small_objects 5": lambda links: nbrmapc.remove_small_objects(image, 5, connectivity=links),
        "remove_small_holes": lambda links: nbrmapc.remove_small_holes(image, connectivity=links),
        "remove_small_holes 3": lambda links: nbrmapc.remove_small_holes(image, 3, connectivity=links),
    }
    assert [name for name, result in results.items() if np.array_equal(result(4), result(8))] == []


# Each row: the command and its options after INPUT (MARKER MASK) OUTPUT, and the keywords that give
# the NumPy function of its name the same result.
WRITES = {
    "fill-holes": (["fill-holes"], {}),
    "fill-holes 8": (["fill-holes", "--connectivity", "8"], {"connectivity": 8}),
    "clear-border": (["clear-border"], {}),
    "clear-border 4": (["clear-border", "--connectivity", "4"], {"connectivity": 4}),
    "remove-small-objects": (["remove-small-objects"], {}),
    "remove-small-objects 5, 8": (
        ["remove-small-objects", "--min-size", "5", "--connectivity", "8"],
        {"min_size": 5, "connectivity": 8},
    ),
    "remove-small-holes": (["remove-small-holes"], {}),
    "remove-small-holes 3, 8": (
        ["remove-small-holes", "--area-threshold", "3", "--connectivity", "8"],
        {"area_threshold": 3, "connectivity": 8},
    ),
    "propagate": (["propagate"], {}),
    "propagate 8": (["propagate", "--connectivity", "8"], {"connectivity": 8}),
}


@pytest.mark.parametrize("command, keywords", WRITES.values(), ids=WRITES)
@pytest.mark.parametrize("suffix", [".png", ".npy"])
def test_each_command_writes_the_numpy_result(command, keywords, suffix, picture, tmp_path):
    image, marker = picture
    propagating = command[0] == "propagate"
    inputs = ["marker.png", "in.png"] if propagating else ["in.png"]
    done = run(command[0], *inputs, f"out{suffix}", *command[1:], cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
    written = np.load(tmp_path / "out.npy") if suffix == ".npy" else read_bits(tmp_path / "out.png")
    function = getattr(nbrmapc, command[0].replace("-", "_"))
    expected = function(marker, image, **keywords) if propagating else function(image, **keywords)
    np.testing.assert_array_equal(written, expected)


@pytest.mark.parametrize("connectivity", [None, "4", "8"])
@pytest.mark.parametrize("suffix", [".npy", ".tif"])
def test_label_writes_int32_labels_and_prints_their_count(connectivity, suffix, picture, tmp_path):
    image, _ = picture
    options = [] if connectivity is None else ["--connectivity", connectivity]
    done = run("label", tmp_path / "in.png", tmp_path / f"labels{suffix}", *options)
    assert done.returncode == 0, done.stderr
    labels, count = nbrmapc.label(image, connectivity=int(connectivity or 4))
    assert done.stdout == f"{count} objects\n"
    output = tmp_path / f"labels{suffix}"
    written = np.load(output) if suffix == ".npy" else read_label_pages(output)
    assert written.dtype == np.int32
    np.testing.assert_array_equal(written, labels)


def test_a_tiff_holds_labels_beyond_16_bits_and_quiet_prints_nothing(tmp_path):
    # A checkerboard has a component in every set pixel under 4-connectivity: 80 000 of them.
    board = np.indices((400, 400)).sum(axis=0) % 2 == 0
    np.save(tmp_path / "board.npy", board)
    done = run("label", tmp_path / "board.npy", tmp_path / "labels.tif", "--quiet")
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
    written = read_label_pages(tmp_path / "labels.tif")
    assert written.max() == 80_000
    np.testing.assert_array_equal(written, nbrmapc.label(board)[0])


def test_a_stack_of_pages_is_labelled_page_after_page(tmp_path, rng):
    pages = [random_image(rng, (30, 40)) for _ in range(3)]
    rest = [Image.fromarray(page) for page in pages[1:]]
    Image.fromarray(pages[0]).save(tmp_path / "in.tif", save_all=True, append_images=rest)
    done = run("label", tmp_path / "in.tif", tmp_path / "labels.tif", "--connectivity", "8")
    assert done.returncode == 0, done.stderr
    labels, count = nbrmapc.label(np.stack(pages), connectivity=8, planes=True)
    assert done.stdout == f"{count} objects\n"
    np.testing.assert_array_equal(read_label_pages(tmp_path / "labels.tif"), labels)
    done = run("remove-small-holes", tmp_path / "in.tif", tmp_path / "filled.npy", "--area-threshold", "30")
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(
        np.load(tmp_path / "filled.npy"), nbrmapc.remove_small_holes(np.stack(pages), 30, planes=True)
    )


# Each row: the arguments (run in the picture's folder), the exit status and a pattern for the one
# error line. Only the errors of these commands; those they share with apply are apply's tests'.
FAILURES = {
    "connectivity 6": (["label", "in.png", "out.npy", "--connectivity", "6"], 2, r"invalid choice: 6"),
    "connectivity 1": (["fill-holes", "in.png", "out.png", "--connectivity", "1"], 2, r"choose from 4, 8"),
    "connectivity not a number": (["clear-border", "in.png", "out.png", "--connectivity", "x"], 2, r"'x'"),
    "negative size": (
        ["remove-small-objects", "in.png", "out.png", "--min-size", "-3"],
        2,
        r"argument --min-size: -3 is negative",
    ),
    "size not a number": (
        ["remove-small-holes", "in.png", "out.png", "--area-threshold", "big"],
        2,
        r"argument --area-threshold: 'big' is not a whole number",
    ),
    "a size to a command without one": (["fill-holes", "in.png", "out.png", "--min-size", "4"], 2, r"--min-"),
    "labels to a PNG": (
        ["label", "in.png", "out.png"],
        1,
        r"^nbrmapc: error: labels are int32, which only \.npy, \.tif and Zarr stores hold exactly, "
        r"so they are not written to 'out\.png'$",
    ),
    "labels to a BMP": (["label", "in.png", "out.bmp"], 1, r"only \.npy, \.tif and Zarr stores hold exactly"),
    "marker and mask of two sizes": (
        ["propagate", "small.png", "in.png", "out.png"],
        1,
        r"marker and mask must have the same shape, not \(5, 6\) and \(47, 61\)",
    ),
    "propagate without a mask": (["propagate", "marker.png", "out.png"], 2, r"OUTPUT"),
    "output that is the mask": (
        ["propagate", "marker.png", "in.png", "in.png"],
        1,
        r"OUTPUT 'in\.png' is INPUT 'in\.png'; name another OUTPUT, or pass --in-place",
    ),
    "in place over neither input": (
        ["propagate", "marker.png", "in.png", "out.png", "--in-place"],
        1,
        r"--in-place writes the result over INPUT, and OUTPUT 'out\.png' is another file",
    ),
    "a scheduler without a store": (
        ["fill-holes", "in.png", "out.png", "--scheduler", "tcp://127.0.0.1:1"],
        1,
        r"--scheduler runs Zarr stores on a cluster",
    ),
}


@pytest.mark.parametrize("args, code, message", FAILURES.values(), ids=FAILURES)
def test_a_failure_is_one_error_line_and_leaves_nothing(args, code, message, picture, tmp_path):
    Image.fromarray(np.ones((5, 6), dtype=bool)).save(tmp_path / "small.png")
    before = {path.name: path.read_bytes() for path in tmp_path.iterdir()}
    done = run(*args, cwd=tmp_path)
    assert done.returncode == code
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("nbrmapc: error: "), done.stderr
    assert re.search(message, lines[0]), lines[0]
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == before


@pytest.mark.parametrize("over", ["marker.png", "in.png"])
def test_propagate_in_place_writes_over_the_marker_or_the_mask(over, picture, tmp_path):
    image, marker = picture
    done = run("propagate", "marker.png", "in.png", over, "--in-place", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    np.testing.assert_array_equal(read_bits(tmp_path / over), nbrmapc.propagate(marker, image))
    assert sorted(os.listdir(tmp_path)) == ["in.png", "marker.png"]


@pytest.fixture
def stores(tmp_path, rng):
    """An image and a marker as Zarr stores in small chunks, large enough that a run cuts them into
    several blocks, with components that cross the blocks' seams."""
    zarr = pytest.importorskip("zarr")
    pytest.importorskip("dask")
    image = random_image(rng, (600, 700))
    marker = np.zeros_like(image)
    marker[::37, ::29] = True
    zarr.save_array(str(tmp_path / "in.zarr"), image, chunks=(128, 160))
    zarr.save_array(str(tmp_path / "marker.zarr"), marker, chunks=(128, 160))
    return image, marker


@pytest.mark.parametrize("command, keywords", WRITES.values(), ids=WRITES)
def test_each_command_runs_store_to_store(command, keywords, stores, tmp_path):
    import zarr

    image, marker = stores
    propagating = command[0] == "propagate"
    inputs = ["marker.zarr", "in.zarr"] if propagating else ["in.zarr"]
    done = run(command[0], *inputs, "out.zarr", *command[1:], cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
    written = zarr.open_array(str(tmp_path / "out.zarr"), mode="r")
    assert (written.dtype, written.chunks) == (np.bool_, (128, 160))
    function = getattr(nbrmapc, command[0].replace("-", "_"))
    expected = function(marker, image, **keywords) if propagating else function(image, **keywords)
    np.testing.assert_array_equal(written[:], expected)
    assert sorted(os.listdir(tmp_path)) == ["in.zarr", "marker.zarr", "out.zarr"]


@pytest.mark.parametrize("connectivity", ["4", "8"])
def test_label_writes_int32_labels_store_to_store_and_prints_their_count(connectivity, stores, tmp_path):
    import zarr

    image, _ = stores
    done = run("label", "in.zarr", "labels.zarr", "--connectivity", connectivity, cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    labels, count = nbrmapc.label(image, connectivity=int(connectivity))
    assert done.stdout == f"{count} objects\n"
    written = zarr.open_array(str(tmp_path / "labels.zarr"), mode="r")
    assert written.dtype == np.int32
    np.testing.assert_array_equal(written[:], labels)


# A store on one side only: the image read or written whole, as apply does.
MIXED = {
    "labels from a store to .npy": (["label", "in.zarr", "out.npy"], "label"),
    "labels from .npy to a store": (["label", "in.npy", "out.zarr"], "label"),
    "a marker store and a mask file": (["propagate", "marker.zarr", "in.npy", "out.zarr"], "propagate"),
    "holes filled from a store to .npy": (["fill-holes", "in.zarr", "out.npy", "--quiet"], "fill_holes"),
}


@pytest.mark.parametrize("args, name", MIXED.values(), ids=MIXED)
def test_a_store_on_one_side_is_read_or_written_whole(args, name, stores, tmp_path):
    import zarr

    image, marker = stores
    np.save(tmp_path / "in.npy", image)
    done = run(*args, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    output = tmp_path / args[-1 if args[-1] != "--quiet" else -2]
    written = zarr.open_array(str(output), mode="r")[:] if output.suffix == ".zarr" else np.load(output)
    expected = nbrmapc.propagate(marker, image) if name == "propagate" else getattr(nbrmapc, name)(image)
    np.testing.assert_array_equal(written, expected[0] if name == "label" else expected)


def test_a_stack_store_to_a_store_is_refused_in_one_line(tmp_path):
    zarr = pytest.importorskip("zarr")
    pytest.importorskip("dask")
    zarr.save_array(str(tmp_path / "stack.zarr"), np.ones((2, 5, 6), dtype=bool), chunks=(1, 5, 6))
    done = run("fill-holes", "stack.zarr", "out.zarr", cwd=tmp_path)
    assert done.returncode == 1
    assert re.fullmatch(r"nbrmapc: error: .*2-d.*\n", done.stderr), done.stderr
    assert sorted(os.listdir(tmp_path)) == ["stack.zarr"]


def test_one_threshold_for_a_marker_and_a_mask_of_two_dtypes_is_refused(stores, tmp_path):
    import zarr

    image, _ = stores
    zarr.save_array(str(tmp_path / "grey.zarr"), image.astype(np.uint8) * 200, chunks=(128, 160))
    done = run("propagate", "marker.zarr", "grey.zarr", "out.zarr", "--threshold", "0.5", cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr == (
        "nbrmapc: error: --threshold is one level for every input, and the input stores hold different dtypes\n"
    )
    assert sorted(os.listdir(tmp_path)) == ["grey.zarr", "in.zarr", "marker.zarr"]
