"""How the command line ends on SIGINT and SIGTERM: every cleanup on the way out runs, and no
other library is stopped half way through its own locking.

Python runs a signal's handler in the main thread between two bytecodes, wherever that thread
is. An exception raised there can land between a lock's acquire and its release inside the
threading module, a queue or a thread pool, leaving the lock held or its state broken; the
threads that wait on it, and a cleanup that waits for those threads, then wait for ever. So
the handler raises only where nothing but our own code runs (`signals_unwind`); around code
that runs other libraries' threads it notes the signal and the body asks for it at points of
its own (`signals_deferred`); around a cleanup that must not stop half way it waits
(`signals_held`).
"""

import contextlib
import signal
import threading

__all__ = ["Stopped", "end_by_signal", "signals_deferred", "signals_held", "signals_unwind"]

_NUMBERS = (signal.SIGINT, signal.SIGTERM)


class Stopped(BaseException):
    """A signal that ends the run, raised as an exception so that every cleanup on the way out runs."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


@contextlib.contextmanager
def _handled(handler):
    """Sets `handler` for SIGINT and SIGTERM while the body runs, in the main thread only (the only
    one that may set handlers; elsewhere the body runs with the handlers as they are)."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = {number: signal.signal(number, handler) for number in _NUMBERS}
    try:
        yield
    finally:
        for number, earlier in previous.items():
            signal.signal(number, earlier)


def _raise_stopped(number, frame):
    raise Stopped(number)


def signals_unwind():
    """SIGINT and SIGTERM raise `Stopped` where the program is, while the body runs."""
    return _handled(_raise_stopped)


@contextlib.contextmanager
def signals_held():
    """SIGINT and SIGTERM wait until the body is done, then act as they would have.

    For cleanups that must not stop half way: a store half removed is litter.
    """
    held = []
    with _handled(lambda number, frame: held.append(number)):
        yield
    if held:  # not when the body raised: the run is ending already
        signal.raise_signal(held[0])


class Deferred:
    """A signal noted while `signals_deferred` runs its body; `check` raises it as `Stopped`."""

    def __init__(self):
        self.number = None

    def note(self, number, frame=None):
        if self.number is None:
            self.number = number

    def check(self):
        if self.number is not None:
            raise Stopped(self.number)


@contextlib.contextmanager
def signals_deferred():
    """Yields a `Deferred`: SIGINT and SIGTERM are noted, and raised as `Stopped` where the body
    calls its `check()`, or else when the body ends.

    For code that runs other libraries' threads and locks (a scheduler, its queues and pool, a
    progress bar): the body checks between its tasks, so that no new task starts once a signal
    came, the running ones finish, and the cleanup after them finds every lock free.
    """
    stop = Deferred()
    with _handled(stop.note):
        yield stop
    stop.check()


def end_by_signal(number):
    """Ends the process by the signal with its default action, so the parent sees why it ended."""
    signal.signal(number, signal.SIG_DFL)
    signal.raise_signal(number)
