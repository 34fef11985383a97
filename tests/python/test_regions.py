"""The public connected-regions functions against scipy.ndimage and scikit-image, pixel for pixel.

Each function on a table of images, in both connectivities and both spellings of them, with the
defaults of the reference it follows, in every layout and dtype, on stacks, and with bad input.
"""

import numpy as np
import pytest
import scipy.ndimage as ndi
from skimage.morphology import remove_small_holes, remove_small_objects
from skimage.segmentation import clear_border

import nbrmapc
from samples import blobs, picture, spiral

STRUCTURES = {4: ndi.generate_binary_structure(2, 1), 8: ndi.generate_binary_structure(2, 2)}
# Every spelling of a connectivity: (the argument, what it means).
SPELLINGS = [(4, 4), (8, 8), (1, 4), (2, 8)]
SPELLING_IDS = ["4", "8", "1 for 4", "2 for 8"]
SKIMAGE = {4: 1, 8: 2}


def images():
    rng = np.random.default_rng(11)
    table = {f"random {density}": rng.random((83, 117)) < density for density in (0.05, 0.3, 0.55, 0.8)}
    table["blobs"] = blobs((150, 190), 4)
    table["text"] = picture("text")[:100, :260]
    table["spiral corridor"] = spiral(161, 2)
    table["one row"] = rng.random((1, 150)) < 0.5
    table["one column"] = rng.random((150, 1)) < 0.5
    table["one pixel"] = np.ones((1, 1), dtype=bool)
    table["all set"] = np.ones((20, 33), dtype=bool)
    table["all clear"] = np.zeros((20, 33), dtype=bool)
    return table


IMAGES = images()


@pytest.fixture(params=IMAGES.values(), ids=IMAGES.keys())
def image(request):
    return request.param


def sparse_marker(shape):
    marker = np.random.default_rng(shape[0] * shape[1]).random(shape) < 0.02
    marker[0, 0] = True
    return marker


def without_edge_components(image, connectivity):
    labels, _ = ndi.label(image, STRUCTURES[connectivity])
    edge = np.unique(np.concatenate([labels[0], labels[-1], labels[:, 0], labels[:, -1]]))
    return image & ~np.isin(labels, edge[edge > 0])


# Each function as (the call, its reference), both given the image and the connectivity 4 or 8;
# the call also passes on keyword options (planes).
FUNCTIONS = {
    "label": (
        lambda a, c, **options: nbrmapc.label(a, connectivity=c, **options),
        lambda a, c: ndi.label(a, STRUCTURES[c]),
    ),
    "propagate": (
        lambda a, c, **options: nbrmapc.propagate(sparse_marker(np.shape(a)), a, connectivity=c, **options),
        lambda a, c: ndi.binary_propagation(sparse_marker(np.shape(a)), STRUCTURES[c], mask=a),
    ),
    "fill_holes": (
        lambda a, c, **options: nbrmapc.fill_holes(a, connectivity=c, **options),
        lambda a, c: ndi.binary_fill_holes(a, STRUCTURES[c]),
    ),
    "clear_border": (
        lambda a, c, **options: nbrmapc.clear_border(a, connectivity=c, **options),
        without_edge_components,
    ),
    "remove_small_objects": (
        lambda a, c, **options: nbrmapc.remove_small_objects(a, 5, connectivity=c, **options),
        lambda a, c: remove_small_objects(a, 5, connectivity=SKIMAGE[c]),
    ),
    "remove_small_holes": (
        lambda a, c, **options: nbrmapc.remove_small_holes(a, 5, connectivity=c, **options),
        lambda a, c: remove_small_holes(a, 5, connectivity=SKIMAGE[c]),
    ),
}


def assert_same(got, want):
    if isinstance(want, tuple):  # labels and count
        labels, count = got
        assert labels.dtype == np.int32 and type(count) is int
        assert count == want[1]
        got, want = labels, want[0]
    assert got.shape == want.shape
    assert got.dtype == want.dtype or (got.dtype == np.int32 and want.dtype.kind == "i")
    np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("connectivity, meaning", SPELLINGS, ids=SPELLING_IDS)
