"""``nbrmapc erode|dilate|open|close`` on image files: the result of the NumPy functions, named and
file footprints, stacks of pages, and one error line for a bad footprint."""

import re

import numpy as np
import pytest
from PIL import Image
from skimage import morphology

import nbrmapc
from command_line import run

COMMANDS = {
    "erode": nbrmapc.erosion,
    "dilate": nbrmapc.dilation,
    "open": nbrmapc.opening,
    "close": nbrmapc.closing,
}


def read_bits(path):
    return np.asarray(Image.open(path).convert("1"), dtype=bool)


@pytest.fixture
def picture(tmp_path, rng):
    image = rng.random((61, 83)) < 0.75
    image[10:50, 5:70] = True
    Image.fromarray(image).save(tmp_path / "in.png")
    return image


@pytest.mark.parametrize("command", list(COMMANDS))
def test_each_command_writes_the_numpy_result(command, picture, tmp_path):
    options = ["--footprint", "disk:3", "--iterations", "2", "--border", "set"]
    done = run(command, tmp_path / "in.png", tmp_path / "out.png", *options)
    assert done.returncode == 0, done.stderr
    want = COMMANDS[command](picture, morphology.disk(3), iterations=2, border=True)
    assert np.array_equal(read_bits(tmp_path / "out.png"), want)


def test_the_default_footprint_is_the_cross_and_npy_is_written(picture, tmp_path):
    done = run("erode", tmp_path / "in.png", tmp_path / "out.npy")
    assert done.returncode == 0, done.stderr
    assert np.array_equal(np.load(tmp_path / "out.npy"), nbrmapc.erosion(picture))


def test_a_footprint_file(picture, tmp_path):
    (tmp_path / "foot.txt").write_text("1 1 0 0\n0 1 1 0\n")
    done = run("close", tmp_path / "in.png", tmp_path / "out.png", "--footprint-file", tmp_path / "foot.txt")
    assert done.returncode == 0, done.stderr
    want = nbrmapc.closing(picture, np.array([[1, 1, 0, 0], [0, 1, 1, 0]]))
    assert np.array_equal(read_bits(tmp_path / "out.png"), want)


def test_every_page_of_a_stack_is_its_own_image(tmp_path, rng):
    pages = [rng.random((30, 40)) < 0.2 for _ in range(3)]
    rest = [Image.fromarray(page) for page in pages[1:]]
    Image.fromarray(pages[0]).save(tmp_path / "in.tif", save_all=True, append_images=rest)
    done = run("dilate", tmp_path / "in.tif", tmp_path / "out.tif", "--footprint", "square:3")
    assert done.returncode == 0, done.stderr
    written = Image.open(tmp_path / "out.tif")
    for k, page in enumerate(pages):
        written.seek(k)
        got = np.asarray(written.convert("1"), dtype=bool)
        assert np.array_equal(got, nbrmapc.dilation(page, np.ones((3, 3)))), k


@pytest.mark.parametrize(
    "args, code, message",
    [
        (["--footprint", "circle:4"], 2, r"argument --footprint: 'circle:4' names no footprint; the shapes"),
        (["--footprint", "disk:x"], 2, r"argument --footprint: 'disk:x': write the footprint as disk:RADIUS"),
        (["--footprint", "square:0"], 2, r"the sizes of a square must be at least 1"),
        (["--footprint", "disk:100000"], 2, r"'disk:100000' reaches 100000 pixels from its origin"),
        (["--iterations", "0"], 2, r"argument --iterations: 0 is not a positive whole number"),
        (["--border", "maybe"], 2, r"argument --border: invalid choice"),
        (["--footprint", "disk:2", "--footprint-file", "f.txt"], 2, r"not allowed with argument"),
        (["--footprint-file", "{d}/none.txt"], 1, r"cannot read footprint .*No such file"),
        (["--footprint-file", "{d}/bad.txt"], 1, r"bad.txt:1: a footprint's rows hold only 0 and 1"),
    ],
)
def test_bad_footprints_and_options_are_one_error_line(args, code, message, picture, tmp_path):
    (tmp_path / "bad.txt").write_text("1 0 2\n")
    args = [arg.replace("{d}", str(tmp_path)) for arg in args]
    done = run("open", tmp_path / "in.png", tmp_path / "out.png", *args)
    assert done.returncode == code
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("nbrmapc: error: "), done.stderr
    assert re.search(message, lines[0]), lines[0]
    assert not (tmp_path / "out.png").exists()

