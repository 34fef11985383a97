"""``nbrmapc apply`` from one Zarr store to another, chunk by chunk, on dask."""

import contextlib
import os

import numpy as np
import shutil
import sys
import tempfile


def is_store(path):
    return path.rstrip("/\\").lower().endswith(".zarr")


@contextlib.contextmanager
def _scheduler(address, quiet):
    """A client of the cluster at `address`, or dask's local threaded scheduler; yields how to compute.

    Progress, per chunk task, goes to stderr when it is a terminal and `quiet` is false.
    """
    import dask

    quiet = quiet or not sys.stderr.isatty()

    if address:
        from distributed import Client, progress

        with Client(address) as client:

            def compute(*work):
                futures = client.compute(list(work))
                if not quiet:
                    # The text bar writes to stdout, which is the summary's.
                    with contextlib.redirect_stdout(sys.stderr):
                        progress(futures)
                        print()
                return client.gather(futures)

            yield compute
        return
    from dask.diagnostics import ProgressBar

    def compute(*work):
        if quiet:
            return dask.compute(*work, scheduler="threads", num_workers=_threads())
        with ProgressBar(out=sys.stderr):
            return dask.compute(*work, scheduler="threads", num_workers=_threads())

    yield compute


def _open_input(path, error):
    import dask.array as da
    import numpy as np
    import zarr

    try:
        stored = zarr.open(path, mode="r")
    except (OSError, ValueError, KeyError) as failure:
        raise error(f"cannot read store {path!r}: {failure}") from None
    if not isinstance(stored, zarr.Array):
        raise error(f"{path!r} is a Zarr group; give the path of one array in it")
    if stored.ndim != 2 or stored.dtype != np.bool_:
        raise error(f"{path!r} holds a {stored.ndim}-d {stored.dtype} array; a 2-d bool array is needed")
    return stored, da.from_zarr(stored)


def _replace_store(temporary, path):
    """Renames the complete store `temporary` to `path`, putting aside a store already there first."""
    if not os.path.lexists(path):
        os.replace(temporary, path)
        return
    aside = tempfile.mkdtemp(prefix=f".{os.path.basename(path)}.", suffix=".old", dir=os.path.dirname(path))
    os.rmdir(aside)
    os.replace(path, aside)
    try:
        os.replace(temporary, path)
    except BaseException:
        os.replace(aside, path)
        raise
    if os.path.isdir(aside) and not os.path.islink(aside):
        shutil.rmtree(aside, ignore_errors=True)
    else:
        os.unlink(aside)


def _merged_chunks(source, lut, iterations, new_store, compute, error, cycle_message):
    """The passes on the store as a dask array, whose thin chunks are merged while they run."""
    import dask.array as da

    from . import dask as chunked
    from ._apply import CycleError

    image = da.from_zarr(source)
    if iterations is not None:
        compute(chunked.apply(image, lut, iterations).to_zarr(new_store(), compute=False))
        return None

    def keep(following, found):
        target = new_store()
        _, digests = compute(following.rechunk(image.chunks).to_zarr(target, compute=False), found)
        return da.from_zarr(target), digests

    try:
        _, rounds = chunked.apply(image, lut, None, keep=keep)
    except CycleError as cycle:
        raise error(cycle_message(cycle)) from None
    return rounds


def _threads():
    """Chunks worked on at once by the local scheduler: dask's num_workers if set, else up to 8.

    Every lookup runs on all cores already, and each chunk at work holds about
    five times its size, so a few chunks at a time keep the cores busy.
    """
    import dask

    return dask.config.get("num_workers", None) or min(8, os.cpu_count() or 1)


def run(args, lut, numeric, error, cycle_message):
    """Apply `lut` to the store args.input and write args.output; returns the passes count to report."""
    import zarr

    from . import dask as chunked
    from ._apply import CycleError, _logical_tables

    if not (is_store(args.input) and is_store(args.output)):
        raise error("a Zarr store is read into and written from another: name both INPUT and OUTPUT *.zarr")
    for option, given in (("--invert", args.invert), ("--max-pixels", args.max_pixels is not None)):
        if given:
            raise error(f"{option} is for pictures; a Zarr store holds its bool pixels as they are")
    source_path = os.path.abspath(args.input)
    target = os.path.abspath(args.output)
    if source_path == target:
        raise error("OUTPUT is INPUT; write the result to another store")
    source, _ = _open_input(source_path, error)
    iterations = None if args.until_stable else args.iterations
    address = args.scheduler or os.environ.get("DASK_SCHEDULER_ADDRESS") or None
    temporary = tempfile.mkdtemp(prefix=f".{os.path.basename(target)}.", suffix=".part", dir=os.path.dirname(target))
    made, numbers = [], iter(range(1 << 62))

    def new_store(dtype=bool):
        # Each exchange writes a store of its own; the one before the last can go.
        if len(made) > 1:
            shutil.rmtree(made.pop(0), ignore_errors=True)
        path = os.path.join(temporary, f"{next(numbers)}.zarr")
        made.append(path)
        return zarr.open(
            path, mode="w", shape=source.shape, chunks=source.chunks, dtype=dtype, compressor=source.compressor
        )

    try:
        with _scheduler(address, args.quiet) as compute:
            rounds = None
            if numeric:
                result = new_store(np.asarray(lut).dtype)
                compute(*chunked.store_passes(source, result, lut, lookup=True))
            elif min(source.chunks) < len(_logical_tables(lut)):
                # A round needs a wider margin than a chunk has: chunks merged, as dask arrays.
                rounds = _merged_chunks(source, lut, iterations, new_store, compute, error, cycle_message)
            elif iterations is None:
                try:
                    result, rounds = chunked.store_until_stable(source, new_store, lut, compute=compute)
                except CycleError as cycle:
                    raise error(cycle_message(cycle)) from None
            else:
                tables = _logical_tables(lut)
                # Whole rounds per exchange, as many as the chunks are wide.
                thinnest = min(source.chunks) if source.ndim else 1
                each = max(1, min(iterations, thinnest // len(tables))) if iterations else 0
                result, done = source, 0
                while True:
                    step = min(each, iterations - done)
                    target_store = new_store()
                    compute(*chunked.store_passes(result, target_store, tables, step))
                    result, done = target_store, done + step
                    if done >= iterations:
                        break
        output = made[-1]
        os.chmod(output, 0o777 & ~_umask())
        _replace_store(output, target)
    finally:
        shutil.rmtree(temporary, ignore_errors=True)
    return rounds


def _umask():
    umask = os.umask(0)
    os.umask(umask)
    return umask
