"""A store run on a local dask.distributed cluster against the same run on local threads, as whole processes.

Each cluster is a scheduler and worker processes on 127.0.0.1 (``dask-scheduler``,
``dask-worker --nworkers N --nthreads T``), pinned with ``taskset -c`` to the
cores named for it and started once, before the rounds; its start is not
timed. Every run is a whole ``nbrmapc apply IN OUT ...`` process pinned to the
same cores as the cluster it is compared with: on local threads, or with
``--scheduler``. Each round runs every (cluster, case) pair and its local run in
a new random order; a run's ratio is its time over the local run of the same
round on the same cores, and the best and worst of the rounds are reported,
with the throughput in image pixels per second.

Options: --side 8192 --chunk 1024 --clusters 0-3:2x2,0-3:4x1,0-3:1x4 --cases erode,thin
--rounds 3 --json FILE. Stores (compressible blobs of `compare_store_copy.py`) go to a
temporary folder under $NBRMAPC_BENCH_DIR (default: the system's), removed at the end.
"""

import argparse
import contextlib
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import numpy as np

from compare_store_copy import _write_store

CASES = {
    "erode": ["--table", "erode", "--iterations", "10"],
    "thin": ["--table", "thin", "--until-stable"],
}


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def _cluster(cpus, workers, threads):
    """A scheduler and `workers` worker processes of `threads` threads, all pinned to `cpus`."""
    port = _free_port()
    address = f"tcp://127.0.0.1:{port}"
    pinned = ["taskset", "-c", cpus, sys.executable, "-m"]
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    started = [
        subprocess.Popen(
            [*pinned, "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", str(port),
             "--dashboard-address", "127.0.0.1:0"],
            **quiet,
        )
    ]
    try:
        deadline = time.monotonic() + 60
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("the scheduler did not start") from None
                time.sleep(0.1)
        started.append(
            subprocess.Popen(
                [*pinned, "distributed.cli.dask_worker", address, "--host", "127.0.0.1",
                 "--dashboard-address", "127.0.0.1:0", "--nworkers", str(workers),
                 "--nthreads", str(threads)],
                **quiet,
            )
        )
        _wait_for_workers(address, workers)
        yield address
    finally:
        for process in reversed(started):
            process.terminate()
        for process in started:
            process.wait(timeout=60)


def _wait_for_workers(address, count):
    from distributed import Client

    with Client(address, timeout="30s") as client:
        client.wait_for_workers(count, timeout=120)


def _run(command, cpus):
    began = time.perf_counter()
    subprocess.run(["taskset", "-c", cpus, *command], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--side", type=int, default=8192)
    parser.add_argument("--chunk", type=int, default=1024)
    parser.add_argument(
        "--clusters", default="0-3:2x2", help="comma-separated CPUS:WORKERSxTHREADS, e.g. 0-3:2x2,0-7:4x2"
    )
    parser.add_argument("--cases", default="erode,thin")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--json", help="file to write the figures to")
    options = parser.parse_args()
    clusters = []
    for entry in options.clusters.split(","):
        cpus, shape = entry.split(":")
        workers, threads = map(int, shape.split("x"))
        clusters.append((cpus, workers, threads))
    cases = options.cases.split(",")
    folder = tempfile.mkdtemp(prefix="nbrmapc-cluster-", dir=os.environ.get("NBRMAPC_BENCH_DIR"))
    source = os.path.join(folder, "in.zarr")
    target = os.path.join(folder, "out.zarr")
    _write_store(source, options.side, options.chunk, "blobs", np.random.default_rng(7))
    loads = [os.getloadavg()]
    times = {}
    try:
        with contextlib.ExitStack() as stack:
            addresses = [stack.enter_context(_cluster(*cluster)) for cluster in clusters]
            runs = [(cpus, None, case) for cpus in sorted({c[0] for c in clusters}) for case in cases]
            runs += [(cluster[0], index, case) for index, cluster in enumerate(clusters) for case in cases]
            for run in runs:
                times[run] = []
            for _ in range(options.rounds):
                random.shuffle(runs)
                for cpus, index, case in runs:
                    command = [sys.executable, "-m", "nbrmapc", "apply", source, target, "--quiet"]
                    command += CASES[case]
                    if index is not None:
                        command += ["--scheduler", addresses[index]]
                    times[cpus, index, case].append(_run(command, cpus))
                    shutil.rmtree(target, ignore_errors=True)
                loads.append(os.getloadavg())
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    pixels = options.side**2
    print(f"# {options.side}^2 store in {options.chunk}^2 chunks, {options.rounds} rounds")
    print(f"# load averages before and after each round: {loads}")
    print(f"{'cores':<8}{'route':<22}{'case':<8}{'seconds (best / worst)':>24}{'x local (best / worst)':>26}"
          f"{'Mpixel/s (best)':>18}")
    figures = []
    order = lambda item: (item[0][0], item[0][2], -1 if item[0][1] is None else item[0][1])  # noqa: E731
    for (cpus, index, case), seconds in sorted(times.items(), key=order):
        local = times[cpus, None, case]
        route = "local threads" if index is None else "{1} workers x {2} threads".format(*clusters[index])
        ratios = [mine / base for mine, base in zip(seconds, local)]
        print(f"{cpus:<8}{route:<22}{case:<8}{min(seconds):>11.2f} / {max(seconds):<10.2f}"
              f"{min(ratios):>12.2f} / {max(ratios):<11.2f}{pixels / min(seconds) / 1e6:>14.0f}")
        figures.append({"cpus": cpus, "route": route, "case": case, "seconds": seconds, "ratios": ratios})
    if options.json:
        with open(options.json, "w", encoding="utf-8") as file:
            json.dump(
                {"side": options.side, "chunk": options.chunk, "rounds": options.rounds, "loads": loads,
                 "figures": figures},
                file,
                indent=1,
            )


if __name__ == "__main__":
    main()
