"""The raw host call: inputs as the host passes them, output slots, the module's errors, loading."""

import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import nbrmapc
import nbrmapc.core.plugin
from nbrmapc import _host
from oracle import lookup_oracle

LUT = np.arange(16, dtype=np.uint8)


@pytest.mark.parametrize("count", [0, 1, 3, 4])
def test_any_number_of_inputs_but_two_is_the_modules_error(count):
    inputs = [np.zeros((2, 2), dtype=bool), LUT, LUT, LUT][:count]
    with pytest.raises(
        nbrmapc.ModuleError, match="^The neighbourhood lookup takes exactly two inputs"
    ) as caught:
        nbrmapc.call(*inputs)
    assert caught.value.identifier == "raskit:nbrmapc:invalidNumInputs"


def test_a_table_of_the_wrong_length_is_the_modules_error():
    with pytest.raises(nbrmapc.ModuleError, match="^The lookup table must have 16 elements") as caught:
        nbrmapc.call(np.zeros((2, 2), dtype=bool), np.zeros(10))
    assert caught.value.identifier == "raskit:nbrmap:invalidLUTLength"


@pytest.mark.parametrize("dtype", ["float64", "float32", "uint8", "int64"])
def test_an_image_that_is_not_bool_is_refused_with_a_pointer_to_lookup(dtype):
    image = np.eye(3, dtype=dtype)  # 1.0 is no set byte: read as bytes, this image would be wrong
    with pytest.raises(TypeError, match=rf"^input 0, the image, has dtype {dtype}; .*nbrmapc\.lookup"):
        nbrmapc.call(image, LUT)


@pytest.mark.parametrize("count", [1, 3])
def test_a_non_bool_image_still_reaches_the_modules_input_count_check(count):
    inputs = [np.eye(3), LUT, LUT][:count]
    with pytest.raises(nbrmapc.ModuleError) as caught:
        nbrmapc.call(*inputs)
    assert caught.value.identifier == "raskit:nbrmapc:invalidNumInputs"


@pytest.mark.parametrize(
    "shape, host_shape",
    [((), (1, 1)), ((5,), (5, 1)), ((1, 5), (1, 5)), ((3, 4, 2), (3, 4, 2))],
)
@pytest.mark.parametrize("order", ["C", "F"])
def test_the_result_has_the_hosts_dimensions_and_the_lookups_values(rng, shape, host_shape, order):
    image = np.array(rng.random(shape) < 0.5, order=order)
    result = nbrmapc.call(image, LUT)
    assert result.shape == host_shape
    np.testing.assert_array_equal(result.reshape(shape, order="F"), lookup_oracle(image, LUT))


@pytest.mark.parametrize("nargout, expected_type", [(0, np.ndarray), (1, np.ndarray), (3, tuple)])
def test_nargout_chooses_one_array_or_a_tuple_of_slots(nargout, expected_type):
    outputs = nbrmapc.call(np.ones((2, 2), dtype=bool), LUT, nargout=nargout)
    assert isinstance(outputs, expected_type)
    if nargout > 1:
        assert outputs[0].shape == (2, 2)
        assert outputs[1:] == (None, None)  # the module fills slot 0 only


@pytest.mark.parametrize(
    "nargout, error, message",
    [
        (-1, ValueError, "^nargout must not be negative, got -1$"),
        ("1", TypeError, "^nargout must be an int, not str$"),
        (True, TypeError, "^nargout must be an int, not bool$"),
    ],
)
def test_a_bad_nargout_is_refused(nargout, error, message):
    with pytest.raises(error, match=message):
        nbrmapc.call(np.ones((2, 2), dtype=bool), LUT, nargout=nargout)


@pytest.mark.parametrize("position", [0, 1])
def test_an_input_dtype_without_host_class_is_a_type_error_naming_the_input(position):
    inputs = [np.ones((2, 2), dtype=bool), LUT]
    inputs[position] = inputs[position].astype(np.float16)
    with pytest.raises(
        TypeError, match=f"^input {position} has dtype float16, which has no host class; use one of bool,"
    ):
        nbrmapc.call(*inputs)


def test_the_extension_refuses_arrays_it_would_have_to_copy():
    plugin = nbrmapc.core.plugin.plugin()
    with pytest.raises(ValueError, match="^input 0 must be Fortran-contiguous and aligned"):
        plugin.call(1, [np.zeros((3, 4), dtype=bool), LUT])
    with pytest.raises(TypeError, match="^input 1 is a list, not a NumPy array$"):
        plugin.call(1, [np.zeros((3, 4), dtype=bool, order="F"), [0] * 16])


