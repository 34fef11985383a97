"""The command line: ``nbrmapc apply``, ``nbrmapc tables`` and ``nbrmapc info``."""

import argparse
import contextlib
import os
import signal
import sys

import numpy as np

from .. import HostError, __version__, _host
from ..core.apply import CycleError, apply, step_word
from ..core.arguments import logical_tables
from ..core.lookup import lookup
from ..core.plugin import PLUGIN_ENV, plugin
from ..luts.files import read_lut
from ..luts.named import tables
from . import store_run
from .atomic import write_atomically
from .signals import Stopped, end_by_signal, signals_deferred, signals_unwind
from .store_paths import is_store

_PROG = "nbrmapc"
_USAGE_ERROR = 2
_FAILURE = 1


class CommandError(Exception):
    """A failure the user can act on; its text is the whole error line."""


class _Parser(argparse.ArgumentParser):
    """Usage errors as one line and exit status 2, like every other error here."""

    def error(self, message):
        self.exit(_USAGE_ERROR, f"{_PROG}: error: {message} (see '{self.prog} --help')\n")


def _threshold(text):
    if text.strip().lower() == "otsu":
        return "otsu"
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number (nor 'otsu')") from None
    if not 0.0 <= value <= 1.0:
        raise argparse.ArgumentTypeError(f"{text} is not between 0 and 1")
    return value


