"""The command line on photos and scans: Otsu's threshold, transparency, lossy outputs and the sequences."""

import sys

import numpy as np
import pytest
from PIL import Image

import nbrmapc
import samples
from nbrmapc.cli import images
from command_line import run


def read_bits(path):
    return np.asarray(Image.open(path).convert("1"), dtype=bool)


def sample_grey(name):
    data = pytest.importorskip("skimage.data")
    return np.asarray(getattr(data, name)())


@pytest.mark.parametrize("name", ["camera", "coins", "page", "text"])
def test_otsu_sets_the_pixels_above_scikit_images_otsu_threshold(tmp_path, name):
    filters = pytest.importorskip("skimage.filters")
    grey = sample_grey(name)
    source = tmp_path / "in.png"
    Image.fromarray(grey).save(source)
    output = tmp_path / "out.png"
    done = run("apply", source, output, "--table", "erode", "--threshold", "otsu", "--iterations", "0")
    assert (done.returncode, done.stderr) == (0, "")
    np.testing.assert_array_equal(read_bits(output), grey > filters.threshold_otsu(grey))


@pytest.mark.parametrize("scale", [1, 1 / 255], ids=["uint8", "float"])
@pytest.mark.parametrize("name", ["camera", "coins", "moon"])
def test_the_numpy_otsu_equals_scikit_images_when_that_is_missing(monkeypatch, name, scale):
    filters = pytest.importorskip("skimage.filters")
    grey = sample_grey(name) * scale if scale != 1 else sample_grey(name)
    expected = filters.threshold_otsu(grey)
    monkeypatch.setitem(sys.modules, "skimage.filters", None)
    assert images.otsu_threshold(grey) == pytest.approx(expected)


def test_otsu_of_a_flat_picture_sets_nothing():
    assert not (images.binarise(Image.new("L", (5, 4), 77), "otsu")).any()


def test_a_transparent_picture_is_laid_on_white_before_it_is_binarised(tmp_path):
    rgba = np.zeros((6, 8, 4), dtype=np.uint8)
    rgba[:, :4] = (0, 0, 0, 255)  # opaque black
    rgba[:, 4:] = (0, 0, 0, 0)  # transparent black reads as white paper
    rgba[0, 4:] = (0, 0, 0, 100)  # mostly transparent black: light grey
    source = tmp_path / "in.png"
    Image.fromarray(rgba, "RGBA").save(source)
    output = tmp_path / "out.png"
    assert run("apply", source, output, "--table", "erode", "--iterations", "0", "--invert").returncode == 0
    dark = np.zeros((6, 8), dtype=bool)
    dark[:, :4] = True
    np.testing.assert_array_equal(~read_bits(output), dark)


@pytest.mark.parametrize("suffix, name", [(".jpg", "JPEG"), (".jpeg", "JPEG"), (".webp", "WEBP")])
def test_a_logical_result_is_not_written_to_a_lossy_format(tmp_path, suffix, name):
    source = tmp_path / "in.png"
    Image.fromarray(np.eye(5, dtype=bool)).save(source)
    output = tmp_path / f"out{suffix}"
    done = run("apply", source, output, "--table", "dilate")
    assert done.returncode == 1
    assert done.stderr == (
        f"nbrmapc: error: {name} is lossy and would blur a logical result into grey levels, so it is not "
        "written; use a lossless format: .png, .tif, .bmp, .pbm or .npy\n"
    )
    assert not output.exists()


@pytest.mark.parametrize(
    "name, unit", [("thin", "round"), ("skeleton", "round"), ("branchpoints", "pass"), ("prune", "pass")]
)
def test_the_new_operations_are_table_names(tmp_path, name, unit):
    source = tmp_path / "horse.png"
    horse = samples.picture("horse")
    Image.fromarray(horse).save(source)
    output = tmp_path / "out.png"
    done = run("apply", source, output, "--table", name, "--until-stable")
    assert done.returncode == 0, done.stderr
    expected, rounds = nbrmapc.apply(horse, name, iterations=None)
    np.testing.assert_array_equal(read_bits(output), expected)
    # A sequence of tables runs in rounds, and the summary counts them as such.
    plural = {"round": "rounds", "pass": "passes"}[unit]
    assert done.stdout == f"stable after {rounds} {unit if rounds == 1 else plural}\n"


def test_iterations_counts_whole_rounds_of_a_sequence(tmp_path):
    source = tmp_path / "horse.png"
    horse = samples.picture("horse")
    Image.fromarray(horse).save(source)
    output = tmp_path / "out.png"
    assert run("apply", source, output, "--table", "thin", "--iterations", 3).returncode == 0
    np.testing.assert_array_equal(read_bits(output), nbrmapc.apply(horse, "thin", 3))


def test_a_threshold_that_is_neither_a_number_nor_otsu_is_a_usage_error(tmp_path):
    done = run("apply", tmp_path / "in.png", tmp_path / "out.png", "--table", "erode", "--threshold", "mean")
    assert done.returncode == 2
    assert "argument --threshold: 'mean' is not a number (nor 'otsu')" in done.stderr
