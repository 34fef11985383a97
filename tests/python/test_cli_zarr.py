"""The command line from one Zarr store to another, on dask's local threads."""

import os
import re

import numpy as np
import pytest

import nbrmapc
from command_line import run, run_on_a_terminal, screens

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


@pytest.mark.parametrize("options", [["--until-stable"], ["--iterations", "10"]], ids=["until stable", "10"])
def test_a_store_of_one_pixel_chunks_gives_the_whole_images_result_and_rounds(tmp_path, rng, options):
    # Every chunk was a task of its own: minutes for 64 by 64 pixels, which take a millisecond in memory.
    image = rng.random((64, 64)) < 0.6
    image[8:56, 8:56] = True
    source = store(tmp_path / "in.zarr", image, (1, 1))
    done = run("apply", source, tmp_path / "out.zarr", "--table", "erode", *options)
    assert done.returncode == 0, done.stderr
    if options == ["--until-stable"]:
        expected, rounds = nbrmapc.apply(image, "erode", None)
        assert done.stdout == f"stable after {rounds} passes\n"
    else:
        expected = nbrmapc.apply(image, "erode", 10)
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"), mode="r")[:], expected)


@pytest.mark.parametrize(
    "options",
    [["--until-stable"], ["--iterations", "100"], ["--iterations", "1"], ["--iterations", "0"]],
    ids=["until stable", "100", "1", "0"],
)
def test_a_store_run_on_a_terminal_draws_one_count_with_a_bar_and_leaves_a_closing_line(tmp_path, options):
    # Four blocks of 3 by 3 chunks for a fixed count; until stable, one block of all 36, whose tasks
    # write 36 chunks each, not 9.
    image = np.zeros((600, 600), dtype=bool)
    image[40:560, 30:570] = True
    source = store(tmp_path / "in.zarr", image, (100, 100))
    code, drawn = run_on_a_terminal("apply", source, tmp_path / "out.zarr", "--table", "erode", *options)
    assert code == 0, drawn
    # Chunks written against those of the exchanges known so far, beside the rounds at work.
    bar = r"[█▏▎▍▌▋▊▉ ]+"
    for state in screens(drawn):
        assert re.fullmatch(rf"(nbrmapc|rounds? [0-9-]+): +\d+%\|{bar}\| \d+/\d+ \[.*chunk/s\]", state), state
    assert re.fullmatch(r"nbrmapc: 100%\|█+\| (\d+)/\1 \[.*\]", screens(drawn)[-1]), drawn
    assert int(screens(drawn)[-1].split("/")[1].split()[0]) % 36 == 0  # every exchange's 36 chunks
    assert drawn.endswith("\n")


def test_until_stable_says_how_many_passes(tmp_path, image):
    _, rounds = nbrmapc.apply(image, "erode", None)
    done = run(
        "apply",
        store(tmp_path / "in.zarr", image),
        tmp_path / "out.zarr",
        "--table",
        "erode",
        "--until-stable",
    )
    assert done.stdout == f"stable after {rounds} passes\n"


def test_a_numeric_table_file(tmp_path, image, rng):
    table = rng.integers(0, 1000, 512).astype(np.int32)
    np.save(tmp_path / "table.npy", table)
    done = run(
        "apply", store(tmp_path / "in.zarr", image), tmp_path / "out.zarr", "--lut", tmp_path / "table.npy"
    )
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"))[:], nbrmapc.lookup(image, table))


