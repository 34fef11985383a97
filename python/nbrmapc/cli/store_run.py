"""``nbrmapc apply`` with Zarr stores: from one to another chunk by chunk on dask, or one read or
written whole beside a picture or .npy file."""

import math
import os
import shutil
import tempfile

import numpy as np

from ..chunked.plan import lending_sides, work_block
from ..chunked.reader import ChunkError, grid, read_chunk, selection
from ..core.apply import CycleError
from ..core.arguments import logical_tables
from .arrays import check_pixel_limit, pixel_level
from .errors import CommandError, cycle_message
from .input_snapshot import InputSnapshot
from .scheduler import Progress, scheduler
from .signals import signals_deferred, signals_held
from .renames import exchange, rename_new
from .store_paths import SET_ASIDE, check_paths, check_replaceable, is_store, remove_stale_temporaries

__all__ = ["check_scheduler", "read_whole", "run", "run_chunked", "write_whole"]


_temporary_store = None


def _temporary_store_class():
    global _temporary_store
    if _temporary_store is not None:
        return _temporary_store
    import zarr

    class TemporaryStore(zarr.DirectoryStore):
        """A folder store that never makes its own folder again once it is gone.

        A task still writing when a failed run removes its temporary stores
        then fails, rather than leaving a folder behind.
        """

        def __setitem__(self, key, value):
            if not os.path.isdir(self.path):
                raise FileNotFoundError(2, "the temporary store was removed", self.path)
            super().__setitem__(key, value)

    # Named as this module's attribute (see __getattr__), every task that holds a store is pickled
    # with the class's name rather than the whole class, for a cluster's workers to import.
    TemporaryStore.__qualname__ = "TemporaryStore"
    _temporary_store = TemporaryStore
    return TemporaryStore


def __getattr__(name):
    if name == "TemporaryStore":  # made on first use, so that importing this module needs no zarr
        return _temporary_store_class()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _open_input(path, shown):
    import zarr

    if not os.path.exists(path):
        raise CommandError(f"cannot read store {shown!r}: no such file or folder")
    try:
        stored = zarr.open(path, mode="r")
    except Exception as failure:  # zarr's metadata errors share no base class but Exception
        raise CommandError(
            f"cannot read store {shown!r}: not a Zarr array or group ({_metadata_problem(failure)})"
        ) from None
    if not isinstance(stored, zarr.Array):
        raise CommandError(
            f"{shown!r} is a Zarr group; give the path of one array in it, such as {shown}/NAME"
        )
    if stored.ndim < 2 or not (stored.dtype == np.bool_ or stored.dtype.kind in "iuf"):
        raise CommandError(
            f"{shown!r} holds a {stored.ndim}-d {stored.dtype} array; a bool or numeric array of 2 axes or more "
            "(a stack of images in its last two) is needed"
        )
    if any(size < 0 for size in stored.shape) or any(chunk < 1 for chunk in stored.chunks):
        raise CommandError(
            f"cannot read store {shown!r}: its shape {stored.shape} and chunks {stored.chunks} "
            "must be whole numbers, the chunks at least 1"
        )
    return stored


def _metadata_problem(failure):
    name = type(failure).__name__
    if name == "MetadataError":
        return "its .zarray or .zgroup cannot be decoded: a bad dtype, shape or order"
    return str(failure) or name


def run(args, lut, numeric):
    """Apply `lut` to the store args.input and write args.output.

    Returns the rounds that changed the image (None: not known) and whether it became stable.
    """
    iterations = None if args.until_stable else args.iterations

    def passes(source, level, outputs, compute, progress):
        tables = None if numeric else logical_tables(lut)
        return _run_on_chunks(source, lut, tables, iterations, level, outputs, compute, progress)

    return run_chunked(args, passes)


def check_scheduler(args, store_in, store_out):
    """--scheduler is for a run with a store on at least one side."""
    if args.scheduler and not (store_in or store_out):
        raise CommandError("--scheduler runs Zarr stores on a cluster; name INPUT and OUTPUT *.zarr")


