"""How a store run's tasks are computed: on dask's local threads or a cluster, with one
progress bar, and stopping cleanly on a failure or a signal."""

import contextlib
import os
import sys

from .cluster import on_cluster
from .errors import CommandError

__all__ = ["Progress", "scheduler"]


def _usable_cores():
    """The cores this process may run on (fewer than the machine's under taskset or a container's
    CPU set), or the machine's where the system cannot tell."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _worker_count():
    """Chunks worked on at once by the local scheduler: dask's num_workers if set, else one per
    core this process may use, up to 8.

    Every lookup runs on all cores already, and each chunk at work holds about
    five times its size, so a few chunks at a time keep the cores busy; more
    tasks than cores only contend for them and for the interpreter's lock
    (thin until stable on 8192-by-8192 blobs pinned to 4 cores: 1.64 s with 4
    tasks at once, 1.79 to 1.90 s with 8).
    """
    import dask

    setting = os.environ.get("DASK_NUM_WORKERS")
    given = setting if setting is not None else dask.config.get("num_workers", None)
    if given is None:
        return min(8, _usable_cores())
    try:
        count = int(str(given).strip())
    except ValueError:
        count = 0
    if count < 1:
        name = "DASK_NUM_WORKERS" if setting is not None else "dask's num_workers setting"
        raise CommandError(
            f"{name} is {str(given)!r}; set it to a positive whole number of chunks to work on at once"
        )
    return count


def _check_reachable(address):
    """Fails at once, naming `address`, when nothing accepts a connection there (TCP addresses only)."""
    import socket
    from urllib.parse import urlsplit

    scheme = address.split("://", 1)[0] if "://" in address else "tcp"
    if scheme not in ("tcp", "tls"):
        return
    parts = urlsplit(address if "://" in address else f"tcp://{address}")
    try:
        host, port = parts.hostname, parts.port or 8786
    except ValueError:
        raise CommandError(
            f"--scheduler {address!r} is not an address such as tcp://127.0.0.1:8786"
        ) from None
    try:
        socket.create_connection((host, port), timeout=5).close()
    except OSError as failure:
        reason = failure.strerror or str(failure) or "no answer"
        raise CommandError(
            f"cannot reach the dask scheduler at {address} ({reason.lower()}): start one there "
            "(dask-scheduler --host 127.0.0.1 --dashboard-address 127.0.0.1:0) or leave out --scheduler "
            "and DASK_SCHEDULER_ADDRESS to run on this machine's threads"
        ) from None


class Progress:
    """One bar on stderr, when it is a terminal, for the whole run: one count, of the chunks written
    over every exchange against those of the exchanges known so far, with the rounds they are at.

    A complete run leaves its last line standing, at 100 %, as the run's closing line; a failed
    one clears it before its error line.
    """

    def __init__(self, quiet, chunks):
        self.bar, self.chunks = None, chunks
        if quiet or not sys.stderr.isatty():
            return
        from tqdm import tqdm

        self.bar = tqdm(total=chunks, unit="chunk", file=sys.stderr, leave=False, desc="nbrmapc")

    def exchange(self, first=None, rounds=None, exchanges_left=None):
        """An exchange starts: rounds `first` on, `rounds` of them (None: not known), with
        `exchanges_left` counting it for a fixed count (None: until stable, only this one is known)."""
        if self.bar is None:
            return
        if rounds is not None:
            last = first + rounds - 1
            self.bar.set_description_str(f"round {last}" if rounds == 1 else f"rounds {first}-{last}", False)
        self.bar.total = self.bar.n + self.chunks * (exchanges_left or 1)
        self.bar.refresh()

    def advance(self, chunks):
        """`chunks` more chunks are written."""
        if self.bar is not None and chunks:
            self.bar.update(chunks)

    def close(self, complete=False):
        if self.bar is None:
            return
        if complete:
            # Every exchange the run needed is done, an early stop included.
            self.bar.total, self.bar.leave = self.bar.n, True
            self.bar.set_description_str("nbrmapc", False)
        self.bar.close()
        self.bar = None


def _local_compute(workers, progress, stop):
    """How to run tasks on dask's threads, stopping cleanly: on a failure or a signal (`stop`, a
    `Deferred`) no new task starts, the running ones finish, and only then does the caller go on
    to clean up."""
    import dask
    from concurrent.futures import ThreadPoolExecutor
    from dask.callbacks import Callback

    def compute(tasks, chunks):
        written = {getattr(task, "key", None): count for task, count in zip(tasks, chunks)}

        class Counted(Callback):
            def _pretask(self, key, dsk, state):
                stop.check()  # in the scheduler's own thread, before the task is handed out

            def _posttask(self, key, result, dsk, state, worker_id):
                progress.advance(written.get(key, 0))

        pool = ThreadPoolExecutor(workers)
        try:
            with Counted():
                return dask.compute(*tasks, scheduler="threads", pool=pool, num_workers=workers)
        finally:
            # Signals are only noted while this runs (the caller's signals_deferred), so the wait
            # for the running tasks is never cut short.
            pool.shutdown(wait=True, cancel_futures=True)

    compute.placed = lambda rows: contextlib.nullcontext()  # one process: every band is at hand
    return compute


@contextlib.contextmanager
def scheduler(address, progress, stop):
    """Yields how to compute a list of tasks, ``compute(tasks, chunks)``: on the cluster at
    `address`, or dask's local threads; ``compute.placed(rows)`` is a context in which tasks built
    for blocks of chunks in `rows` rows keep neighbours together where that saves moving bands.
    Each task done advances `progress` by its entry of `chunks`, the chunks it writes; either stops
    at the next task once `stop` (a `Deferred`) has noted a signal."""
    if not address:
        yield _local_compute(_worker_count(), progress, stop)
        return
    _check_reachable(address)
    with on_cluster(address, progress, stop) as compute:
        yield compute
