"""How a store run's tasks are computed: on dask's local threads or a cluster, with one
progress bar, and stopping cleanly on a failure or a signal."""

import contextlib
import os
import sys

from .cluster import on_cluster
from .errors import CommandError

__all__ = ["Progress", "scheduler"]


def _worker_count():
    """Chunks worked on at once by the local scheduler: dask's num_workers if set, else up to 8.

    Every lookup runs on all cores already, and each chunk at work holds about
    five times its size, so a few chunks at a time keep the cores busy.
    """
    import dask

    setting = os.environ.get("DASK_NUM_WORKERS")
    given = setting if setting is not None else dask.config.get("num_workers", None)
    if given is None:
        return min(8, os.cpu_count() or 1)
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
    """One bar for the whole run: chunks done over every exchange, and the round they are at."""

    def __init__(self, quiet, chunks):
        self.bar = None
        self.chunks = chunks
        # Until an exchange names its rounds (a run of merged chunks never does), chunks count alone.
        self.done, self.round_text = 0, "passes"
        if quiet or not sys.stderr.isatty():
            return
        from tqdm import tqdm

        # The total is known once an exchange starts: its chunks and those of the exchanges left.
        self.bar = tqdm(total=None, unit="chunk", file=sys.stderr, leave=False, desc="nbrmapc")

    def exchange(self, first, rounds, exchanges_left):
        if self.bar is None:
            return
        self.done = 0
        last = first + rounds - 1
        self.round_text = f"round {last}" if rounds == 1 else f"rounds {first}-{last}"
        if exchanges_left is not None:
            self.bar.total = self.bar.n + self.chunks * exchanges_left
        self.bar.set_description_str(f"{self.round_text}, 0 of {self.chunks} chunks")

    def chunk_done(self):
        if self.bar is None:
            return
        self.done += 1
        self.bar.set_description_str(f"{self.round_text}, {self.done} of {self.chunks} chunks", refresh=False)
        self.bar.update(1)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def _local_compute(workers, progress, stop):
    """How to run tasks on dask's threads, stopping cleanly: on a failure or a signal (`stop`, a
    `Deferred`) no new task starts, the running ones finish, and only then does the caller go on
    to clean up."""
    import dask
    from concurrent.futures import ThreadPoolExecutor
    from dask.callbacks import Callback

    def compute(tasks):
        keys = {getattr(task, "key", None) for task in tasks}

        class Counted(Callback):
            def _pretask(self, key, dsk, state):
                stop.check()  # in the scheduler's own thread, before the task is handed out

            def _posttask(self, key, result, dsk, state, worker_id):
                if key in keys:
                    progress.chunk_done()

        pool = ThreadPoolExecutor(workers)
        try:
            with Counted():
                return dask.compute(*tasks, scheduler="threads", pool=pool, num_workers=workers)
        finally:
            # Signals are only noted while this runs (the caller's signals_deferred), so the wait
            # for the running tasks is never cut short.
            pool.shutdown(wait=True, cancel_futures=True)

    return compute


@contextlib.contextmanager
def scheduler(address, progress, stop):
    """Yields how to compute a list of tasks: on the cluster at `address`, or dask's local threads;
    either stops at the next task once `stop` (a `Deferred`) has noted a signal."""
    if not address:
        yield _local_compute(_worker_count(), progress, stop)
        return
    _check_reachable(address)
    with on_cluster(address, progress, stop) as compute:
        yield compute