def run_chunked(args, work, further=()):
    """Runs ``work(source, level, outputs, compute, progress, *others)`` from the store args.input
    to the store args.output, and returns what it returns: `source` the input array, `level` the
    value from which its pixels are set (None: non-zero), ``outputs.new(dtype=bool)`` a new store
    of the source's shape, chunks and compressor, the last one made replacing OUTPUT once `work`
    is done, ``compute(tasks, chunks)`` the scheduler's, `progress` the run's `Progress`, and
    `others` the arrays of the stores named in `further`, further inputs held to INPUT's rules.

    OUTPUT is replaced only once the whole run has succeeded, and the temporary stores go whatever
    happens.
    """
    if not (is_store(args.input) and is_store(args.output)):
        raise CommandError(
            "a Zarr store is read into and written from another: name both INPUT and OUTPUT *.zarr"
        )
    for option, given in (("--invert", args.invert), ("--max-pixels", args.max_pixels is not None)):
        if given:
            raise CommandError(f"{option} is for pictures; a Zarr store holds its pixels as they are")
    shown = [args.input, *further]
    paths = [check_paths(path, args.output) for path in shown]
    target = paths[0][1]
    # First of all, so that an OUTPUT a killed run left set aside is back even if this run fails.
    remove_stale_temporaries(target)
    snapshots = [InputSnapshot(path) for path, _ in paths]
    source, *others = (_open_input(path, name) for (path, _), name in zip(paths, shown))
    level = pixel_level(args, source.dtype)
    if args.threshold is not None and any(other.dtype != source.dtype for other in others):
        # One level is read from every input, so it must mean the same in each.
        raise CommandError("--threshold is one level for every input, and the input stores hold different dtypes")
    address = args.scheduler or os.environ.get("DASK_SCHEDULER_ADDRESS") or None
    temporary = _temporary_folder(target, args.output)
    outputs = _Stores(temporary, source)
    try:
        # dask's threads, queues and pool, and the progress bar's lock, run here: a signal is
        # acted on between tasks, never inside them.
        with signals_deferred() as stop:
            progress = Progress(args.quiet, math.prod(grid(source)))
            try:
                with scheduler(address, progress, stop) as compute:
                    found = work(source, level, outputs, compute, progress, *others)
                progress.close(complete=True)
            finally:
                progress.close()
        for snapshot, name in zip(snapshots, shown):
            snapshot.check_unchanged(name)
        with signals_held():
            _replace_store(outputs.last, target, temporary, args.output)
    except OSError as failure:
        raise CommandError(_cannot_write(args.output, failure)) from None
    except ChunkError as failure:
        # A chunk gone missing is told as what happened to its input.
        for snapshot, name in zip(snapshots, shown):
            snapshot.check_unchanged(name)
        names = " or ".join(repr(name) for name in shown)
        raise CommandError(f"cannot read store {names}: {failure}") from None
    finally:
        with signals_held():
            _remove(temporary)
    return found


def _cannot_write(shown, failure):
    return f"cannot write {shown!r}: {(failure.strerror or str(failure)).lower()}"


def _temporary_folder(target, shown):
    """A new folder beside `target` that a later run can tell is this process's; fails naming `shown`."""
    try:
        return tempfile.mkdtemp(
            prefix=f".{os.path.basename(target)}.{os.getpid()}.", suffix=".part", dir=os.path.dirname(target)
        )
    except OSError as failure:
        raise CommandError(_cannot_write(shown, failure)) from None


