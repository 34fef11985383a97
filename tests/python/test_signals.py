"""How SIGINT and SIGTERM end a run: raised where our code is, noted while other libraries'
threads run, held while a cleanup runs."""

import signal
import threading

import pytest

from nbrmapc.cli.signals import Stopped, signals_deferred, signals_held, signals_unwind
from nbrmapc.cli.scheduler import Progress, _local_compute

dask = pytest.importorskip("dask")


@pytest.fixture(autouse=True)
def handlers_restored():
    before = {number: signal.getsignal(number) for number in (signal.SIGINT, signal.SIGTERM)}
    yield
    assert {number: signal.getsignal(number) for number in before} == before


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM], ids=lambda s: s.name)
def test_unwinding_raises_the_signal_where_the_program_is(number):
    reached = []
    with pytest.raises(Stopped) as stopped, signals_unwind():
        signal.raise_signal(number)
        reached.append(True)
    assert stopped.value.number == number and not reached


def test_a_deferred_signal_is_raised_at_the_check_and_not_before():
    reached = []
    with pytest.raises(Stopped) as stopped, signals_deferred() as stop:
        signal.raise_signal(signal.SIGTERM)
        reached.append("after the signal")
        stop.check()
        reached.append("after the check")
    assert stopped.value.number == signal.SIGTERM and reached == ["after the signal"]


def test_a_deferred_signal_is_raised_when_the_body_ends_without_a_check():
    with pytest.raises(Stopped) as stopped, signals_deferred():
        signal.raise_signal(signal.SIGINT)
        signal.raise_signal(signal.SIGTERM)  # the first one is the one reported
    assert stopped.value.number == signal.SIGINT


def test_a_deferred_body_without_a_signal_ends_as_it_would():
    with signals_deferred() as stop:
        stop.check()


def test_a_held_signal_acts_once_the_cleanup_is_done():
    done = []
    with pytest.raises(Stopped), signals_unwind():
        with signals_held():
            signal.raise_signal(signal.SIGTERM)
            done.append("the whole cleanup")
    assert done == ["the whole cleanup"]


def test_a_held_signal_gives_way_to_the_bodys_own_error():
    with pytest.raises(OSError), signals_unwind(), signals_held():
        signal.raise_signal(signal.SIGTERM)
        raise OSError("disk full")


def test_a_signal_during_local_tasks_lets_the_running_ones_finish_and_starts_no_more():
    started, finished, lock = [], [], threading.Lock()
    main = threading.main_thread().ident

    def task(index):
        with lock:
            started.append(index)
            third = len(started) == 3
        if third:  # sent from a worker thread, as the kernel may deliver it to any thread
            signal.pthread_kill(main, signal.SIGTERM)
        finished.append(index)
        return index

    tasks = [dask.delayed(task)(index, dask_key_name=f"task-{index}") for index in range(40)]
    with pytest.raises(Stopped) as stopped, signals_deferred() as stop:
        _local_compute(2, Progress(True, len(tasks)), stop)(tasks, [1] * len(tasks))
    # Raised between tasks, by the scheduler's check: not inside a lock of dask's or the pool's.
    assert [entry.name for entry in stopped.traceback[-2:]] == ["_pretask", "check"]
    assert sorted(started) == sorted(finished), "a task was cut off"
    assert 3 <= len(started) <= 6, started  # those under way, and at most one per worker after them
