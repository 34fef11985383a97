"""``nbrmapc erode``, ``dilate``, ``open`` and ``close``: store to store chunk by chunk, or else one
image read, computed and written whole."""

from ..morphology import operations
from ..morphology.footprints import read_footprint
from . import store_run
from .apply_command import _check_holds_stack, _read_input, _writer
from .errors import CommandError
from .options import MORPHOLOGY
from .store_paths import check_in_place, is_store


def run_morphology(args):
    """Runs the operation of `args.command` from INPUT to OUTPUT; returns the exit status."""
    check_in_place(args.input, args.output, args.in_place)
    footprint = args.footprint if args.footprint_file is None else _read_footprint(args.footprint_file)
    operation = MORPHOLOGY[args.command]
    border = args.border == "set"
    store_in, store_out = is_store(args.input), is_store(args.output)
    if store_in and store_out:

        def on_chunks(source, level, outputs, compute, progress):
            arguments = (operation, footprint, args.iterations, border)
            _store_to_store(*arguments, source, level, outputs, compute, progress)

        store_run.run_chunked(args, on_chunks)
        return 0
    store_run.check_scheduler(args, store_in, store_out)
    write = _writer(args, False, store_out)
    pixels = _read_input(args, store_in)
    # A multi-page picture or a store of more than two axes is a stack: each plane its own image.
    stack = pixels.ndim > 2
    if stack and not store_out:
        _check_holds_stack(args, pixels.shape[:-2])
    run = getattr(operations, operation)
    write(run(pixels, footprint, iterations=args.iterations, border=border, planes=stack))
    return 0


def _store_to_store(operation, footprint, iterations, border, source, level, outputs, compute, progress):
    """The operation's tasks over the store `source` into a new one of `outputs`, in one exchange."""
    # The store face needs dask, which only a store run imports.
    from .. import stores

    margin = stores.footprint_margin(footprint, operation, iterations)
    tasks = getattr(stores, f"store_{operation}")(
        source, outputs.new(), footprint, iterations=iterations, border=border, level=level
    )
    progress.exchange(exchanges_left=1)
    compute(tasks, stores.chunks_per_task(source, margin))


def _read_footprint(path):
    try:
        return read_footprint(path)
    except OSError as error:
        raise CommandError(f"cannot read footprint {path!r}: {error.strerror or error}") from None
    except UnicodeDecodeError:
        raise CommandError(f"{path!r} is not a text file of 0/1 rows") from None