def test_every_function_equals_its_reference(image, name, connectivity, meaning):
    call, reference = FUNCTIONS[name]
    assert_same(call(image, connectivity), reference(image, meaning))


def test_cleared_border_with_8_is_scikit_images(image):
    np.testing.assert_array_equal(nbrmapc.clear_border(image, connectivity=8), clear_border(image))


@pytest.mark.parametrize("size", [0, 1, 2, 30, 64, 10**30])
@pytest.mark.parametrize("connectivity", [4, 8])
def test_sizes_are_scikit_images(size, connectivity):
    image = IMAGES["random 0.55"]
    reference_size = min(size, image.size + 1)
    np.testing.assert_array_equal(
        nbrmapc.remove_small_objects(image, size, connectivity=connectivity),
        remove_small_objects(image, reference_size, connectivity=SKIMAGE[connectivity]),
    )
    np.testing.assert_array_equal(
        nbrmapc.remove_small_holes(~image, size, connectivity=connectivity),
        remove_small_holes(~image, reference_size, connectivity=SKIMAGE[connectivity]),
    )


# Each function with its defaults, and its reference with the reference's own defaults.
DEFAULTS = {
    "label": (nbrmapc.label, ndi.label),
    "propagate": (
        lambda a: nbrmapc.propagate(sparse_marker(a.shape), a),
        lambda a: ndi.binary_propagation(sparse_marker(a.shape), mask=a),
    ),
    "fill_holes": (nbrmapc.fill_holes, ndi.binary_fill_holes),
    "clear_border": (nbrmapc.clear_border, clear_border),
    "remove_small_objects": (nbrmapc.remove_small_objects, remove_small_objects),
    "remove_small_holes": (nbrmapc.remove_small_holes, remove_small_holes),
}


@pytest.mark.parametrize("name", DEFAULTS)
@pytest.mark.parametrize("which", ["blobs", "random 0.55", "text"])
def test_the_defaults_are_the_references(name, which):
    call, reference = DEFAULTS[name]
    assert_same(call(IMAGES[which]), reference(IMAGES[which]))


