"""Reading images as bits and writing bits as images: modes, thresholds, formats."""

import io

import numpy as np
import pytest
from PIL import Image

from nbrmapc.cli.images import binarise, image_format, read_binary, save_binary

LEVELS = np.array([[0.0, 0.2, 0.49, 0.5, 0.51, 0.8, 1.0]])


@pytest.mark.parametrize(
    "mode, scale",
    [("L", 255), ("I;16", 65535), ("I", 65535), ("F", 1.0)],
)
@pytest.mark.parametrize("threshold", [0.25, 0.5, 0.75])
@pytest.mark.parametrize("invert", [False, True])
def test_grey_is_set_from_the_threshold_times_full_scale(mode, scale, threshold, invert):
    values = np.round(LEVELS * scale) if mode != "F" else LEVELS
    dtype = {"L": np.uint8, "I;16": np.uint16, "I": np.int32, "F": np.float32}[mode]
    image = Image.fromarray(values.astype(dtype), mode=mode)
    expected = values >= threshold * scale
    np.testing.assert_array_equal(binarise(image, threshold, invert), ~expected if invert else expected)


@pytest.mark.parametrize("mode", ["RGB", "RGBA", "P", "LA"])
def test_colour_is_made_grey_first(mode):
    rgb = np.array([[[0, 0, 0], [255, 255, 255], [255, 0, 0], [0, 255, 0], [0, 0, 255]]], dtype=np.uint8)
    image = Image.fromarray(rgb, "RGB").convert(mode)
    # Pillow's luminance: L = 0.299 R + 0.587 G + 0.114 B; green is the only colour above half.
    np.testing.assert_array_equal(binarise(image), [[False, True, False, True, False]])


@pytest.mark.parametrize("invert", [False, True])
def test_a_one_bit_image_sets_its_white_pixels_and_ignores_the_threshold(invert):
    white = np.array([[True, False, True], [False, False, True]])
    image = Image.fromarray(white)
    np.testing.assert_array_equal(binarise(image, threshold=1.0, invert=invert), ~white if invert else white)


@pytest.mark.parametrize("suffix", [".png", ".tif", ".bmp", ".pbm", ".pgm", ".gif"])
@pytest.mark.parametrize("invert", [False, True])
def test_bits_written_then_read_come_back(tmp_path, rng, suffix, invert):
    bits = rng.random((9, 13)) < 0.5
    path = tmp_path / f"bits{suffix}"
    with open(path, "wb") as file:
        save_binary(file, str(path), np.asfortranarray(bits), invert)
    np.testing.assert_array_equal(read_binary(path, invert=invert), bits)


def test_set_pixels_are_drawn_black_when_inverted():
    buffer = io.BytesIO()
    save_binary(buffer, "x.png", np.array([[True, False]]), invert=True)
    buffer.seek(0)
    assert list(Image.open(buffer).convert("L").getdata()) == [0, 255]


@pytest.mark.parametrize(
    "name, expected", [("a.PNG", "PNG"), ("a.tiff", "TIFF"), ("a.pbm", "PPM"), ("a.xyz", None), ("a", None)]
)
def test_the_format_comes_from_the_extension(name, expected):
    assert image_format(name) == expected
