"""The command line on a dask.distributed cluster when the cluster fails it: its one worker killed,
its scheduler killed, workers that cannot import nbrmapc. Every server listens on loopback only."""

import os
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
zarr = pytest.importorskip("zarr")

from test_cli_zarr_failures import _chunk_written, _wait_for, store, temporaries  # noqa: E402

# How long a test waits for a process to end, or for the cluster to reach a state: far beyond what
# any of them takes, so only a run that hangs meets it.
TIMEOUT = 120


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _serve(module, *args, env=None):
    return subprocess.Popen(
        [sys.executable, "-m", f"distributed.cli.{module}", *args, "--no-dashboard"],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=env,
    )


def _workers(address):
    with distributed.Client(address, timeout="30s") as client:
        return len(client.scheduler_info()["workers"])


def _until(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"{what} did not happen in {TIMEOUT} s")
        time.sleep(0.1)


@pytest.fixture
def cluster():
    """Starts a scheduler and one worker without a nanny; yields the scheduler's address and a
    function that starts that worker in a given environment (default: this one's)."""
    port = _free_port()
    address = f"tcp://127.0.0.1:{port}"
    started = [_serve("dask_scheduler", "--host", "127.0.0.1", "--port", str(port))]

    def reachable():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            assert started[0].poll() is None, "the scheduler ended"
            return False

    def start_worker(env=None):
        _until(reachable, "the scheduler listening")
        worker = _serve("dask_worker", address, "--host", "127.0.0.1", "--no-nanny", "--nthreads", "2", env=env)
        started.append(worker)
        _until(lambda: _workers(address) == 1, "the worker joining")
        return worker

    try:
        yield address, start_worker, started[0]
    finally:
        for process in reversed(started):
            process.kill()
            process.wait(timeout=TIMEOUT)


@pytest.fixture
def long_run(tmp_path, rng):
    """A store run long enough to be stopped half way (life never settles on this board), an
    earlier output that a failed run must leave as it was, and the board itself."""
    board = rng.random((1024, 1024)) < 0.5
    source = store(tmp_path / "in.zarr", board, (128, 128))
    previous = store(tmp_path / "out.zarr", board[:40, :40], (20, 20))
    arguments = [sys.executable, "-m", "nbrmapc", "apply", source, previous, "--table", "life",
                 "--iterations", "100000", "--quiet"]
    return arguments, previous, board[:40, :40]


def _start(arguments, address, **environment):
    env = {**os.environ, **environment}
    return subprocess.Popen(
        [*map(str, arguments), "--scheduler", address], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True, env=env,
    )


def _ended(run):
    try:
        return run.communicate(timeout=TIMEOUT)[1]
    except subprocess.TimeoutExpired:
        run.kill()
        pytest.fail(f"the run did not end within {TIMEOUT} s: {run.communicate()[1]!r}")


def _left_as_it_was(tmp_path, previous, before):
    np.testing.assert_array_equal(zarr.open(str(previous), mode="r")[:], before)
    assert temporaries(tmp_path) == []


def test_a_run_whose_only_worker_is_killed_fails_in_one_line_once_none_came_back(tmp_path, cluster, long_run):
    address, start_worker, _ = cluster
    arguments, previous, before = long_run
    worker = start_worker()
    run = _start(arguments, address, DASK_NBRMAPC__NO_WORKERS_TIMEOUT="2s")
    _wait_for(_chunk_written(str(tmp_path)), run)
    worker.kill()
    stderr = _ended(run)
    assert run.returncode == 1, stderr
    assert stderr.startswith(f"nbrmapc: error: the dask scheduler at {address} has had no workers for 2 s")
    assert stderr.count("\n") == 1, stderr
    assert f"dask-worker {address} --host 127.0.0.1" in stderr
    _left_as_it_was(tmp_path, previous, before)


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT], ids=lambda s: s.name)
def test_a_signal_ends_a_run_that_waits_for_a_worker(tmp_path, cluster, long_run, signal_number):
    address, start_worker, _ = cluster
    arguments, previous, before = long_run
    worker = start_worker()
    run = _start(arguments, address)  # the default wait for workers, far longer than the test's
    _wait_for(_chunk_written(str(tmp_path)), run)
    worker.kill()
    _until(lambda: _workers(address) == 0, "the scheduler losing its worker")
    run.send_signal(signal_number)
    stderr = _ended(run)
    assert run.returncode == -signal_number, stderr
    assert stderr == f"nbrmapc: error: stopped by {signal_number.name}\n"
    _left_as_it_was(tmp_path, previous, before)


def test_a_run_whose_scheduler_is_killed_says_so_in_one_line(tmp_path, cluster, long_run):
    address, start_worker, scheduler = cluster
    arguments, previous, before = long_run
    start_worker()
    run = _start(arguments, address)
    _wait_for(_chunk_written(str(tmp_path)), run)
    scheduler.kill()
    stderr = _ended(run)
    assert run.returncode == 1, stderr
    assert stderr == f"nbrmapc: error: lost the dask scheduler at {address}\n"
    _left_as_it_was(tmp_path, previous, before)


def test_workers_that_cannot_import_nbrmapc_are_told_how_to_start(tmp_path, cluster, long_run):
    address, start_worker, _ = cluster
    arguments, previous, before = long_run
    # A worker of the same Python without this build's package on its path.
    elsewhere = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    if subprocess.run([sys.executable, "-c", "import nbrmapc"], env=elsewhere, capture_output=True).returncode == 0:
        pytest.skip("nbrmapc is installed for this Python, so every worker can import it")
    start_worker(env=elsewhere)
    stderr = _ended(_start(arguments, address))
    assert stderr == (
        f"nbrmapc: error: the dask workers at {address} cannot import nbrmapc; start them from the "
        f"environment that has nbrmapc: dask-worker {address} --host 127.0.0.1 --dashboard-address 127.0.0.1:0 "
        "--nworkers 2\n"
    )
    _left_as_it_was(tmp_path, previous, before)
