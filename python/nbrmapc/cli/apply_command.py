"""``nbrmapc apply``: store to store chunk by chunk, or else one image read, computed and written whole.

Pillow, dask and zarr are imported only by the functions that use them, so a
run imports what it needs and ``nbrmapc tables`` none of them.
"""

import contextlib
import os
import sys
import warnings

import numpy as np

from ..core.apply import CycleError, apply, step_word
from ..core.arguments import logical_tables
from ..core.lookup import lookup
from ..luts.files import read_lut
from . import store_run
from .arrays import is_npy, read_npy
from .atomic import write_atomically
from .errors import CommandError, cycle_message
from .options import PROG
from .signals import signals_deferred
from .store_paths import check_in_place, is_store

# Pillow's names of formats that store an approximation of the pixels by default.
_LOSSY = frozenset({"JPEG", "MPO", "WEBP"})
_LOSSLESS = ".png, .tif, .bmp, .pbm or .npy"


def run_apply(args):
    """Applies the table or sequence of `args` from INPUT to OUTPUT; returns the exit status."""
    lut = args.table if args.table is not None else _read_table(args)
    numeric = not isinstance(lut, str) and np.asarray(lut).dtype != np.bool_
    iterations = None if args.until_stable else args.iterations  # None: until stable
    if numeric and iterations != 1:
        raise CommandError("repeated passes feed each result back in, so they need a logical (0/1) table")
    check_in_place(args.input, args.output, args.in_place)
    store_in, store_out = is_store(args.input), is_store(args.output)
    if store_in and store_out:
        _summarise(args, lut, iterations, *store_run.run(args, lut, numeric))
        return 0
    store_run.check_scheduler(args, store_in, store_out)
    write = _writer(args, numeric, store_out)
    pixels = _read_input(args, store_in)
    # A multi-page picture is a stack: each page its own image, and every page written back.
    stack = pixels.ndim > 2
    if stack and not store_out:
        _check_holds_stack(args, pixels.shape[:-2])
    result, changing, stable = _compute_whole(args, pixels, lut, numeric, iterations, stack)
    _summarise(args, lut, iterations, changing, stable)
    write(result)
    return 0


def _summarise(args, lut, iterations, changing, stable):
    """Unless --quiet, says how many steps changed the image of a run that stopped once stable:
    always until stable, and for a count when a step before the last changed nothing."""
    if changing is None or args.quiet:
        return
    if iterations is None or (stable and changing + 1 < iterations):
        print(f"stable after {changing} {step_word(len(logical_tables(lut)), changing)}")


def _compute_whole(args, pixels, lut, numeric, iterations, stack):
    """The result in memory, the rounds that changed it (None: not known) and whether it became stable."""
    if numeric:
        return lookup(pixels, lut, planes=stack), None, False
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
            raise CommandError(cycle_message(cycle)) from None
    if iterations is None:
        return (*result, True)
    # Fewer rounds made than asked: the last one made changed nothing, so the rest were not run.
    return result, made - 1, made < iterations


@contextlib.contextmanager
def _progress_bar(args, total):
    """A progress callback that draws a bar for repeated passes when stderr is a terminal, or None.

    Until stable the count has no total, so no bar until the end: a complete run leaves the bar
    standing at 100 % as its closing line (passes left out once stable included), a failed one
    clears it before its error line.
    """
    if args.quiet or total in (0, 1) or not sys.stderr.isatty():
        yield None
        return
    from tqdm import tqdm

    # A signal is acted on between passes, never while the bar holds its lock.
    bar = tqdm(total=total, unit="pass", desc=PROG, file=sys.stderr, leave=False)
    with signals_deferred() as stop:

        def advance(done):
            stop.check()
            bar.update(1)

        try:
            yield advance
            bar.total, bar.leave = bar.n, True
        finally:
            bar.close()


def _read_table(args):
    """The table of a --lut file; a --table name goes to apply as it is, sequences included."""
    try:
        return read_lut(args.lut)
    except OSError as error:
        raise CommandError(f"cannot read table {args.lut!r}: {error.strerror or error}") from None


def _read_input(args, store_in):
    """INPUT as a bool array: a store or .npy file as it holds its pixels, a picture through Pillow;
    a stack with its pages along the leading axes, each image in the last two."""
    if store_in:
        return store_run.read_whole(args)
    return read_npy(args) if is_npy(args.input) else _read_image(args)


def _read_image(args):
    from PIL import UnidentifiedImageError

    from .images import DamagedImage, MixedPages, TooManyPixels, read_binary

    try:
        threshold = 0.5 if args.threshold is None else args.threshold
        # Pillow's warnings (damage it read past, conversions) are one line each, as errors are.
        with warnings.catch_warnings(record=True) as noted:
            warnings.simplefilter("always")
            pixels = read_binary(args.input, threshold, args.invert, args.max_pixels)
        for text in dict.fromkeys(str(note.message) for note in noted):
            print(f"{PROG}: warning: {text}", file=sys.stderr)
        return pixels
    except (DamagedImage, MixedPages) as error:
        raise CommandError(str(error)) from None
    except TooManyPixels as error:
        raise CommandError(f"{error}; pass --max-pixels {error.pixels} or more to read it") from None
    except UnidentifiedImageError:
        raise CommandError(f"{args.input!r} is not an image that Pillow can read") from None
    except OSError as error:
        raise CommandError(f"cannot read image {args.input!r}: {error.strerror or error}") from None


def _check_holds_stack(args, pages):
    """CommandError unless OUTPUT can hold a stack whose pages run along the axes of shape `pages`."""
    from .images import holds_stack, image_format

    if is_npy(args.output):
        return
    if len(pages) > 1:
        raise CommandError(
            f"{args.input!r} is a stack of {' by '.join(map(str, pages))} images, and a picture's pages "
            "run along one axis; write it to .npy or a store"
        )
    if not holds_stack(args.output):
        raise CommandError(
            f"{args.input!r} has {pages[0]} pages, and {image_format(args.output)} holds one; "
            "write the stack to .tif or .npy"
        )


def _writer(args, numeric, store_out):
    """The function that writes a result to OUTPUT, chosen before any work is done."""
    if store_out:

        return lambda result: store_run.write_whole(args, result)
    return _file_writer(args, _encoder(args.output, numeric))


def _file_writer(args, encode):
    """The function that writes a result to the file OUTPUT by ``encode(file, result, invert)``,
    through a temporary file renamed into place."""
    # In place, the file itself is replaced, not a symbolic link that names it.
    path = os.path.realpath(args.output) if args.in_place else args.output

    def write(result):
        try:
            write_atomically(path, lambda file: encode(file, result, args.invert))
        except OSError as error:
            raise CommandError(f"cannot write {args.output!r}: {error.strerror or error}") from None

    return write


def _encoder(output, numeric):
    """How a result goes into the file `output`: as .npy, or as a picture in a lossless format."""
    from .images import image_format, save_binary

    if is_npy(output):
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