@pytest.mark.parametrize(
    "make, options, words",
    [
        (
            lambda path, image: store(path, blinker(image.shape)),
            ["--table", "life", "--until-stable"],
            "period 2",
        ),
        (lambda path, image: store(path, image[0], (8,)), ["--table", "erode"], "2 axes or more"),
        (lambda path, image: store(path, image.astype("U1"), dtype="U1"), ["--table", "erode"], "numeric"),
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
        ("in.zarr", "is INPUT"),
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
    done = run(
        "apply",
        tmp_path / "a.png",
        tmp_path / "b.png",
        "--table",
        "erode",
        "--scheduler",
        "tcp://127.0.0.1:1",
    )
    assert done.returncode == 1 and "Zarr" in done.stderr


def files_under(folder):
    """Every file below `folder` with its bytes, so a test sees any change at all."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


@pytest.mark.parametrize(
    "source, output, words",
    [
        ("g.zarr/in.zarr", "g.zarr", "contains INPUT"),
        ("in.zarr", "in.zarr/out.zarr", "inside INPUT"),
        ("in.zarr", "link.zarr", "is INPUT"),
        ("in.zarr", "g.zarr", "is a Zarr group"),
        ("in.zarr", "folder.zarr", "not a Zarr array"),
        ("in.zarr", "file.zarr", "is a file"),
    ],
)
def test_an_output_that_would_lose_data_is_refused(tmp_path, image, source, output, words):
    zarr.open_group(str(tmp_path / "g.zarr"), mode="w")
    for name in ("in.zarr", "g.zarr/in.zarr", "g.zarr/sibling.zarr"):
        store(tmp_path / name, image)
    os.symlink(tmp_path / "in.zarr", tmp_path / "link.zarr")
    (tmp_path / "folder.zarr").mkdir()
    (tmp_path / "folder.zarr" / "notes.txt").write_text("kept")
    (tmp_path / "file.zarr").write_text("kept")
    before = files_under(tmp_path)
    done = run("apply", tmp_path / source, tmp_path / output, "--table", "erode")
    assert done.returncode == 1 and words in done.stderr, done.stderr
    assert done.stderr.count("\n") == 1
    assert files_under(tmp_path) == before


def _symbolic_link(folder):
    os.symlink("in.zarr", folder / "link.zarr")
    return "link.zarr"


# INPUT is d/in.zarr, and the run starts in d: OUTPUT names that store too.
SAME_STORE = {
    "same name": lambda folder: "in.zarr",
    "dot": lambda folder: "./in.zarr",
    "through the parent": lambda folder: "../d/in.zarr",
    "symbolic link": _symbolic_link,
}


@pytest.mark.parametrize("other_name", SAME_STORE.values(), ids=SAME_STORE)
def test_an_output_store_that_is_the_input_is_refused_unless_in_place(tmp_path, image, other_name):
    folder = tmp_path / "d"
    folder.mkdir()
    store(folder / "in.zarr", image)
    output = other_name(folder)
    before = files_under(folder)
    done = run("apply", "in.zarr", output, "--table", "erode", "--iterations", "3", cwd=folder)
    assert done.returncode == 1
    assert done.stderr == (
        f"nbrmapc: error: OUTPUT {output!r} is INPUT 'in.zarr'; name another OUTPUT, "
        "or pass --in-place to write the result over INPUT\n"
    )
    assert files_under(folder) == before
    # Read whole into a temporary store, then exchanged with it: the store itself, not a link, is replaced.
    done = run("apply", "in.zarr", output, "--table", "erode", "--iterations", "3", "--in-place", cwd=folder)
    assert (done.returncode, done.stderr) == (0, "")
    written = zarr.open(str(folder / "in.zarr"), mode="r")[:]
    np.testing.assert_array_equal(written, nbrmapc.apply(image, "erode", 3))
    assert os.path.islink(folder / output) == (output == "link.zarr")
    assert leftovers(folder) == []


def test_an_array_in_a_group_is_read_and_written(tmp_path, image):
    group = zarr.open_group(str(tmp_path / "grp.zarr"), mode="w")
    group.array("plain", image, chunks=(16, 10))
    done = run("apply", tmp_path / "grp.zarr" / "plain", tmp_path / "grp.zarr" / "eroded", "--table", "erode")
    assert done.returncode == 0, done.stderr
    group = zarr.open_group(str(tmp_path / "grp.zarr"), mode="r")
    assert sorted(group.array_keys()) == ["eroded", "plain"]
    np.testing.assert_array_equal(group["eroded"][:], nbrmapc.apply(image, "erode"))
    assert leftovers(tmp_path / "grp.zarr") == [".zgroup"]


@pytest.mark.parametrize(
    "name, options, unit",
    [
        ("erode", ["--iterations", "20"], "passes"),
        ("erode", ["--until-stable"], "passes"),
        ("thin", ["--iterations", "20"], "rounds"),
        ("thin", ["--until-stable"], "rounds"),
    ],
)
@pytest.mark.parametrize("chunks", [(16, 10), (4, 4)], ids=str)
def test_a_run_that_becomes_stable_says_after_how_many_rounds(tmp_path, image, name, options, unit, chunks):
    # The block erodes a pixel a side per pass, so the image is stable well before 20 rounds,
    # and after more rounds than one exchange of the thinner chunks holds.
    expected, rounds = nbrmapc.apply(image, name, None)
    assert 4 < rounds < 20
    done = run(
        "apply", store(tmp_path / "in.zarr", image, chunks), tmp_path / "out.zarr", "--table", name, *options
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"stable after {rounds} {unit}\n"
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"), mode="r")[:], expected)


@pytest.mark.parametrize(
    "dtype, options, level",
    [
        ("uint8", [], None),
        ("int16", [], None),
        ("float32", [], None),
        ("uint8", ["--threshold", "0.5"], 128),
        ("float64", ["--threshold", "0.5"], 0.5),
    ],
)
def test_numeric_stores_count_non_zero_or_the_threshold_as_set(tmp_path, rng, dtype, options, level):
    values = (rng.random((45, 38)) * {"uint8": 255, "int16": 3}.get(dtype, 1)).astype(dtype)
    values[::7] = 0
    source = store(tmp_path / "in.zarr", values, dtype=dtype)
    done = run("apply", source, tmp_path / "out.zarr", "--table", "erode", "--iterations", "2", *options)
    assert done.returncode == 0, done.stderr
    written = zarr.open(str(tmp_path / "out.zarr"), mode="r")
    assert written.dtype == np.bool_
    np.testing.assert_array_equal(
        written[:], nbrmapc.apply(values != 0 if level is None else values >= level, "erode", 2)
    )


@pytest.mark.parametrize(
    "options",
    [["--table", "erode", "--iterations", "3"], ["--table", "thin", "--until-stable"], ["--table", "life"]],
    ids=lambda options: options[1],
)
def test_a_stack_is_images_of_their_own(tmp_path, rng, options):
    stack = rng.random((3, 45, 38)) < 0.6
    stack[1, 5:40, 3:30] = True  # one image that takes longer to settle than the others
    source = store(tmp_path / "in.zarr", stack, (2, 16, 10))
    done = run("apply", source, tmp_path / "out.zarr", *options)
    assert done.returncode == 0, done.stderr
    name = options[1]
    iterations = None if "--until-stable" in options else int(options[3]) if len(options) > 2 else 1
    results = [nbrmapc.apply(image, name, iterations) for image in stack]
    if iterations is None:
        results, rounds = zip(*results)
        assert done.stdout == f"stable after {max(rounds)} rounds\n"
    written = zarr.open(str(tmp_path / "out.zarr"), mode="r")
    assert written.chunks == (2, 16, 10)
    np.testing.assert_array_equal(written[:], np.stack(results))


def test_a_picture_to_a_store_and_back(tmp_path, image):
    from PIL import Image

    Image.fromarray(np.where(image, 0, 255).astype(np.uint8)).save(tmp_path / "scan.png")  # dark is set
    done = run("apply", tmp_path / "scan.png", tmp_path / "scan.zarr", "--table", "dilate", "--invert")
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(
        zarr.open(str(tmp_path / "scan.zarr"), mode="r")[:], nbrmapc.apply(image, "dilate")
    )
    done = run(
        "apply", tmp_path / "scan.zarr", tmp_path / "back.png", "--table", "erode", "--iterations", "2"
    )
    assert done.returncode == 0, done.stderr
    back = np.asarray(Image.open(tmp_path / "back.png").convert("L")) > 127
    np.testing.assert_array_equal(back, nbrmapc.apply(nbrmapc.apply(image, "dilate"), "erode", 2))
    assert leftovers(tmp_path) == []



def test_a_multi_page_picture_to_a_store_keeps_every_page(tmp_path, rng):
    from PIL import Image

    pages = rng.random((3, 20, 30)) < 0.6
    first, *rest = (Image.fromarray(page.astype(np.uint8) * 255) for page in pages)
    first.save(tmp_path / "stack.tif", save_all=True, append_images=rest)
    done = run("apply", tmp_path / "stack.tif", tmp_path / "stack.zarr", "--table", "erode")
    assert done.returncode == 0, done.stderr
    # The store's stack runs along its first axis, each page an image in the last two.
    np.testing.assert_array_equal(
        zarr.open(str(tmp_path / "stack.zarr"), mode="r")[:], [nbrmapc.lookup(page, "erode") for page in pages]
    )

@pytest.mark.parametrize(
    "values, output, options, words",
    [
        (np.zeros((45, 38), bool), "out.png", ["--max-pixels", "1000"], "pass --max-pixels 1710 or more"),
        (np.zeros((2, 45, 38), bool), "out.png", [], "has 2 pages, and PNG holds one"),
        (np.zeros((2, 3, 9, 8), bool), "out.tif", [], "a picture's pages run along one axis"),
        (np.zeros((2, 45, 38), bool), "out.tif", ["--max-pixels", "3000"], "3420 pixels in 2 pages"),
        (np.zeros((45, 38), bool), "out.png", ["--scheduler", "tcp://127.0.0.1:1"], "--scheduler"),
    ],
)
def test_a_store_to_a_picture_is_checked_first(tmp_path, values, output, options, words):
    source = store(tmp_path / "in.zarr", values, (16,) * values.ndim)
    done = run("apply", source, tmp_path / output, "--table", "erode", *options)
    assert done.returncode == 1 and words in done.stderr, done.stderr
    assert not (tmp_path / output).exists()


def test_a_stack_store_to_a_tiff_writes_a_page_per_image(tmp_path, rng):
    from PIL import Image, ImageSequence

    stack = rng.random((3, 20, 30)) < 0.6
    source = store(tmp_path / "in.zarr", stack, (2, 8, 8))
    done = run("apply", source, tmp_path / "out.tif", "--table", "erode")
    assert done.returncode == 0, done.stderr
    with Image.open(tmp_path / "out.tif") as written:
        pages = [np.asarray(page.convert("1"), dtype=bool) for page in ImageSequence.Iterator(written)]
    np.testing.assert_array_equal(pages, [nbrmapc.lookup(image, "erode") for image in stack])


NPY_INPUTS = {
    "bool": (lambda image: image, [], lambda image: image),
    "uint8, non-zero set": (lambda image: image * np.uint8(7), [], lambda image: image),
    "uint16 from --threshold": (
        lambda image: np.where(image, 40000, 30000).astype(np.uint16),
        ["--threshold", "0.5"],
        lambda image: image,
    ),
    "float, non-zero set": (lambda image: image * 0.25, [], lambda image: image),
}


@pytest.mark.parametrize("output", ["out.zarr", "out.png"])
@pytest.mark.parametrize("make, options, bits", NPY_INPUTS.values(), ids=NPY_INPUTS.keys())
def test_a_npy_input_is_read_as_an_array(tmp_path, image, output, make, options, bits):
    from PIL import Image

    np.save(tmp_path / "in.npy", make(image))
    done = run("apply", tmp_path / "in.npy", tmp_path / output, "--table", "dilate", *options)
    assert done.returncode == 0, done.stderr
    if output.endswith(".zarr"):
        written = zarr.open(str(tmp_path / output), mode="r")[:]
    else:
        written = np.asarray(Image.open(tmp_path / output).convert("1"), dtype=bool)
    np.testing.assert_array_equal(written, nbrmapc.lookup(bits(image), "dilate"))


@pytest.mark.parametrize(
    "values, options, words",
    [
        (np.zeros(5, bool), [], "holds a 1-d bool array; a bool or numeric array of 2 axes or more"),
        (np.zeros((4, 4), complex), [], "holds a 2-d complex128 array"),
        (np.zeros((4, 4), bool), ["--invert"], "--invert is for pictures"),
        (np.zeros((4, 4), np.uint8), ["--threshold", "otsu"], "--threshold otsu is for pictures"),
        (np.zeros((40, 40), bool), ["--max-pixels", "1000"], "pass --max-pixels 1600 or more"),
    ],
)
def test_a_npy_input_that_is_no_image_is_refused(tmp_path, values, options, words):
    np.save(tmp_path / "in.npy", values)
    done = run("apply", tmp_path / "in.npy", tmp_path / "out.zarr", "--table", "erode", *options)
    assert done.returncode == 1 and words in done.stderr, done.stderr
    assert done.stderr.count("\n") == 1, done.stderr
    assert not (tmp_path / "out.zarr").exists()


@pytest.mark.parametrize(
    "chunks, options",
    [((1, 1), {}), ((7, 9), {"order": "F"}), ((16, 10), {"order": "F", "fill_value": True}), ((44, 37), {})],
    ids=["1-by-1", "fortran", "fortran-fill", "thin-last"],
)
def test_store_layouts_give_the_same_pixels(tmp_path, image, chunks, options):
    stored = zarr.open(
        str(tmp_path / "in.zarr"), mode="w", shape=image.shape, chunks=chunks, dtype=bool, **options
    )
    stored[:] = image
    done = run("apply", tmp_path / "in.zarr", tmp_path / "out.zarr", "--table", "erode", "--iterations", "2")
    assert done.returncode == 0, done.stderr
    written = zarr.open(str(tmp_path / "out.zarr"), mode="r")
    assert (written.chunks, written.order) == (chunks, options.get("order", "C"))
    np.testing.assert_array_equal(written[:], nbrmapc.apply(image, "erode", 2))


@pytest.mark.parametrize("cores, setting, workers", [(1, None, 1), (3, None, 3), (15, None, 8), (3, "6", 6)])
def test_the_local_scheduler_works_on_a_chunk_per_core_it_may_use(monkeypatch, cores, setting, workers):
    # Pinned to a few cores of a larger machine (taskset), as many tasks at once as those cores.
    from nbrmapc.cli import scheduler

    monkeypatch.setattr(os, "sched_getaffinity", lambda pid: set(range(cores)))
    monkeypatch.setattr(os, "cpu_count", lambda: 15)
    if setting is None:
        monkeypatch.delenv("DASK_NUM_WORKERS", raising=False)
    else:
        monkeypatch.setenv("DASK_NUM_WORKERS", setting)
    assert scheduler._worker_count() == workers
