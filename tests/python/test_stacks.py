"""One convention for stacks on every path: planes first, each image in the last two axes.

For every entry point, plane k of the result is the result of plane k alone, whatever the
stack's memory layout.
"""

import numpy as np
import pytest
from PIL import Image, ImageSequence

import nbrmapc
from command_line import run

zarr = pytest.importorskip("zarr")
da = pytest.importorskip("dask.array")

import nbrmapc.dask  # noqa: E402
import nbrmapc.stores  # noqa: E402


def planes(rng, count=3, rows=23, columns=19):
    """Planes that differ, one with a blob that takes several rounds to settle."""
    stack = rng.random((count, rows, columns)) < 0.5
    stack[1, 3:17, 2:15] = True
    return stack


def strided_view(stack):
    """The stack as every other plane and row of a larger one, from its second column on."""
    count, rows, columns = stack.shape
    larger = np.zeros((2 * count, 2 * rows, columns + 2), dtype=bool)
    view = larger[::2, ::2, 1 : columns + 1]
    view[...] = stack
    return view


LAYOUTS = {"C": np.ascontiguousarray, "Fortran": np.asfortranarray, "strided view": strided_view}


def _store_rounds(stack, name, iterations, tmp_path):
    source = zarr.array(stack, chunks=(2, 8, 7), order="F" if np.isfortran(stack) else "C")
    made = []

    def new_store():
        made.append(zarr.zeros(stack.shape, chunks=(2, 8, 7), dtype=bool))
        return made[-1]

    result, _, _ = nbrmapc.stores.store_rounds(source, new_store, name, iterations)
    return result[:]


def _command_line(suffix, write, read):
    def through(stack, name, iterations, tmp_path):
        source, output = tmp_path / f"in{suffix}", tmp_path / f"out{suffix}"
        write(source, stack)
        count = ["--until-stable"] if iterations is None else ["--iterations", iterations]
        done = run("apply", source, output, "--table", name, *count, "--quiet")
        assert done.returncode == 0, done.stderr
        return read(output)

    return through


def _write_store(path, stack):
    order = "F" if np.isfortran(stack) else "C"
    zarr.open(str(path), mode="w", shape=stack.shape, chunks=(2, 8, 7), dtype=bool, order=order)[...] = stack


def _write_tiff(path, stack):
    first, *rest = (Image.fromarray(np.ascontiguousarray(plane)) for plane in stack)
    first.save(path, save_all=True, append_images=rest)


def _read_tiff(path):
    with Image.open(path) as image:
        return np.array([np.asarray(page.convert("1"), dtype=bool) for page in ImageSequence.Iterator(image)])


def _image(found):
    """The image of a run's result; until stable, a result comes with its count of rounds."""
    return found[0] if isinstance(found, tuple) else found


# Each: a run of the table `name` (`iterations` rounds, None until stable) over a stack.
ENTRY_POINTS = {
    "lookup": lambda stack, name, iterations, tmp_path: nbrmapc.lookup(stack, name, planes=True),
    "apply": lambda stack, name, iterations, tmp_path: _image(
        nbrmapc.apply(stack, name, iterations, planes=True)
    ),
    "dask lookup": lambda stack, name, iterations, tmp_path: nbrmapc.dask.lookup(
        da.from_array(stack, chunks=(2, 8, 7)), name
    ).compute(),
    "dask apply": lambda stack, name, iterations, tmp_path: np.asarray(
        _image(nbrmapc.dask.apply(da.from_array(stack, chunks=(2, 8, 7)), name, iterations))
    ),
    "stores": _store_rounds,
    "command line, .npy": _command_line(".npy", np.save, np.load),
    "command line, TIFF": _command_line(".tif", _write_tiff, _read_tiff),
    "command line, store": _command_line(
        ".zarr", _write_store, lambda path: zarr.open(str(path), mode="r")[:]
    ),
}
ONE_PASS = {"lookup", "dask lookup"}

RUNS = [("life", 1), ("thin", 2), ("skeleton", None)]


def _cases():
    for entry in ENTRY_POINTS:
        for name, iterations in RUNS:
            if entry in ONE_PASS and iterations != 1:
                continue
            for layout in LAYOUTS:
                # A picture file holds its pages as it likes; one layout is enough to write it from.
                if entry == "command line, TIFF" and layout != "C":
                    continue
                named = f"{entry}-{name}-{iterations}-{layout}"
                yield pytest.param(entry, name, iterations, layout, id=named)


def alone(plane, name, iterations):
    """The 2-d result of one plane by itself."""
    return _image(nbrmapc.apply(plane, name, iterations))


@pytest.mark.parametrize("entry, name, iterations, layout", list(_cases()))
def test_plane_k_of_the_result_is_plane_k_alone(rng, tmp_path, entry, name, iterations, layout):
    stack = LAYOUTS[layout](planes(rng))
    result = ENTRY_POINTS[entry](stack, name, iterations, tmp_path)
    assert result.shape == stack.shape
    for k, plane in enumerate(stack):
        np.testing.assert_array_equal(result[k], alone(plane, name, iterations), err_msg=f"plane {k}")


N_D = {
    "lookup": lambda stack: nbrmapc.lookup(stack, "life", planes=True),
    "apply": lambda stack: nbrmapc.apply(stack, "thin", 2, planes=True),
    "dask apply": lambda stack: nbrmapc.dask.apply(
        da.from_array(stack, chunks=(1, 2, 8, 7)), "thin", 2
    ).compute(),
}


@pytest.mark.parametrize("entry", N_D)
def test_every_leading_axis_of_an_n_d_stack_holds_planes(rng, entry):
    stack = planes(rng, 6).reshape(2, 3, 23, 19)
    result = N_D[entry](stack)
    for j, k in np.ndindex(2, 3):
        one = "life" if entry == "lookup" else "thin"
        want = nbrmapc.lookup(stack[j, k], one) if entry == "lookup" else nbrmapc.apply(stack[j, k], one, 2)
        np.testing.assert_array_equal(result[j, k], want, err_msg=f"plane {j}, {k}")
