"""pip install . and a wheel from python3 -m build, each into a venv with the system's site packages."""

import os
import pathlib
import shutil
import subprocess
import venv

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]

# Run inside each venv: a lookup, an apply, an Euler number, each with a result known by hand, and
# the chunked faces, whose layer nothing else imports.
PROBE = """
import numpy as np, nbrmapc, nbrmapc.dask, nbrmapc.stores
square = np.zeros((5, 5), bool); square[1:4, 1:4] = True
ring = square.copy(); ring[2, 2] = False
assert nbrmapc.lookup(square, "erode").nonzero() == (np.array([2]), np.array([2]))
filled, rounds = nbrmapc.apply(ring, "fill", iterations=None)
assert (filled == square).all() and rounds == 1
assert nbrmapc.euler_number(ring) == 0 and nbrmapc.euler_number(square) == 1
print(nbrmapc.__file__)
"""


def environment():
    """No path into the build tree, no sanitizer runtimes: the venv must work on its own."""
    drop = ("PYTHONPATH", "NBRMAPC_PLUGIN", "LD_LIBRARY_PATH", "LD_PRELOAD", "PYTHONDONTWRITEBYTECODE")
    return {key: value for key, value in os.environ.items() if key not in drop}


def checked(*command, cwd):
    done = subprocess.run(
        [str(part) for part in command],
        capture_output=True,
        text=True,
        timeout=1200,
        check=False,
        env=environment(),
        cwd=cwd,
    )
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    return done.stdout


def fresh_venv(folder):
    """As `python3 -m venv --system-site-packages`; the system's pip, seen through it, installs into it."""
    venv.EnvBuilder(system_site_packages=True, with_pip=False, symlinks=True).create(folder)
    return folder / "bin"


def source_copy(folder):
    """The sources alone: no build tree, no byte code, nothing a previous build left."""
    left_by_builds = shutil.ignore_patterns(".git", "__pycache__", "*.egg-info", "dist")

    def ignore(where, names):
        trees = {name for name in names if name.startswith("build") and pathlib.Path(where, name).is_dir()}
        return left_by_builds(where, names) | (trees if pathlib.Path(where) == REPO else set())

    return shutil.copytree(REPO, folder, ignore=ignore)


def assert_runs_from(bin_dir, site_root, cwd):
    package = checked(bin_dir / "python", "-c", PROBE, cwd=cwd).strip()
    assert pathlib.Path(package).parent.parent.is_relative_to(site_root)
    info = checked(bin_dir / "nbrmapc", "info", cwd=cwd)
    plugin = pathlib.Path(info.splitlines()[0].split(":", 1)[1].strip())
    assert plugin == pathlib.Path(package).parent / "libnbrmapc.so"


@pytest.fixture(scope="module")
def workspace(tmp_path_factory):
    if os.environ.get("LD_PRELOAD"):
        pytest.skip("packaging is checked in the plain tree; this tree preloads sanitizer runtimes")
    for tool in ("cmake", "c++"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
    root = tmp_path_factory.mktemp("pip")
    return root, source_copy(root / "src")


def test_pip_install_builds_a_package_that_runs_in_the_venv(workspace):
    root, source = workspace
    bin_dir = fresh_venv(root / "venv")
    pip = (bin_dir / "python", "-m", "pip", "install", "--no-index")
    checked(*pip, "--no-build-isolation", source, cwd=root)
    assert_runs_from(bin_dir, root / "venv", cwd=root)


def test_the_wheel_installs_into_a_fresh_venv_and_runs_there(workspace):
    pytest.importorskip("build")
    root, source = workspace
    builder = fresh_venv(root / "builder")
    checked(builder / "python", "-m", "build", "--no-isolation", "--wheel", "--outdir", root / "dist", source,
            cwd=root)
    (wheel,) = (root / "dist").glob("nbrmapc-*.whl")
    assert not wheel.name.endswith("-none-any.whl")  # a pure wheel would hold no extension
    bin_dir = fresh_venv(root / "wheel-venv")
    checked(bin_dir / "python", "-m", "pip", "install", "--no-index", wheel, cwd=root)
    assert_runs_from(bin_dir, root / "wheel-venv", cwd=root)
