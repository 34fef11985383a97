"""The command line as a program: SIGINT ends it by that signal, with one line at most, from its very start."""

import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
from PIL import Image

SIGINT_DELAYS = [0.3 * k / 29 for k in range(30)]


@pytest.fixture(scope="module")
def endless_run(tmp_path_factory):
    """The launcher's arguments for a run that lasts until it is stopped: a blinker never settles."""
    launcher = os.environ.get("NBRMAPC_LAUNCHER")
    if not launcher:
        pytest.skip("NBRMAPC_LAUNCHER is not set; run the tests through CTest")
    folder = tmp_path_factory.mktemp("endless")
    blinker = np.zeros((16, 16), dtype=bool)
    blinker[7, 6:9] = True
    Image.fromarray(blinker).save(folder / "blinker.png")
    return [launcher, "apply", folder / "blinker.png", folder / "out.png", "--table", "life",
            "--iterations", str(10**12)]


@pytest.mark.parametrize("delay", SIGINT_DELAYS, ids=lambda delay: f"{delay * 1000:.0f}ms")
def test_sigint_at_any_moment_ends_the_program_by_it_with_one_line_at_most(endless_run, delay):
    with subprocess.Popen(endless_run, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True) as run:
        time.sleep(delay)  # anywhere from the interpreter's start to well into the passes
        run.send_signal(signal.SIGINT)
        try:
            stderr = run.communicate(timeout=60)[1]
        except subprocess.TimeoutExpired:
            run.kill()
            pytest.fail(f"the run did not end within 60 s of the signal: {run.communicate()[1]!r}")
    # A shell shows this death by SIGINT as status 130.
    assert run.returncode == -signal.SIGINT, stderr
    assert stderr in ("", "nbrmapc: error: stopped by SIGINT\n"), stderr


# Run in a process of its own: records how SIGINT is handled when NumPy is first imported.
_WATCH_NUMPY = """
import importlib.abc, signal, sys

class Watch(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path, target=None):
        if name == "numpy":
            print("numpy imported with SIGINT", "default" if signal.getsignal(signal.SIGINT) is signal.SIG_DFL
                  else "raising KeyboardInterrupt", file=sys.stderr)
            sys.meta_path.remove(self)
        return None

sys.meta_path.insert(0, Watch())
sys.argv = ["nbrmapc", "tables"]
"""


@pytest.mark.parametrize(
    "start",
    ["import nbrmapc.cli.program, sys; sys.exit(nbrmapc.cli.program.main())",
     "import runpy; runpy.run_module('nbrmapc', run_name='__main__')"],
    ids=["console script", "python -m nbrmapc"],
)
def test_the_program_imports_numpy_only_once_a_signal_ends_it(start):
    done = subprocess.run(
        [sys.executable, "-c", _WATCH_NUMPY + start], capture_output=True, text=True, timeout=120, check=False
    )
    assert done.returncode == 0, done.stderr
    assert done.stderr == "numpy imported with SIGINT default\n"


def test_importing_the_package_imports_no_numpy_until_a_name_is_used():
    code = "import sys, nbrmapc; print('numpy' in sys.modules); nbrmapc.lookup; print('numpy' in sys.modules)"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120, check=True)
    assert done.stdout.split() == ["False", "True"]


def test_the_package_lists_and_finds_every_public_name():
    import nbrmapc

    assert set(nbrmapc.__all__) <= set(dir(nbrmapc))
    assert all(getattr(nbrmapc, name).__name__ == name for name in nbrmapc.__all__)
    with pytest.raises(AttributeError, match="has no attribute 'lokup'"):
        nbrmapc.lokup
