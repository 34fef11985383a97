"""NBRMAPC_PLUGIN's plug-in: every path that computes a pass loads it, and refuses a bad one alike."""

import os
import subprocess
import sys

import numpy as np
import pytest

import nbrmapc
import nbrmapc.core.plugin
from nbrmapc import _host


def _missing(folder):
    return folder / "libmissing.so"


def _text_file(folder):
    path = folder / "notes.so"
    path.write_text("not a library\n")
    return path


def _library_that_is_not_the_plugin(folder):
    return nbrmapc._host.__file__  # a shared library, without the plug-in's exports


BAD_PLUGINS = [_missing, _text_file, _library_that_is_not_the_plugin]
BAD_PLUGIN_IDS = ["missing file", "text file", "library without the exports"]


def _image():
    image = np.zeros((9, 11), dtype=bool)
    image[2:7, 3:9] = True
    return image


def _dask_apply(image, iterations):
    da = pytest.importorskip("dask.array")
    import nbrmapc.dask

    result = nbrmapc.dask.apply(da.from_array(image, chunks=5), "erode", iterations)
    return result.compute() if iterations is not None else result


def _store_rounds(image, iterations):
    zarr = pytest.importorskip("zarr")
    pytest.importorskip("dask")
    import nbrmapc.stores

    source = zarr.array(image, chunks=(5, 5))
    new_store = lambda: zarr.zeros(image.shape, chunks=(5, 5), dtype=bool)  # noqa: E731
    return nbrmapc.stores.store_rounds(source, new_store, "erode", iterations)


CALLS = {
    "lookup": lambda image: nbrmapc.lookup(image, "erode"),
    "apply 1 round": lambda image: nbrmapc.apply(image, "erode", 1),
    "apply 10 rounds": lambda image: nbrmapc.apply(image, "erode", 10),
    "apply until stable": lambda image: nbrmapc.apply(image, "erode", None),
    "apply 1 round with the outside set": lambda image: nbrmapc.apply(image, "erode", 1, border=True),
    "apply a sequence": lambda image: nbrmapc.apply(image, "thin", 2),
    "dask apply 1 round": lambda image: _dask_apply(image, 1),
    "dask apply 10 rounds": lambda image: _dask_apply(image, 10),
    "dask apply until stable": lambda image: _dask_apply(image, None),
    "stores 1 round": lambda image: _store_rounds(image, 1),
    "stores until stable": lambda image: _store_rounds(image, None),
}


@pytest.fixture
def bad_plugin(request, tmp_path, monkeypatch):
    """NBRMAPC_PLUGIN set to a bad file, nothing loaded yet, and the loader's own error for that file.

    Dask runs synchronously here: its thread pool raises the first task's error while the
    other tasks of that graph still run, and a task left over from one case could load the
    good plug-in (the variable already restored) into the next case.
    """
    path = str(request.param(tmp_path))
    with pytest.raises(nbrmapc.PluginLoadError) as refused:
        _host.Plugin.load(path)
    monkeypatch.setenv("NBRMAPC_PLUGIN", path)
    monkeypatch.setattr(nbrmapc.core.plugin, "_loaded", None)
    try:
        import dask
    except ImportError:
        yield path, refused.value
        return
    with dask.config.set(scheduler="synchronous"):
        yield path, refused.value


@pytest.mark.parametrize("bad_plugin", BAD_PLUGINS, ids=BAD_PLUGIN_IDS, indirect=True)
@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_every_call_that_computes_refuses_a_bad_plugin_as_lookup_does(bad_plugin, call):
    path, expected = bad_plugin
    with pytest.raises(nbrmapc.PluginLoadError) as refused:
        call(_image())
    assert str(refused.value) == str(expected)
    assert refused.value.identifier == expected.identifier == "hv:plugin:loadFailed"


COMMANDS = {
    "apply": ["apply", "in.png", "out.png", "--table", "erode"],
    "apply 10 passes": ["apply", "in.png", "out.png", "--table", "erode", "--iterations", "10"],
    "apply until stable": ["apply", "in.png", "out.png", "--table", "erode", "--until-stable"],
    "apply a numeric table": ["apply", "in.png", "out.npy", "--lut", "counts.txt"],
    "apply to a store": ["apply", "in.zarr", "out.zarr", "--table", "erode"],
    "apply to a store until stable": ["apply", "in.zarr", "out.zarr", "--table", "erode", "--until-stable"],
    "info": ["info"],
}


@pytest.mark.parametrize("bad_plugin", BAD_PLUGINS, ids=BAD_PLUGIN_IDS, indirect=True)
@pytest.mark.parametrize("command", COMMANDS.values(), ids=COMMANDS.keys())
def test_every_command_refuses_a_bad_plugin_in_one_line(bad_plugin, command, tmp_path):
    path, expected = bad_plugin
    from PIL import Image

    Image.fromarray(_image()).save(tmp_path / "in.png")
    (tmp_path / "counts.txt").write_text(" ".join(map(str, range(16))))
    if "in.zarr" in command:
        zarr = pytest.importorskip("zarr")
        pytest.importorskip("dask")
        zarr.save_array(str(tmp_path / "in.zarr"), _image(), chunks=(5, 5))
    done = subprocess.run(
        [sys.executable, "-m", "nbrmapc", *command],
        cwd=tmp_path,
        env={**os.environ, "NBRMAPC_PLUGIN": path},
        capture_output=True,
        text=True,
        timeout=120,
        check=False,
    )
    assert done.returncode == 1, done.stderr
    assert done.stderr == f"nbrmapc: error: {expected.identifier}: {expected}\n"
    assert not [name for name in os.listdir(tmp_path) if name.startswith(("out", ".out"))]


ONE_PASS = {
    "apply": lambda image: nbrmapc.apply(image, "erode", 1),
    "apply with the outside set": lambda image: nbrmapc.apply(image, "erode", 1, border=True),
    "dask lookup": lambda image: _dask_lookup(image),
    "dask apply": lambda image: _dask_apply(image, 1),
}


def _dask_lookup(image):
    da = pytest.importorskip("dask.array")
    import nbrmapc.dask

    return nbrmapc.dask.lookup(da.from_array(image, chunks=5), "erode").compute()


@pytest.mark.parametrize("call", ONE_PASS.values(), ids=ONE_PASS.keys())
def test_one_pass_of_one_table_is_the_plugins_own_call(address_probe, call):
    # The probe answers with addresses, not pixels: only a result made by the plug-in holds them.
    made = call(_image())
    assert made.dtype == np.uint64 and made.shape == _image().shape