def _passes(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative")
    return value


def _pixel_count(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive whole number")
    return value


def _add_apply(commands):
    parser = commands.add_parser(
        "apply",
        help="apply a table to an image",
        description="Apply a lookup table to a binary image and write the result. "
        "A logical result is written in the format OUTPUT's extension names "
        "(.png, .tif, .bmp, .pbm, ... or .npy); a numeric result goes to .npy. "
        "A multi-page INPUT (a TIFF stack) is a stack of images, each page looked up on its own and "
        "every page written back: to .tif, or to .npy as one (rows, columns, pages) array. "
        "A grey or colour pixel is set from half its full scale (see --threshold); in Python, "
        "nbrmapc.lookup counts any non-zero element of an array as set. "
        "A Zarr array (INPUT.zarr, or an array in a *.zarr group such as scans.zarr/day1) is read "
        "and written chunk by chunk to OUTPUT.zarr, in the input's chunks: any numeric dtype counts "
        "non-zero as set (or from --threshold on), and an array of more than two axes is a stack of "
        "2-d images in its last two axes, each an image of its own.",
    )
    parser.add_argument("input", metavar="INPUT", help="image to read (PNG, TIFF, BMP, PBM/PGM, ...)")
    parser.add_argument("output", metavar="OUTPUT", help="file to write; replaced only once complete")
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument(
        "--table",
        metavar="NAME",
        choices=list(tables()),
        help="a named table or sequence, such as erode, thin or skeleton (see 'nbrmapc tables')",
    )
    which.add_argument("--lut", metavar="FILE", help="a table file: .npy, or text with 16 or 512 numbers")
    passes = parser.add_mutually_exclusive_group()
    passes.add_argument(
        "--iterations",
        metavar="N",
        type=_passes,
        default=1,
        help="passes to make (default 1); for a sequence such as thin, rounds of all its tables",
    )
    passes.add_argument("--until-stable", action="store_true", help="repeat until a pass changes nothing")
    parser.add_argument(
        "--threshold",
        metavar="T",
        type=_threshold,
        default=None,
        help="grey level, as a fraction of full scale, from which a pixel is set (default 0.5; "
        "for a numeric Zarr store, default any non-zero value); "
        "'otsu' sets the pixels above Otsu's threshold of the picture",
    )
    parser.add_argument("--invert", action="store_true", help="dark pixels are set (as for scanned text)")
    parser.add_argument(
        "--max-pixels",
        metavar="N",
        type=_pixel_count,
        default=None,
        help="largest picture to read, in pixels (default: Pillow's decompression-bomb limit)",
    )
    parser.add_argument("--quiet", action="store_true", help="no progress bar or summary")
    parser.add_argument(
        "--scheduler",
        metavar="ADDRESS",
        default=None,
        help="for Zarr stores (INPUT and OUTPUT named *.zarr): the dask.distributed scheduler to run on "
        "(default: $DASK_SCHEDULER_ADDRESS, else dask's threads on this machine)",
    )


def _parser():
    parser = _Parser(prog=_PROG, description="Neighbourhood lookup tables on binary images.")
    parser.add_argument("--version", action="version", version=f"{_PROG} {__version__}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True, parser_class=_Parser)
    _add_apply(commands)
    commands.add_parser("tables", help="list the named tables", description="List the named tables.")
    commands.add_parser(
        "info",
        help="show the plug-in in use",
        description="Show the plug-in's path, interface and threads, each with what it means.",
    )
    return parser


# Pillow's names of formats that store an approximation of the pixels by default.
_LOSSY = frozenset({"JPEG", "MPO", "WEBP"})
_LOSSLESS = ".png, .tif, .bmp, .pbm or .npy"


def _writer(output, numeric):
    """The function that writes a result to `output`, chosen before any work is done."""
    from .images import image_format, save_binary

    if output.lower().endswith(".npy"):
        return lambda file, result, invert: np.save(file, result, allow_pickle=False)
    if numeric:
        raise CommandError(f"the table is numeric, so its result can only be written to .npy, not {output!r}")
    found = image_format(output)
    if found is None:
        raise CommandError(f"cannot tell an image format from the name {output!r}; use {_LOSSLESS}")
    if found in _LOSSY:
        raise CommandError(
            f"{found} is lossy and would blur a logical result into grey levels, so it is not written; "
            f"use a lossless format: {_LOSSLESS}"
        )
    return lambda file, result, invert: save_binary(file, output, result, invert)


def _check_holds_stack(args, pages):
    from .images import holds_stack, image_format

    if not args.output.lower().endswith(".npy") and not holds_stack(args.output):
        raise CommandError(
            f"{args.input!r} has {pages} pages, and {image_format(args.output)} holds one; "
            "write the stack to .tif or .npy"
        )


def _read_table(args):
    """The table of a --lut file; a --table name goes to apply as it is, sequences included."""
    try:
        return read_lut(args.lut)
    except OSError as error:
        raise CommandError(f"cannot read table {args.lut!r}: {error.strerror or error}") from None


def _read_image(args):
    from PIL import UnidentifiedImageError

    from .images import MixedPages, TooManyPixels, read_binary

    try:
        threshold = 0.5 if args.threshold is None else args.threshold
        return read_binary(args.input, threshold, args.invert, args.max_pixels)
    except MixedPages as error:
        raise CommandError(str(error)) from None
    except TooManyPixels as error:
        raise CommandError(f"{error}; pass --max-pixels {error.pixels} or more to read it") from None
    except UnidentifiedImageError:
        raise CommandError(f"{args.input!r} is not an image that Pillow can read") from None
    except OSError as error:
        raise CommandError(f"cannot read image {args.input!r}: {error.strerror or error}") from None


@contextlib.contextmanager
def _progress_bar(args, total):
    """A progress callback that draws a bar for repeated passes when stderr is a terminal, or None."""
    if args.quiet or total == 1 or not sys.stderr.isatty():
        yield None
        return
    from tqdm import tqdm

    # A signal is acted on between passes, never while the bar holds its lock.
    bar = tqdm(total=total, unit="pass", desc=_PROG, file=sys.stderr, leave=False)
    with signals_deferred() as stop, bar:

        def advance(done):
            stop.check()
            bar.update(1)

        yield advance


def _cycle_message(cycle):
    return (
        f"{cycle} (a cycle of period {cycle.period}), so --until-stable would never end; "
        "use --iterations N to stop after N passes"
    )


def _stable_line(rounds, lut):
    """The summary of a run that stopped once stable: in passes for one table, rounds for a sequence."""
    return f"stable after {rounds} {step_word(len(logical_tables(lut)), rounds)}"


def _run_apply(args):
    lut = args.table if args.table is not None else _read_table(args)
    numeric = not isinstance(lut, str) and np.asarray(lut).dtype != np.bool_
    iterations = None if args.until_stable else args.iterations  # None: until stable
    if numeric and iterations != 1:
        raise CommandError("repeated passes feed each result back in, so they need a logical (0/1) table")
    store_in, store_out = is_store(args.input), is_store(args.output)
    if store_in and store_out:
        passes = store_run.run(args, lut, numeric, CommandError, _cycle_message)
        if passes is not None and not args.quiet:
            print(_stable_line(passes, lut))
        return 0
    if args.scheduler and not (store_in or store_out):
        raise CommandError("--scheduler runs Zarr stores on a cluster; name INPUT and OUTPUT *.zarr")
    if store_out:
        write = None
    else:
        write = _writer(args.output, numeric)
    if store_in:
        pixels = store_run.read_whole(args, CommandError)
    else:
        pixels = _read_image(args)
    # A multi-page picture is a stack: each page its own image, and every page written back.
    stack = pixels.ndim == 3
    if stack and not store_out:
        _check_holds_stack(args, pixels.shape[2])
    if numeric:
        result = lookup(pixels, lut, planes=stack)
    else:
        made = 0

        def count(done):
            nonlocal made
            made = done
            if progress is not None:
                progress(done)

        with _progress_bar(args, iterations) as progress:
            try:
                result = apply(pixels, lut, iterations, planes=stack, progress=count)
            except CycleError as cycle:
                raise CommandError(_cycle_message(cycle)) from None
        passes = None
        if iterations is None:
            result, passes = result
        elif made < iterations:  # pass `made` changed nothing, so the rest were not run
            passes = made - 1
        if passes is not None and not args.quiet:
            print(_stable_line(passes, lut))
    if store_out:
        # A store holds a stack with the pages first and each image in its last two axes.
        store_run.write_whole(args, np.moveaxis(result, 2, 0) if stack else result, CommandError)
        return 0
    try:
        write_atomically(args.output, lambda file: write(file, result, args.invert))
    except OSError as error:
        raise CommandError(f"cannot write {args.output!r}: {error.strerror or error}") from None
    return 0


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


_COMMANDS = {"apply": _run_apply, "tables": _run_tables, "info": _run_info}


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
        args = _parser().parse_args(argv)
    except SystemExit as stop:
        return stop.code
    try:
        with signals_unwind():
            return _COMMANDS[args.command](args)
    except (Exception, Stopped) as error:
        print(f"{_PROG}: error: {_error_line(error)}", file=sys.stderr)
        if isinstance(error, Stopped):
            sys.stderr.flush()
            end_by_signal(error.number)
        return _FAILURE