def _run_on_chunks(source, lut, tables, iterations, level, outputs, compute, progress):
    """Runs the passes into new stores of `outputs`; returns the rounds that changed the image
    (None: not known) and whether it became stable."""
    # The faces over the chunks need dask, which only a store run imports.
    from ..stores import chunks_per_task, store_passes, store_rounds

    written = chunks_per_task(source)  # every store of the run has the source's chunks
    if tables is None:  # one pass of a numeric table
        progress.exchange(1, 1, 1)
        tasks = store_passes(source, outputs.new(np.asarray(lut).dtype), lut, lookup=True, level=level)
        compute(tasks, written)
        return None, False
    until_stable = iterations is None
    block = work_block(source.shape, source.chunks, until_stable=until_stable)
    if any(side < len(tables) for side in lending_sides(source.shape, block)):
        # A round needs a wider margin than a block of chunks has: chunks merged, as dask arrays.
        if source.ndim != 2:
            raise CommandError(
                f"chunks of {source.chunks} are thinner than a round of {len(tables)} tables; use wider chunks"
            )

        def compute_whole(image, *others):
            # One exchange of dask's, whose rounds are its own: the image's tasks write every chunk.
            progress.exchange(exchanges_left=1)
            return compute((image, *others), [progress.chunks] + [0] * len(others))

        return _merged_chunks(source, tables, iterations, outputs.new, compute_whole)

    exchanged = chunks_per_task(source, until_stable=until_stable)

    def exchange(tasks, first, rounds):
        # Every exchange but the last of a fixed count runs as many rounds as this one.
        left = None if iterations is None else -(-(iterations - first + 1) // rounds)
        progress.exchange(first, rounds, left)
        return compute(tasks, exchanged)

    try:
        with compute.placed(grid(source, block)[-2]):
            result, rounds, stable = store_rounds(
                source,
                outputs.new,
                tables,
                iterations,
                compute=exchange,
                level=level,
            )
    except CycleError as cycle:
        raise CommandError(cycle_message(cycle)) from None
    if result is source:  # no rounds: the image as bool
        progress.exchange(exchanges_left=1)
        compute(store_passes(source, outputs.new(), tables, 0, level=level), written)
    return rounds, stable


class _Stores:
    """The stores of one run, in its temporary folder: each exchange writes one, and the one
    before the last can go once the next is being written."""

    def __init__(self, folder, source):
        self.folder, self.source, self.made, self.count = folder, source, [], 0

    def new(self, dtype=bool):
        import zarr

        if len(self.made) > 1:
            _remove(self.made.pop(0))
        path = os.path.join(self.folder, f"{self.count}.zarr")
        self.count += 1
        os.mkdir(path)
        self.made.append(path)
        source = self.source
        return zarr.open_array(
            _temporary_store_class()(path),
            mode="w-",
            shape=source.shape,
            chunks=source.chunks,
            dtype=dtype,
            compressor=source.compressor,
            order=source.order,
            dimension_separator=getattr(source, "_dimension_separator", None),
        )

    @property
    def last(self):
        return self.made[-1]


def _merged_chunks(source, tables, iterations, new_store, compute):
    """The passes on the store as a dask array, whose thin chunks are merged while they run."""
    import dask.array as da

    # Only this path needs dask.array, and with it the dask-array face.
    from ..dask import apply

    image = da.from_zarr(source)
    if iterations is not None:
        compute(apply(image, tables, iterations).to_zarr(new_store(), compute=False))
        return None, False

    def keep(following, found):
        target = new_store()
        _, digests = compute(following.rechunk(image.chunks).to_zarr(target, compute=False), found)
        return da.from_zarr(target), digests

    try:
        _, rounds = apply(image, tables, None, keep=keep)
    except CycleError as cycle:
        raise CommandError(cycle_message(cycle)) from None
    return rounds, True


def _replace_store(complete, target, temporary, shown):
    """Puts the store `complete` at `target` in one step; a Zarr array already there ends up in
    `temporary`, which goes as a whole afterwards.

    What is at `target` is checked again here, since anything may have come
    there while the run computed: a folder or a group is never replaced.
    Where the system cannot exchange two paths, the old array is renamed
    aside first, so a SIGKILL between the two renames leaves OUTPUT missing
    until the next run to it puts the old one back (`remove_stale_temporaries`).
    """
    os.chmod(complete, 0o777 & ~_umask())
    try:
        rename_new(complete, target)
        return
    except FileExistsError:
        pass
    check_replaceable(target, shown)
    if exchange(complete, target):
        # `complete` now names what was at `target`: an array, unless it changed since the check.
        try:
            check_replaceable(complete, shown)
        except CommandError:
            exchange(complete, target)
            raise
        return
    aside = os.path.join(temporary, SET_ASIDE)
    os.rename(target, aside)
    try:
        check_replaceable(aside, shown)
        os.rename(complete, target)
    except BaseException:
        os.rename(aside, target)
        raise


def _remove(path):
    """Removes a folder of ours; a task of a cluster still writing into it can make it again once."""
    for _ in range(3):
        shutil.rmtree(path, ignore_errors=True)
        if not os.path.lexists(path):
            return


def _umask():
    umask = os.umask(0)
    os.umask(umask)
    return umask


def read_whole(args):
    """The store args.input as one bool array in memory, for a picture or .npy OUTPUT: an image,
    or a stack of them in its last two axes.

    The picture's size check applies: more than --max-pixels (default
    Pillow's limit) pixels is refused before any chunk is read.
    """
    if args.scheduler:
        raise CommandError("--scheduler runs store to store; name OUTPUT *.zarr too")
    snapshot = InputSnapshot(os.path.abspath(args.input))
    source = _open_input(os.path.abspath(args.input), args.input)
    check_pixel_limit(args, source.shape)
    level = pixel_level(args, source.dtype)
    image = np.zeros(source.shape, dtype=bool)
    try:
        for index in np.ndindex(*grid(source)):
            block = read_chunk(source, index, tuple(source.chunks), 0, False, level)
            image[selection(source, index)] = block
    except ChunkError as failure:
        snapshot.check_unchanged(args.input)  # a chunk gone missing is told as what happened to INPUT
        raise CommandError(f"cannot read store {args.input!r}: {failure}") from None
    snapshot.check_unchanged(args.input)
    return image


def write_whole(args, result):
    """Writes the in-memory `result` to the store args.output, through a temporary store renamed into place."""
    import zarr

    if args.scheduler:
        raise CommandError("--scheduler runs store to store; name INPUT *.zarr too")
    target = os.path.abspath(args.output)
    check_paths(os.devnull, target)
    remove_stale_temporaries(target)
    temporary = _temporary_folder(target, args.output)
    try:
        complete = os.path.join(temporary, "0.zarr")
        zarr.open_array(complete, mode="w", shape=result.shape, dtype=result.dtype)[...] = result
        with signals_held():
            _replace_store(complete, target, temporary, args.output)
    except OSError as failure:
        raise CommandError(_cannot_write(args.output, failure)) from None
    finally:
        with signals_held():
            _remove(temporary)
