"""The command line's entry point: ``apply``, the morphology and region commands, ``tables`` and ``info``."""

import os
import signal
import sys

from .. import HostError, _host
from ..core.plugin import PLUGIN_ENV, plugin
from ..luts.named import tables
from .apply_command import run_apply
from .errors import CommandError
from .morphology_command import run_morphology
from .options import MORPHOLOGY, PROG, REGIONS, argument_parser
from .regions_command import run_regions
from .signals import Stopped, end_by_signal, signals_unwind

_FAILURE = 1


def _run_tables(args):
    listed = tables()
    width = max(map(len, listed))
    for name, description in listed.items():
        print(f"{name:<{width}}  {description}")
    return 0


def _vector_target_figure():
    best, *others = _host.vector_targets()
    also = f"; this CPU also runs {', '.join(others)}" if others else ""
    if best in ("SCALAR", "EMU128"):
        meaning = "no vector instructions here: every pixel goes through the pixel-by-pixel path"
    else:
        meaning = "the instruction set the lookup's vector kernels use, the best this CPU runs"
    return "vector", best, meaning + also


def _run_info(args):
    loaded = plugin()
    figures = [
        (
            "plug-in",
            os.path.abspath(loaded.path),
            f"the module file every lookup runs in (set {PLUGIN_ENV} to load another)",
        ),
        (
            "interface",
            f"version {_host.INTERFACE_VERSION}, features {_host.INTERFACE_FEATURES:#010x}",
            "the host interface the plug-in requires, which the loader checked: "
            "its version number and its feature flags",
        ),
        (
            "threads",
            str(_host.thread_count()),
            "how many threads one lookup may run on (oneTBB's limit for this process)",
        ),
        _vector_target_figure(),
    ]
    for name, value, meaning in figures:
        print(f"{name + ':':<11}{value}")
        print(f"{'':<11}{meaning}")
    return 0


_COMMANDS = {"apply": run_apply, "tables": _run_tables, "info": _run_info}
_COMMANDS.update(dict.fromkeys(MORPHOLOGY, run_morphology))
_COMMANDS.update(dict.fromkeys(REGIONS, run_regions))


def _error_line(error):
    if isinstance(error, HostError):
        return f"{error.identifier}: {error}"
    if isinstance(error, Stopped):
        return f"stopped by {signal.Signals(error.number).name}"
    if isinstance(error, (CommandError, ValueError, TypeError, RuntimeError)):
        return str(error)
    return f"unexpected {type(error).__name__}: {error}"


def main(argv=None):
    """Run the command line with `argv` (default ``sys.argv[1:]``) and return the exit status."""
    try:
        args = argument_parser().parse_args(argv)
    except SystemExit as stop:
        return stop.code
    try:
        with signals_unwind():
            return _COMMANDS[args.command](args)
    except (Exception, Stopped) as error:
        print(f"{PROG}: error: {_error_line(error)}", file=sys.stderr)
        if isinstance(error, Stopped):
            sys.stderr.flush()
            end_by_signal(error.number)
        return _FAILURE
