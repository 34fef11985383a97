"""``nbrmapc apply`` from one Zarr store to another, chunk by chunk, on dask."""

import contextlib
import os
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
            return dask.compute(*work, scheduler="threads")
        with ProgressBar(out=sys.stderr):
            return dask.compute(*work, scheduler="threads")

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


def run(args, lut, numeric, error, cycle_message):
    """Apply `lut` to the store args.input and write args.output; returns the passes count to report."""
    import dask.array as da

    from . import dask as chunked
    from ._apply import CycleError

    if not (is_store(args.input) and is_store(args.output)):
        raise error("a Zarr store is read into and written from another: name both INPUT and OUTPUT *.zarr")
    source = os.path.abspath(args.input)
    target = os.path.abspath(args.output)
    if source == target:
        raise error("OUTPUT is INPUT; write the result to another store")
    stored, image = _open_input(source, error)
    iterations = None if args.until_stable else args.iterations
    address = args.scheduler or os.environ.get("DASK_SCHEDULER_ADDRESS") or None
    folder = os.path.dirname(target)
    temporary = tempfile.mkdtemp(prefix=f".{os.path.basename(target)}.", suffix=".part", dir=folder)
    try:
        with _scheduler(address, args.quiet) as compute:
            rounds = None
            if numeric:
                result = chunked.lookup(image, lut)
            elif iterations is None:
                staged = iter(range(1, 1 << 62))

                def keep(following, found):
                    # Each exchange's image goes to a store of its own, so memory holds chunks only.
                    store = os.path.join(temporary, f"round-{next(staged)}.zarr")
                    write = following.rechunk(image.chunks).to_zarr(store, compute=False)
                    _, digests = compute(write, found)
                    return da.from_zarr(store), digests

                try:
                    result, rounds = chunked.apply(image, lut, None, keep=keep)
                except CycleError as cycle:
                    raise error(cycle_message(cycle)) from None
            else:
                result = chunked.apply(image, lut, iterations)
            output = os.path.join(temporary, "result.zarr")
            compute(result.to_zarr(output, compressor=stored.compressor, compute=False))
        os.chmod(output, 0o777 & ~_umask())
        _replace_store(output, target)
    finally:
        shutil.rmtree(temporary, ignore_errors=True)
    return rounds


def _umask():
    umask = os.umask(0)
    os.umask(umask)
    return umask