# Ways an image reaches the functions: each gives an array whose pixels read as the bool image's.
LAYOUTS = {
    "C order": np.ascontiguousarray,
    "Fortran order": np.asfortranarray,
    "strided view": lambda a: np.pad(a, ((0, 1), (0, 2)), constant_values=True).repeat(2, 0).repeat(3, 1)[
        : 2 * a.shape[0] : 2, : 3 * a.shape[1] : 3
    ],
    "both axes reversed": lambda a: np.ascontiguousarray(a[::-1, ::-1])[::-1, ::-1],
    "uint8 of 0 and 255": lambda a: a.astype(np.uint8) * 255,
    "int8, Fortran order": lambda a: np.asfortranarray(a.astype(np.int8) * -1),
    "float64 halves": lambda a: a * 0.5,
    "big-endian int32": lambda a: a.astype(">i4") * 7,
    "complex": lambda a: a * 1j,
    "nested lists": lambda a: a.astype(int).tolist(),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
@pytest.mark.parametrize("name", FUNCTIONS)
def test_every_layout_and_dtype_reads_as_the_bool_image(layout, name):
    call, reference = FUNCTIONS[name]
    image = IMAGES["blobs"]
    assert_same(call(layout(image), 8), reference(image, 8))


def test_propagation_reads_the_marker_in_any_layout_too():
    mask = IMAGES["spiral corridor"]
    marker = np.zeros(mask.shape, dtype=np.int16)
    marker[0, 0] = 3
    want = ndi.binary_propagation(marker != 0, STRUCTURES[4], mask=mask)
    for layout in LAYOUTS.values():
        np.testing.assert_array_equal(nbrmapc.propagate(layout(marker), layout(mask)), want)


def test_the_spiral_corridor_is_reached_to_its_end_from_its_start():
    corridor = IMAGES["spiral corridor"]
    marker = np.zeros(corridor.shape, dtype=bool)
    marker[0, 0] = True
    np.testing.assert_array_equal(nbrmapc.propagate(marker, corridor), corridor)


# Stacks: the planes of a stack as the package lays them out (planes first, each image in the
# last two axes), and the stack of given planes.
def planes_of(stack):
    return list(stack.reshape(-1, *stack.shape[-2:]))


def stack_of(planes, shape):
    return np.stack(planes).reshape(shape)


def stack_shapes():
    return {"3 planes": (3, 40, 50), "2 by 3 planes": (2, 3, 30, 20), "one plane": (1, 25, 26)}


# Ways a stack is held: each gives an array that reads as the C-ordered stack.
STACK_LAYOUTS = {
    "C order": np.ascontiguousarray,
    "Fortran order": np.asfortranarray,
    "planes last in memory": lambda a: np.moveaxis(np.ascontiguousarray(np.moveaxis(a, 0, -1)), -1, 0),
    "strided uint8": lambda a: np.repeat(a.astype(np.uint8), 2, axis=-1)[..., ::2],
}


@pytest.mark.parametrize("layout", STACK_LAYOUTS.values(), ids=STACK_LAYOUTS.keys())
@pytest.mark.parametrize("shape", stack_shapes().values(), ids=stack_shapes().keys())
@pytest.mark.parametrize("name", FUNCTIONS)
def test_planes_are_each_their_own_image(name, shape, layout):
    call, reference = FUNCTIONS[name]
    stack = np.random.default_rng(len(shape)).random(shape) < 0.6
    given = layout(stack)
    planes = planes_of(stack)
    if name == "label":
        labels, count = nbrmapc.label(given, connectivity=8, planes=True)
        assert labels.shape == shape and labels.dtype == np.int32
        total = 0
        for got, plane in zip(planes_of(labels), planes):
            want, plane_count = ndi.label(plane, STRUCTURES[8])
            np.testing.assert_array_equal(got, np.where(want > 0, want + total, 0))
            total += plane_count
        assert count == total
        # scipy numbers a stack in C order, so with a structure that joins no two planes alike.
        structure = np.zeros((3,) * len(shape), dtype=bool)
        structure[(1,) * (len(shape) - 2)] = STRUCTURES[8]
        np.testing.assert_array_equal(labels, ndi.label(stack, structure)[0])
        return
    if name == "propagate":
        marker = np.zeros(shape, dtype=bool)
        marker.reshape(-1, *shape[-2:])[-1, 0, :] = True  # seeds in the last plane only
        got = nbrmapc.propagate(layout(marker), given, connectivity=8, planes=True)
        want = [
            ndi.binary_propagation(seeds, STRUCTURES[8], mask=plane)
            for seeds, plane in zip(planes_of(marker), planes)
        ]
        np.testing.assert_array_equal(got, stack_of(want, shape))
        return
    got = call(given, 8, planes=True)
    want = stack_of([reference(plane, 8) for plane in planes], shape)
    assert got.shape == shape and got.dtype == np.bool_
    np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_a_stack_without_planes_is_one_image_by_the_modules_rule(name):
    call, reference = FUNCTIONS[name]
    stack = np.random.default_rng(3).random((30, 20, 2)) < 0.6
    flat = stack.reshape(30, 40, order="F")
    if name == "propagate":  # a marker in the stack's shape, and the same marker flattened
        marker = np.zeros(stack.shape, dtype=bool)
        marker[:, 0, 1] = True
        call = lambda a, c: nbrmapc.propagate(marker, a, connectivity=c)  # noqa: E731
        reference = lambda a, c: ndi.binary_propagation(  # noqa: E731
            marker.reshape(flat.shape, order="F"), STRUCTURES[c], mask=a
        )
    got, want = call(stack, 4), reference(flat, 4)
    if name == "label":
        assert got[1] == want[1]
        got, want = got[0], want[0]
    np.testing.assert_array_equal(got, want.reshape(stack.shape, order="F"))


@pytest.mark.parametrize(
    "image", [np.array(True), np.array([1, 0, 1, 1]), np.zeros((0, 4))], ids=["0-d", "1-d", "empty"]
)
def test_small_shapes_are_read_as_lookup_reads_them(image):
    labels, count = nbrmapc.label(image)
    rows = image.shape[0] if image.ndim else 1
    flat = image.reshape(rows, image.size // rows if rows else 4, order="F")
    want, want_count = ndi.label(flat)
    assert labels.shape == image.shape and count == want_count
    np.testing.assert_array_equal(labels, want.reshape(image.shape, order="F"))
    assert nbrmapc.fill_holes(image).shape == image.shape


def test_a_colour_picture_shape_is_warned_of():
    with pytest.warns(UserWarning, match="colour picture"):
        nbrmapc.label(np.zeros((5, 5, 3), dtype=bool))


IMAGE = np.zeros((4, 5), dtype=bool)

BAD_CALLS = {
    "connectivity 6": (
        lambda: nbrmapc.label(IMAGE, connectivity=6),
        ValueError,
        r"^connectivity must be 4 or 8",
    ),
    "connectivity 0": (lambda: nbrmapc.fill_holes(IMAGE, connectivity=0), ValueError, "^connectivity"),
    "connectivity 3": (lambda: nbrmapc.clear_border(IMAGE, connectivity=3), ValueError, "got 3$"),
    "connectivity True": (
        lambda: nbrmapc.remove_small_objects(IMAGE, connectivity=True),
        TypeError,
        "^connectivity must be an int",
    ),
    "connectivity 4.0": (
        lambda: nbrmapc.propagate(IMAGE, IMAGE, connectivity=4.0),
        TypeError,
        "^connectivity",
    ),
    "connectivity '8'": (
        lambda: nbrmapc.remove_small_holes(IMAGE, connectivity="8"),
        TypeError,
        "^connectivity",
    ),
    "marker of another shape": (
        lambda: nbrmapc.propagate(np.zeros((5, 4), bool), IMAGE),
        ValueError,
        r"^marker and mask must have the same shape, not \(5, 4\) and \(4, 5\)$",
    ),
    "negative min_size": (
        lambda: nbrmapc.remove_small_objects(IMAGE, -1),
        ValueError,
        "^min_size must not be negative, got -1$",
    ),
    "negative area_threshold": (
        lambda: nbrmapc.remove_small_holes(IMAGE, -5),
        ValueError,
        "^area_threshold must not be negative",
    ),
    "float min_size": (
        lambda: nbrmapc.remove_small_objects(IMAGE, 2.5),
        TypeError,
        "^min_size must be an int",
    ),
    "bool area_threshold": (
        lambda: nbrmapc.remove_small_holes(IMAGE, True),
        TypeError,
        "^area_threshold must be an int, not bool$",
    ),
    "string image": (lambda: nbrmapc.label(np.array([["a"]])), TypeError, "^image has dtype <U1"),
    "object mask": (
        lambda: nbrmapc.propagate(IMAGE, IMAGE.astype(object)),
        TypeError,
        "^mask has dtype object",
    ),
    "datetime marker": (
        lambda: nbrmapc.propagate(np.zeros((4, 5), "M8[s]"), IMAGE),
        TypeError,
        "^marker has dtype datetime64",
    ),
    "planes 'yes'": (
        lambda: nbrmapc.fill_holes(IMAGE, planes="yes"),
        TypeError,
        "^planes must be True or False",
    ),
    "connectivity given by position": (lambda: nbrmapc.label(IMAGE, 8), TypeError, "positional"),
}


@pytest.mark.parametrize("call, error, message", BAD_CALLS.values(), ids=BAD_CALLS.keys())
def test_bad_arguments_are_named(call, error, message):
    with pytest.raises(error, match=message):
        call()
