"""No copies where the layout allows: the module reads the caller's memory and the result is the host's."""

import gc

import numpy as np
import pytest

import nbrmapc
from nbrmapc import _host
from oracle import lookup_oracle

TABLE = np.zeros(512, dtype=bool)


def bool_image(shape, order):
    return np.zeros(shape, dtype=bool, order=order)


PASSED_AS_THEY_ARE = {
    "Fortran 2-d": lambda: bool_image((6, 7), "F"),
    "C 2-d (transposed for the module)": lambda: bool_image((6, 7), "C"),
    "one row": lambda: bool_image((1, 9), "C"),
    "vector": lambda: bool_image(8, "C"),
    "Fortran 3-d": lambda: bool_image((4, 3, 5), "F"),
    "0-d": lambda: np.array(True),
}


@pytest.mark.parametrize("make", PASSED_AS_THEY_ARE.values(), ids=PASSED_AS_THEY_ARE.keys())
def test_the_module_reads_a_contiguous_bool_image_where_it_lies(address_probe, make):
    image = make()
    seen = nbrmapc.lookup(image, TABLE)  # the probe fills its result with the address it was given
    assert seen.shape == image.shape
    assert int(seen.flat[0]) == image.ctypes.data


def test_a_c_ordered_3d_bool_image_is_copied_for_the_module(address_probe):
    image = bool_image((4, 3, 5), "C")
    seen = nbrmapc.lookup(image, TABLE)
    assert int(seen.flat[0]) != image.ctypes.data


def host_buffer_under(array):
    """The HostBuffer at the end of the array's chain of bases, or None."""
    base = array.base
    while isinstance(base, np.ndarray):
        base = base.base
    return base if isinstance(base, _host.HostBuffer) else None


RESULT_LAYOUTS = {
    "Fortran 2-d": ((6, 7), "F", "F_CONTIGUOUS"),
    "C 2-d": ((6, 7), "C", "C_CONTIGUOUS"),
    "vector": ((9,), "C", "C_CONTIGUOUS"),
    "3-d": ((4, 3, 5), "F", "F_CONTIGUOUS"),
}


@pytest.mark.parametrize("dtype", ["bool", "float64", "uint8"])
@pytest.mark.parametrize("shape, order, contiguity", RESULT_LAYOUTS.values(), ids=RESULT_LAYOUTS.keys())
def test_the_result_is_the_host_buffer_itself(shape, order, contiguity, dtype):
    result = nbrmapc.lookup(bool_image(shape, order), np.ones(16, dtype=dtype))
    buffer = host_buffer_under(result)
    assert buffer is not None
    assert buffer.address == result.ctypes.data
    assert np.prod(buffer.shape) == result.size
    assert result.flags[contiguity]
    assert not result.flags.owndata


def test_the_host_buffer_lives_exactly_as_long_as_a_view_of_it(rng):
    image = rng.random((30, 40)) < 0.5
    before = _host.live_array_count()
    result = nbrmapc.lookup(image, nbrmapc.table("dilate"))
    view = result[1:, 1:]
    del result
    gc.collect()
    assert _host.live_array_count() == before + 1
    np.testing.assert_array_equal(view, lookup_oracle(image, nbrmapc.table("dilate"))[1:, 1:])
    del view
    gc.collect()
    assert _host.live_array_count() == before


def engine_stacks(monkeypatch):
    """The stacks that apply hands to the multi-pass engine, recorded as it is called."""
    seen = []
    engine = _host.fused_passes

    def recording(stack, *rest, **options):
        seen.append(stack)
        return engine(stack, *rest, **options)

    monkeypatch.setattr(_host, "fused_passes", recording)
    return seen


def _rows_columns_planes_memory(shape):
    """A stack planes first over the memory of a Fortran-ordered (rows, columns, planes) array."""
    count, rows, columns = shape
    return np.moveaxis(np.zeros((rows, columns, count), dtype=bool, order="F"), 2, 0)


# Stacks planes first whose rows or columns are one byte apart and whose plane axes merge into one.
ENGINE_READS_AS_THEY_ARE = {
    "C": lambda: bool_image((3, 9, 7), "C"),
    "C, every other plane and row": lambda: bool_image((6, 18, 7), "C")[::2, ::2],
    "C, columns cut": lambda: bool_image((3, 9, 9), "C")[:, :, 1:8],
    "C 4-d": lambda: bool_image((2, 3, 9, 7), "C"),
    "rows one byte apart": lambda: _rows_columns_planes_memory((3, 9, 7)),
}


def alone(plane, iterations):
    found = nbrmapc.apply(plane, "thin", iterations)
    return found[0] if iterations is None else found


@pytest.mark.parametrize("iterations", [2, None])
@pytest.mark.parametrize("make", ENGINE_READS_AS_THEY_ARE.values(), ids=ENGINE_READS_AS_THEY_ARE.keys())
def test_apply_hands_a_stack_to_the_engine_where_it_lies(monkeypatch, rng, make, iterations):
    image = make()
    image[...] = rng.random(image.shape) < 0.5
    seen = engine_stacks(monkeypatch)
    result = nbrmapc.apply(image, "thin", iterations, planes=True)
    result = result[0] if iterations is None else result
    assert len(seen) == 1 and np.shares_memory(seen[0], image)
    for plane in np.ndindex(image.shape[:-2]):
        np.testing.assert_array_equal(result[plane], alone(image[plane], iterations), err_msg=str(plane))