# Runs CALL on a 64 MiB image once the process may map only 256 MiB more: the host cannot create
# the 512 MiB float64 result. The worker threads and the plug-in are in place before the limit.
OUT_OF_MEMORY = """
import re, resource
import numpy as np
import nbrmapc

image = np.zeros((8192, 8192), dtype=bool, order="F")
table = np.zeros(512)
nbrmapc.lookup(image, "erode")
in_use = int(re.search(r"VmSize:\\s+(\\d+) kB", open("/proc/self/status").read()).group(1)) * 1024
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
limit = in_use + (256 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit if hard == resource.RLIM_INFINITY else min(limit, hard), hard))
try:
    CALL
except BaseException as error:
    print(type(error).__name__, isinstance(error, MemoryError), isinstance(error, nbrmapc.HostError))
    print(getattr(error, "identifier", None))
    print(error)
"""


@pytest.mark.parametrize("call", ["nbrmapc.lookup(image, table)", "nbrmapc.call(image, table)"])
def test_a_result_the_host_cannot_allocate_is_a_memory_error_and_a_host_error(call):
    done = subprocess.run(
        [sys.executable, "-c", OUT_OF_MEMORY.replace("CALL", call)], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "HostMemoryError True True",
        "hv:create:outOfMemory",
        "Out of memory: cannot allocate 536870912 bytes.",
    ]


def test_a_missing_plugin_file_is_a_load_error_naming_the_file(tmp_path):
    missing = str(tmp_path / "libmissing.so")
    with pytest.raises(nbrmapc.PluginLoadError, match=f"^Cannot load plug-in '{missing}'") as caught:
        _host.Plugin.load(missing)
    assert caught.value.identifier == "hv:plugin:loadFailed"


def test_the_environment_variable_chooses_the_plugin(monkeypatch, tmp_path):
    missing = str(tmp_path / "libelsewhere.so")
    monkeypatch.setenv("NBRMAPC_PLUGIN", missing)
    monkeypatch.setattr(nbrmapc.core.plugin, "_loaded", None)
    assert nbrmapc.plugin_path() == missing
    with pytest.raises(nbrmapc.PluginLoadError, match=missing):
        nbrmapc.lookup(np.zeros((2, 2), dtype=bool), LUT)


def _cut_short(path):
    path.write_bytes(pathlib.Path(nbrmapc.plugin_path()).read_bytes()[:100000])


def _for_another_machine(path):
    module = bytearray(pathlib.Path(nbrmapc.plugin_path()).read_bytes())
    machine = 183 if module[18:20] != (183).to_bytes(2, sys.byteorder) else 243  # AArch64, or RISC-V on one
    module[18:20] = machine.to_bytes(2, sys.byteorder)  # e_machine
    path.write_bytes(module)


# Bad plug-in files, each with what the last line of the error says about it.
BAD_PLUGINS = {
    "cut short": (_cut_short, "the file is cut short: .* but the file is 100000 bytes long"),
    "named pipe": (os.mkfifo, "it is a named pipe, not a regular file"),  # opening one waits for a writer
    "another machine": (_for_another_machine, r"it was built for another machine \((AArch64|RISC-V)\), .*"),
}


@pytest.mark.parametrize("bad", BAD_PLUGINS)
@pytest.mark.parametrize(
    "command",
    [
        [sys.executable, "-c", "import numpy, nbrmapc; nbrmapc.lookup(numpy.eye(3), 'erode')"],
        [sys.executable, "-c", "import numpy, nbrmapc; nbrmapc.call(numpy.eye(3) > 0, numpy.ones(16))"],
        [sys.executable, "-m", "nbrmapc", "info"],
    ],
    ids=["lookup", "call", "nbrmapc info"],
)
def test_a_bad_plugin_file_is_a_load_error_not_a_crash_or_a_hang(tmp_path, command, bad):
    make, reason = BAD_PLUGINS[bad]
    plugin = tmp_path / "plugin.so"
    make(plugin)
    done = subprocess.run(
        command, env={**os.environ, "NBRMAPC_PLUGIN": str(plugin)}, capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 1, done.stderr  # SIGBUS would be -7
    last = done.stderr.strip().splitlines()[-1]
    assert re.search(f"Cannot load plug-in '{re.escape(str(plugin))}': {reason}$", last), last
