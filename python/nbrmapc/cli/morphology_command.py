"""``nbrmapc erode``, ``dilate``, ``open`` and ``close``: one image file read, computed and written whole."""

from ..morphology import operations
from ..morphology.footprints import read_footprint
from .apply_command import _check_holds_stack, _read_image, _writer
from .errors import CommandError
from .options import MORPHOLOGY
from .store_paths import check_in_place, is_store, stores_refused


def run_morphology(args):
    """Runs the operation of `args.command` from INPUT to OUTPUT; returns the exit status."""
    if is_store(args.input) or is_store(args.output):
        raise stores_refused(args.command)
    check_in_place(args.input, args.output, args.in_place)
    footprint = args.footprint if args.footprint_file is None else _read_footprint(args.footprint_file)
    write = _writer(args, False, False)
    pixels = _read_image(args)
    # A multi-page picture is a stack: each page its own image, and every page written back.
    stack = pixels.ndim > 2
    if stack:
        _check_holds_stack(args, pixels.shape[:-2])
    operation = getattr(operations, MORPHOLOGY[args.command])
    write(operation(pixels, footprint, iterations=args.iterations, border=args.border == "set", planes=stack))
    return 0


def _read_footprint(path):
    try:
        return read_footprint(path)
    except OSError as error:
        raise CommandError(f"cannot read footprint {path!r}: {error.strerror or error}") from None
    except UnicodeDecodeError:
        raise CommandError(f"{path!r} is not a text file of 0/1 rows") from None
