"""The engine's threads inside a dask.distributed worker: as many as the worker runs tasks at once.

Each worker process has a oneTBB of its own, which would take every core the process may use for
each call: two workers of two threads on four cores would run their passes on eight threads, and
every worker on a machine would think it has the machine to itself.
"""

import sys
import threading

from .. import _host

_lock = threading.Lock()
_limit = None


def _running_workers():
    """This process's dask.distributed workers, when the calling thread runs one of their tasks."""
    worker = sys.modules.get("distributed.worker")
    if worker is None:  # a run on local threads never imports distributed
        return []
    try:
        worker.thread_state.execution_state["worker"]
    except (AttributeError, KeyError):
        return []
    running = getattr(worker, "WORKER_ANY_RUNNING", ())
    return [each for each in list(worker.Worker._instances) if each.status in running]


def size_to_workers():
    """Limits the engine's threads to those of the workers in this process, once, from a worker's task;
    does nothing elsewhere."""
    global _limit
    if _limit is not None:
        return
    workers = _running_workers()
    if not workers:
        return
    with _lock:
        if _limit is None:
            threads = sum(getattr(each, "state", each).nthreads for each in workers)
            _limit = _host.ThreadLimit(max(1, threads))
            _limit.__enter__()
