"""The command line as a program (``nbrmapc``, ``python3 -m nbrmapc``): a signal ends it from its start.

Until the command line takes SIGINT over, it ends the program at once by that signal, as if
Python had set no handler of its own: nothing is written yet, so nothing needs cleaning up,
while Python's handler would raise KeyboardInterrupt inside whichever import is running (NumPy's,
the extension's), printing a traceback, or NumPy's import error, or worse. So this module, and
the package's ``__init__`` before it, import nothing heavy until it is set. A SIGINT that the
program was started ignoring (a background job of a shell script) stays ignored, as Python leaves it.
"""

import signal


def main():
    """Runs the command line on ``sys.argv[1:]`` and returns its exit status."""
    if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    from .main import main as run_command_line

    return run_command_line()
