"""Chunked passes on a dask.distributed cluster of two worker processes on this machine, on loopback only."""

import ipaddress
import socket
import os
import subprocess
import sys

import numpy as np
import pytest

import nbrmapc

distributed = pytest.importorskip("distributed")
psutil = pytest.importorskip("psutil")
import dask.array as da  # noqa: E402
import zarr  # noqa: E402

import nbrmapc.dask as chunked  # noqa: E402
import nbrmapc.stores  # noqa: E402


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=2,
        processes=True,
        host="127.0.0.1",
        dashboard_address="127.0.0.1:0",
        worker_dashboard_address="127.0.0.1:0",
    ) as local, distributed.Client(local) as client:
        yield local, client


def _listeners(process):
    """The addresses `process` listens on over TCP."""
    return [
        connection.laddr.ip
        for connection in process.connections(kind="inet")
        if connection.type == socket.SOCK_STREAM and connection.status == psutil.CONN_LISTEN
    ]


def test_nothing_listens_beyond_loopback(cluster):
    local, client = cluster
    here = psutil.Process()
    processes = [here, *here.children(recursive=True)]
    workers = set(client.run(os.getpid).values())
    assert len(workers) == 2 and workers <= {process.pid for process in processes}
    addresses = [address for process in processes for address in _listeners(process)]
    assert addresses, "the cluster listens nowhere"
    assert all(ipaddress.ip_address(address).is_loopback for address in addresses), addresses


def test_the_plugin_loads_in_every_worker(cluster):
    local, client = cluster
    paths = client.run(lambda: os.path.realpath(nbrmapc.plugin_path()))
    assert len(paths) == 2 and set(paths.values()) == {os.path.realpath(nbrmapc.plugin_path())}


@pytest.fixture
def image(rng):
    board = rng.random((61, 47)) < 0.55
    board[10:40, 5:30] = True
    return board


def test_lookup_on_the_cluster(cluster, image):
    result = chunked.lookup(da.from_array(image, chunks=(16, 12)), "life").compute()
    np.testing.assert_array_equal(result, nbrmapc.lookup(image, "life"))


@pytest.mark.parametrize("border", [False, True])
def test_until_stable_erosion_on_the_cluster(cluster, image, border):
    expected, rounds = nbrmapc.apply(image, "erode", None, border=border)
    result, found = chunked.apply(da.from_array(image, chunks=(16, 12)), "erode", None, border=border)
    assert found == rounds
    np.testing.assert_array_equal(result.compute(), expected)


@pytest.mark.parametrize("how", ["option", "environment"])
def test_the_command_line_on_the_cluster(cluster, image, tmp_path, how):
    local, client = cluster
    source, target = tmp_path / "in.zarr", tmp_path / "out.zarr"
    stored = zarr.open(str(source), mode="w", shape=image.shape, chunks=(16, 12), dtype=bool)
    stored[:] = image
    environment = dict(os.environ)
    arguments = [sys.executable, "-m", "nbrmapc", "apply", source, target, "--table", "erode", "--until-stable"]
    if how == "option":
        arguments += ["--scheduler", local.scheduler_address]
    else:
        environment["DASK_SCHEDULER_ADDRESS"] = local.scheduler_address
    transitions = lambda dask_scheduler: dask_scheduler.transition_counter  # noqa: E731
    before = client.run_on_scheduler(transitions)
    done = subprocess.run(arguments, capture_output=True, text=True, env=environment, timeout=120, check=False)
    assert done.returncode == 0, done.stderr
    expected, rounds = nbrmapc.apply(image, "erode", None)
    assert done.stdout.strip() == f"stable after {rounds} pass{'' if rounds == 1 else 'es'}"
    written = zarr.open(str(target), mode="r")
    assert written.chunks == (16, 12)
    np.testing.assert_array_equal(written[:], expected)
    # The run was the cluster's: its scheduler moved the command's tasks through their states.
    assert client.run_on_scheduler(transitions) > before


@pytest.mark.parametrize("connectivity", [4, 8])
def test_labels_merged_across_chunks_on_the_cluster(cluster, image, connectivity):
    local, client = cluster
    labels, count = chunked.label(da.from_array(image, chunks=(9, 7)), connectivity=connectivity)
    labels, count = client.compute([labels, count], sync=False)
    expected, expected_count = nbrmapc.label(image, connectivity=connectivity)
    np.testing.assert_array_equal(labels.result(timeout=120), expected)
    assert count.result(timeout=120) == expected_count


def test_holes_filled_across_chunks_on_the_cluster(cluster, image):
    local, client = cluster
    filled = client.compute(chunked.fill_holes(da.from_array(~image, chunks=(16, 12)), connectivity=8))
    np.testing.assert_array_equal(filled.result(timeout=120), nbrmapc.fill_holes(~image, connectivity=8))


