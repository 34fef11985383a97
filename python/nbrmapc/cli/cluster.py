"""A store run's tasks on a dask.distributed cluster: waits that end on a signal, a lost scheduler or
a cluster left without workers, each reported in one line.

distributed waits for ever for a worker to run the tasks of a cluster that has none left, and
logs its own troubles (tracebacks of its connections, "distributed.client - ERROR") where the
command line speaks in one line. So the run polls rather than blocks, and quiets distributed's
logging while it runs.
"""

import contextlib
import logging
import time

from .errors import CommandError

__all__ = ["NO_WORKERS_TIMEOUT", "on_cluster"]

#: dask's configuration key (``DASK_NBRMAPC__NO_WORKERS_TIMEOUT``) for how long a run waits on a
#: cluster without workers before it fails; a nanny restarts a lost worker well within the default.
NO_WORKERS_TIMEOUT = "nbrmapc.no-workers-timeout"
_DEFAULT_NO_WORKERS_TIMEOUT = "60s"

# How often the wait looks for finished tasks, a signal and a lost scheduler, and how often it asks
# the scheduler for its workers.
_POLL = 0.1
_WORKER_LOOK = 1.0


def _worker_command(address):
    """The docs' command that starts workers for the scheduler at `address`."""
    return f"dask-worker {address} --host 127.0.0.1 --dashboard-address 127.0.0.1:0 --nworkers 2"


def _lost(address):
    return CommandError(f"lost the dask scheduler at {address}")


def _no_workers_timeout():
    import dask
    from dask.utils import parse_timedelta

    setting = dask.config.get(NO_WORKERS_TIMEOUT, _DEFAULT_NO_WORKERS_TIMEOUT)
    try:
        seconds = parse_timedelta(setting, default="seconds")
    except (TypeError, ValueError):
        seconds = None
    if seconds is None or seconds < 0:
        raise CommandError(
            f"dask's {NO_WORKERS_TIMEOUT} setting is {setting!r}; set it to a time such as 60s"
        )
    return seconds


def _quiet_logging():
    """No log records from here on: the cluster's failures are the run's error line, and
    distributed's event loop, which outlives the client, logs what is left of them (a future's
    unread timeout, say) while the process ends, after the run."""
    logging.disable(logging.CRITICAL)


class _Workers:
    """Fails the run once the scheduler has been without workers for `timeout` seconds."""

    def __init__(self, client, address, timeout):
        self.client, self.address, self.timeout = client, address, timeout
        self.none_since, self.next_look = None, 0.0

    def check(self):
        now = time.monotonic()
        if now < self.next_look:
            return
        self.next_look = now + _WORKER_LOOK
        if self.client.scheduler_info().get("workers"):
            self.none_since = None
        elif self.none_since is None:
            self.none_since = now
        elif now - self.none_since >= self.timeout:
            raise CommandError(
                f"the dask scheduler at {self.address} has had no workers for {self.timeout:g} s, so "
                f"the run cannot go on; start them, from the environment that has nbrmapc: "
                f"{_worker_command(self.address)}"
            )


def _wait_for_one(futures, results):
    """Waits until one of the futures not yet in `results` is done, or `_POLL` seconds: a fixed sleep
    would cost every exchange of margins its length again."""
    from distributed import wait

    waiting = [future for future in futures if future.key not in results and not future.done()]
    if not waiting:  # done, its result on its way to `as_completed`
        time.sleep(_POLL / 100)
        return
    try:
        wait(waiting, timeout=_POLL, return_when="FIRST_COMPLETED")
    except TimeoutError:
        pass


def _placed(client, rows):
    """A context in which each task built for a block of chunks prefers one worker, the blocks in
    bands of `rows` rows of blocks shared out in order: the bands a block's neighbours lend it then
    come mostly from its own worker's memory, where the wait to move each from another worker
    cost a store run about as much as its passes. Any worker may still take a task."""
    import dask

    addresses = sorted(client.scheduler_info().get("workers", {}))
    if len(addresses) < 2 or rows < 2:
        return contextlib.nullcontext()

    def workers(key):
        row = key[-2] if isinstance(key, tuple) and len(key) > 2 and isinstance(key[-2], int) else 0
        return [addresses[min(len(addresses) - 1, max(0, row) * len(addresses) // rows)]]

    return dask.annotate(workers=workers, allow_other_workers=True)


def _raise_failure(future, address):
    """Raises the error of a task that failed or was cancelled; one of a worker that cannot import
    nbrmapc says so."""
    error = future.exception() if future.status == "error" else None
    if isinstance(error, ImportError) and (getattr(error, "name", None) or "").split(".")[0] == "nbrmapc":
        raise CommandError(
            f"the dask workers at {address} cannot import nbrmapc; start them from the environment "
            f"that has nbrmapc: {_worker_command(address)}"
        )
    future.result()  # raises the task's own error


@contextlib.contextmanager
def on_cluster(address, progress, stop):
    """Yields how to compute a list of tasks on the cluster whose scheduler is at `address`.

    The wait for the tasks ends at once on a signal that `stop` (a `Deferred`) has noted, on a
    task's failure and on a lost scheduler, and after `NO_WORKERS_TIMEOUT` without workers.
    """
    from distributed import Client, as_completed

    timeout = _no_workers_timeout()
    _quiet_logging()
    try:
        client = Client(address, timeout="10s")
    except OSError as failure:
        raise CommandError(f"cannot reach the dask scheduler at {address}: {failure}") from None

    def running():
        if client.status != "running":
            raise _lost(address)

    def compute(tasks, chunks):
        running()
        futures = client.compute(list(tasks))
        written = {future.key: count for future, count in zip(futures, chunks)}
        try:
            # Each result is fetched as its task finishes: a gather at the end would wait for
            # ever for results that a lost worker held, to be made again by no worker.
            ready = as_completed(futures, with_results=True, raise_errors=False)
            workers, results = _Workers(client, address, timeout), {}
            while not ready.is_empty():
                stop.check()
                running()
                finished = ready.next_batch(block=False)
                for future, result in finished:
                    if future.status in ("error", "cancelled"):
                        _raise_failure(future, address)
                    results[future.key] = result
                    progress.advance(written.get(future.key, 0))
                if not finished:
                    workers.check()
                    _wait_for_one(futures, results)
            return [results[future.key] for future in futures]
        except Exception:
            running()  # a lost scheduler fails every call in its own way; say what happened
            raise
        finally:
            if client.status == "running":
                client.cancel(futures)

    compute.placed = lambda rows: _placed(client, rows)
    try:
        yield compute
    finally:
        if client.status == "running":
            client.close()
        else:  # nothing to tell a scheduler that is gone, nor to wait for
            with contextlib.suppress(Exception):
                client.close(timeout=1)
