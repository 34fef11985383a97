"""Calls from many threads: the GIL is let go during the module's work, and results stay correct."""

import threading

import numpy as np

import nbrmapc
import nbrmapc.core.plugin
from oracle import lookup_oracle

THREADS = 8
# Generous: a deadlock fails the test instead of hanging the run.
JOIN_TIMEOUT = 120


def run_in_threads(work):
    """Runs work(k) on THREADS daemon threads at once; returns their results or raises their errors."""
    start = threading.Barrier(THREADS)
    results = [None] * THREADS
    errors = []

    def body(k):
        try:
            start.wait(JOIN_TIMEOUT)
            results[k] = work(k)
        except BaseException as error:  # reported on the main thread
            errors.append(error)

    threads = [threading.Thread(target=body, args=(k,), daemon=True) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(JOIN_TIMEOUT)
    assert not any(thread.is_alive() for thread in threads), "a thread is stuck"
    if errors:
        raise errors[0]
    return results


def test_concurrent_lookups_give_each_caller_its_own_correct_result(rng):
    images = [rng.random((150 + 7 * k, 120 + 5 * k)) < 0.5 for k in range(THREADS)]
    tables = [rng.integers(0, 2**31, 512 if k % 2 else 16, dtype=np.int32) for k in range(THREADS)]
    layouts = [np.asfortranarray if k % 3 else np.ascontiguousarray for k in range(THREADS)]

    def work(k):
        return [nbrmapc.lookup(layouts[k](images[k]), tables[k]) for _ in range(10)]

    for k, results in enumerate(run_in_threads(work)):
        expected = lookup_oracle(images[k], tables[k])
        for result in results:
            np.testing.assert_array_equal(result, expected)


def test_concurrent_errors_reach_their_own_callers():
    def work(k):
        try:
            nbrmapc.call(*[np.zeros((3, 3), dtype=bool)] * (k % 3 + 1))
        except nbrmapc.ModuleError as error:
            return error.identifier
        return None

    expected = [
        "raskit:nbrmapc:invalidNumInputs",
        "raskit:nbrmap:invalidLUTLength",
        "raskit:nbrmapc:invalidNumInputs",
    ]
    assert run_in_threads(work) == [expected[k % 3] for k in range(THREADS)]


def test_the_first_calls_from_many_threads_load_the_plugin_once(monkeypatch):
    monkeypatch.setattr(nbrmapc.core.plugin, "_loaded", None)
    loaded = run_in_threads(lambda k: nbrmapc.core.plugin.plugin())
    assert all(plugin is loaded[0] for plugin in loaded)


def test_another_thread_runs_python_while_a_call_is_in_the_plugin(flag_wait):
    flags = np.zeros(2, dtype=np.uint8)  # [0]: raised by this thread, [1]: raised by the plug-in on entry
    answer = []
    caller = threading.Thread(target=lambda: answer.extend(flag_wait.call(1, [flags])), daemon=True)
    caller.start()
    entered = threading.Event()
    # This loop runs only while the caller's thread does not hold the GIL.
    while not flags[1] and caller.is_alive():
        entered.wait(0.001)
    flags[0] = 1
    caller.join(JOIN_TIMEOUT)
    assert not caller.is_alive()
    assert bool(answer[0][0, 0]), "the plug-in never saw the flag: the call held the GIL"
