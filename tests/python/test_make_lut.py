"""make_lut: neighbourhood layout, the result's dtype, and its errors."""

import numpy as np
import pytest

import nbrmapc
from oracle import WEIGHTS


@pytest.mark.parametrize("size, centre", [(2, (0, 0)), (3, (1, 1))])
def test_the_copy_centre_table_selects_the_pixels_own_bit_and_leaves_images_unchanged(rng, size, centre):
    table = nbrmapc.make_lut(lambda n: bool(n[centre]), size)
    weight = WEIGHTS[size][centre]
    np.testing.assert_array_equal(table, (np.arange(2 ** (size * size)) & weight) != 0)
    image = rng.random((20, 25)) < 0.5
    np.testing.assert_array_equal(nbrmapc.lookup(image, table), image)


OFFSETS_2 = [(0, 1), (1, 0), (1, 1)]
OFFSETS_3 = [(dr, dc) for dr in (-1, 0, 1) for dc in (-1, 0, 1)]


@pytest.mark.parametrize(
    "size, offset", [(2, o) for o in OFFSETS_2] + [(3, o) for o in OFFSETS_3], ids=lambda v: str(v)
)
def test_entry_r_c_of_the_neighbourhood_is_the_pixel_at_that_offset(rng, size, offset):
    dr, dc = offset
    at = (dr, dc) if size == 2 else (dr + 1, dc + 1)
    table = nbrmapc.make_lut(lambda n: bool(n[at]), size)
    image = rng.random((15, 18)) < 0.5
    padded = np.pad(image, 1)  # clear outside the image
    shifted = padded[1 + dr : 1 + dr + image.shape[0], 1 + dc : 1 + dc + image.shape[1]]
    np.testing.assert_array_equal(nbrmapc.lookup(image, table), shifted)


@pytest.mark.parametrize(
    "fn, dtype",
    [
        (lambda n: bool(n.any()), np.bool_),
        (lambda n: int(n.sum()), np.int64),
        (lambda n: n.mean().item(), np.float64),
        (lambda n: np.uint8(n.sum()), np.uint8),
        (lambda n: np.float32(n.sum()), np.float32),
    ],
    ids=["bool", "int", "float", "uint8", "float32"],
)
def test_the_dtype_follows_the_results(fn, dtype):
    table = nbrmapc.make_lut(fn, 3)
    assert table.shape == (512,)
    assert table.dtype == dtype


def test_the_function_sees_read_only_neighbourhoods():
    def scribble(n):
        n[0, 0] = True

    with pytest.raises(ValueError, match="read-only"):
        nbrmapc.make_lut(scribble, 2)


@pytest.mark.parametrize("size", [1, 4, "3"])
def test_a_size_other_than_2_or_3_is_a_value_error(size):
    with pytest.raises(ValueError, match=f"^size must be 2 or 3, got {size!r}$"):
        nbrmapc.make_lut(bool, size)


@pytest.mark.parametrize(
    "fn, message",
    [
        (lambda n: "x", r"^the table fn builds has dtype <U1, which has no host class"),
        (lambda n: 1j, r"^the table fn builds has dtype complex128, which has no host class"),
        (lambda n: n, r"^fn must return one scalar per neighbourhood, got results of shape \(2, 2\)$"),
    ],
    ids=["string", "complex", "array"],
)
def test_results_that_make_no_host_table_are_a_type_error(fn, message):
    with pytest.raises(TypeError, match=message):
        nbrmapc.make_lut(fn, 2)