def test_a_store_labelled_on_the_cluster(cluster, tmp_path):
    local, client = cluster
    image = np.random.default_rng(9).random((600, 530)) < 0.55
    source = zarr.open(str(tmp_path / "in.zarr"), mode="w", shape=image.shape, chunks=(64, 100), dtype=bool)
    source[:] = image
    target = zarr.open(str(tmp_path / "out.zarr"), mode="w", shape=image.shape, chunks=(64, 100), dtype=np.int32)
    futures = client.compute(nbrmapc.stores.store_label(source, target, connectivity=8))
    counts = [future.result(timeout=120) for future in futures]
    expected, expected_count = nbrmapc.label(image, connectivity=8)
    assert set(counts) == {expected_count}
    np.testing.assert_array_equal(zarr.open(str(tmp_path / "out.zarr"), mode="r")[:], expected)


def _blob_store(path, rng, shape=(300, 260), chunks=(64, 48)):
    image = rng.random(shape) < 0.3
    image[40:200, 30:150] = True
    stored = zarr.open(str(path), mode="w", shape=shape, chunks=chunks, dtype=bool)
    stored[:] = image
    return image, stored


@pytest.mark.parametrize("name, iterations", [("thin", None), ("prune", None), ("life", 40), ("erode", 30)])
def test_store_rounds_on_the_cluster_read_their_neighbours_strips_from_the_store(
    cluster, rng, tmp_path, monkeypatch, name, iterations
):
    # Blocks of one chunk, so that they lend each other margins; after the first exchange every
    # task reads its neighbours' strips from their records in the store, not from other tasks.
    import nbrmapc.stores as stores
    from nbrmapc.chunked import plan

    monkeypatch.setattr(plan, "UNIT_SIDE", 1)
    monkeypatch.setattr(plan, "STILL_UNIT_SIDE", 1)
    image, source = _blob_store(tmp_path / "in.zarr", rng)
    made = []

    def new_store():
        made.append(tmp_path / f"{len(made)}.zarr")
        return zarr.open(str(made[-1]), mode="w", shape=image.shape, chunks=source.chunks, dtype=bool)

    if iterations is None:
        expected, rounds = nbrmapc.apply(image, name, None)
    else:
        expected, rounds = nbrmapc.apply(image, name, iterations), iterations
    result, found, _ = stores.store_rounds(source, new_store, name, iterations, rounds_per_exchange=4)
    np.testing.assert_array_equal(result[:], expected)
    assert found == rounds and len(made) > 2
    # The strips were kept beside the chunks while the run went on, and the result holds none.
    assert (made[-2] / ".nbrmapc-bands").is_dir()
    assert not (tmp_path / made[-1] / ".nbrmapc-bands").exists()
    assert sorted(os.listdir(made[-1])) == sorted(os.listdir(tmp_path / "in.zarr"))


def test_the_engine_runs_on_as_many_threads_as_each_worker(cluster):
    local, client = cluster

    def limit():
        from nbrmapc import _host
        from nbrmapc.chunked.worker_threads import size_to_workers

        size_to_workers()
        return _host.ThreadLimit.active()

    workers = client.scheduler_info()["workers"]
    found = {client.submit(limit, pure=False, workers=[worker]).result(timeout=60) for worker in workers}
    assert found == {2}
    # Outside a worker's task nothing is limited.
    from nbrmapc import _host
    from nbrmapc.chunked.worker_threads import size_to_workers

    before = _host.ThreadLimit.active()
    size_to_workers()
    assert _host.ThreadLimit.active() == before


def test_the_command_line_on_the_cluster_with_blocks_that_lend_margins(cluster, rng, tmp_path):
    local, client = cluster
    image, _ = _blob_store(tmp_path / "in.zarr", rng, shape=(700, 600), chunks=(128, 128))
    target = tmp_path / "out.zarr"
    arguments = [sys.executable, "-m", "nbrmapc", "apply", tmp_path / "in.zarr", target, "--table", "thin",
                 "--until-stable", "--scheduler", local.scheduler_address]
    done = subprocess.run(arguments, capture_output=True, text=True, timeout=300, check=False)
    assert done.returncode == 0, done.stderr
    expected, rounds = nbrmapc.apply(image, "thin", None)
    assert done.stdout.strip() == f"stable after {rounds} round{'' if rounds == 1 else 's'}"
    np.testing.assert_array_equal(zarr.open(str(target), mode="r")[:], expected)
    assert not (target / ".nbrmapc-bands").exists()
