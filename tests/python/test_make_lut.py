"""make_lut: neighbourhood layout, the result's dtype, and its errors."""

import numpy as np
import pytest
from scipy import ndimage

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


def hit_or_miss_clear_outside(image, template, outside=False):
    """scipy's hit-or-miss on the image inside a frame of the outside's value, anchored as the index is."""
    cells = np.array(template, dtype=object)
    hit = np.vectorize(lambda c: c is not None and bool(c))(cells).astype(bool)
    miss = np.vectorize(lambda c: c is not None and not bool(c))(cells).astype(bool)
    # A 2-by-2 template has its pixel at the top left; scipy's default anchor for it is the bottom right.
    origin = -1 if cells.shape == (2, 2) else 0
    framed = np.pad(image, 1, constant_values=outside)
    if not miss.any():  # scipy needs a non-empty second structure
        found = ndimage.binary_erosion(framed, hit, origin=origin)
    else:
        found = ndimage.binary_hit_or_miss(framed, hit, miss, origin1=origin, origin2=origin)
    return found[1:-1, 1:-1]


TEMPLATES = {
    "corner": [[0, 0, None], [0, 1, 1], [None, 1, None]],
    "line end": [[0, 0, 0], [0, 1, 0], [None, 1, None]],
    "isolated": [[0, 0, 0], [0, 1, 0], [0, 0, 0]],
    "diagonal": [[1, None, 0], [None, 1, None], [0, None, 1]],
    "hole": [[1, 1, 1], [1, 0, 1], [1, 1, 1]],
    "chiral": [[1, 1, None], [0, 1, 0], [0, 0, 0]],  # its mirror image is none of its rotations
    "all set": [[1, 1, 1], [1, 1, 1], [1, 1, 1]],
    "2x2 step": [[1, 0], [None, 1]],
    "2x2 bools": np.array([[True, False], [False, False]]),
}


def orientations(template):
    cells = np.array(template, dtype=object)
    return [np.rot90(c, k) for c in (cells, cells.T) for k in range(4)]


@pytest.mark.parametrize("density", [0.3, 0.6])
@pytest.mark.parametrize("symmetric", [False, True], ids=["as given", "every orientation"])
@pytest.mark.parametrize("name", TEMPLATES)
def test_a_template_table_is_the_hit_or_miss_transform(rng, name, symmetric, density):
    template = TEMPLATES[name]
    image = rng.random((45, 38)) < density
    expected = np.zeros_like(image)
    for oriented in orientations(template) if symmetric else [template]:
        expected |= hit_or_miss_clear_outside(image, oriented)
    table = nbrmapc.make_lut(template, symmetric=symmetric)
    assert table.dtype == np.bool_
    np.testing.assert_array_equal(nbrmapc.lookup(image, table), expected)


def test_with_the_outside_set_a_template_matches_as_on_a_set_frame(rng):
    image = rng.random((30, 30)) < 0.7
    template = TEMPLATES["line end"]
    expected = hit_or_miss_clear_outside(image, template, outside=True)
    np.testing.assert_array_equal(nbrmapc.lookup(image, nbrmapc.make_lut(template), border=True), expected)


def test_a_template_of_none_only_matches_everything_and_size_may_be_given():
    np.testing.assert_array_equal(nbrmapc.make_lut([[None] * 3] * 3, 3), np.ones(512, dtype=bool))


@pytest.mark.parametrize(
    "template, size, error, message",
    [
        (
            [[1, 0, 1], [0, 1, 0]],
            None,
            ValueError,
            "^a template is a 2-by-2 or 3-by-3 pattern of 1, 0 and None$",
        ),
        ([[1] * 4] * 4, None, ValueError, "^a template is a 2-by-2 or 3-by-3 pattern"),
        (
            [[1, 2], [0, 0]],
            None,
            ValueError,
            r"^a template's cells are 1 \(set\), 0 \(clear\) or None \(either\), not 2$",
        ),
        ([[1, 0.5], [0, 0]], None, ValueError, r"not 0\.5$"),
        ([[1, 0], [0, None]], 3, ValueError, "^the template is 2-by-2, not size 3$"),
    ],
    ids=["ragged", "4x4", "a 2", "a float", "size disagrees"],
)
def test_a_bad_template_is_refused(template, size, error, message):
    with pytest.raises(error, match=message):
        nbrmapc.make_lut(template, size)


@pytest.mark.parametrize("value", [5, 2.5, None, "erode", b"11", np.array(3), object()], ids=repr)
def test_what_is_neither_a_function_nor_a_pattern_is_a_type_error(value):
    with pytest.raises(
        TypeError,
        match=r"^make_lut takes a function of the neighbourhood or a 2-by-2 or 3-by-3 template, not ",
    ):
        nbrmapc.make_lut(value)


def test_symmetric_is_for_templates_only():
    with pytest.raises(TypeError, match="^symmetric applies to templates"):
        nbrmapc.make_lut(lambda n: bool(n.all()), 3, symmetric=True)
