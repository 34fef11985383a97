"""Test support: the command line run in a process of its own, as a user runs it."""

import fcntl
import os
import pty
import re
import struct
import subprocess
import sys
import termios
import threading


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


def run_on_a_terminal(*args, columns=100):
    """Runs the command with stderr on a pseudo-terminal `columns` wide; returns its exit status
    and what it drew there, read while it runs so that a long drawing never fills the terminal."""
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    drawn = []

    def read():
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal side is closed and drained
                return
            if not chunk:
                return
            drawn.append(chunk)

    reader = threading.Thread(target=read)
    reader.start()
    try:
        done = run(*args, stderr=terminal)
    finally:
        os.close(terminal)
        reader.join(timeout=60)
        os.close(controller)
    return done.returncode, b"".join(drawn).decode(errors="replace")


def screens(drawn):
    """The states a progress bar went through on a terminal, in order: each line it drew."""
    return [state.strip() for state in re.split(r"[\r\n]", drawn) if state.strip()]
