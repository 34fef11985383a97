"""Test support: the command line run in a process of its own, as a user runs it."""

import subprocess
import sys


def run(*args, cwd=None, stderr=subprocess.PIPE):
    """``python -m nbrmapc ARGS``, its output captured as text; never raises for the exit status."""
    return subprocess.run(
        [sys.executable, "-m", "nbrmapc", *map(str, args)],
        stdout=subprocess.PIPE,
        stderr=stderr,
        text=True,
        timeout=120,
        check=False,
        cwd=cwd,
    )
