"""`thin` until stable from store to store against the copy floor plus the same thinning in memory.

Three whole processes per store and round, all pinned to the same cores
(``taskset -c``) and run in a new random order each round: the copy floor of
`compare_store_copy.py` (dask.array.from_zarr(IN).to_zarr(OUT)), ``nbrmapc
apply IN OUT --table thin --until-stable``, and a process that reads the store
into memory and times ``nbrmapc.apply(image, "thin", None)`` alone (the time
it prints counts, not its start or its read). A round's share is the store
run over that round's floor plus its thinning in memory; the best and worst
rounds are reported.

Options: --stores 8192:1024,16384:2048 --cpus 0-3 --rounds 3 --json FILE. The
stores are the compressible blobs of `compare_store_copy.py`, in a temporary
folder under $NBRMAPC_BENCH_DIR (default: the system's), removed at the end.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

from compare_store_copy import FLOOR, THREADS, _write_store

IN_MEMORY = (
    "import sys, time, zarr, nbrmapc; image = zarr.open(sys.argv[1], mode='r')[:]; "
    "began = time.perf_counter(); _, rounds = nbrmapc.apply(image, 'thin', None); "
    "print(time.perf_counter() - began, rounds)"
)
CASES = ("copy floor", "thin in memory", "thin until stable")


def _command(case, source, target):
    if case == "copy floor":
        return [sys.executable, "-c", FLOOR.format(threads=THREADS), source, target]
    if case == "thin in memory":
        return [sys.executable, "-c", IN_MEMORY, source]
    return [sys.executable, "-m", "nbrmapc", "apply", source, target, "--quiet", "--table", "thin",
            "--until-stable"]


def _run(command, cpus):
    began = time.perf_counter()
    done = subprocess.run(["taskset", "-c", cpus, *command], check=True, capture_output=True, text=True)
    seconds = time.perf_counter() - began
    if command[2] == IN_MEMORY:
        return float(done.stdout.split()[0])
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stores", default="8192:1024,16384:2048", help="comma-separated SIDE:CHUNK")
    parser.add_argument("--cpus", default="0-3", help="the cores every process is pinned to (taskset -c)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--json", help="file to write the figures to")
    options = parser.parse_args()
    rng = np.random.default_rng(7)
    folder = tempfile.mkdtemp(prefix="nbrmapc-until-stable-", dir=os.environ.get("NBRMAPC_BENCH_DIR"))
    figures = []
    try:
        stores = []
        for pair in options.stores.split(","):
            side, chunk = map(int, pair.split(":"))
            path = os.path.join(folder, f"blobs-{side}-{chunk}.zarr")
            _write_store(path, side, chunk, "blobs", rng)
            stores.append((side, chunk, path))
        times = {(store, case): [] for store in stores for case in CASES}
        for _ in range(options.rounds):
            work = [(store, case) for store in stores for case in CASES]
            random.shuffle(work)
            for store, case in work:
                target = os.path.join(folder, "out.zarr")
                times[store, case].append(_run(_command(case, store[2], target), options.cpus))
                shutil.rmtree(target, ignore_errors=True)
        print(f"# cores {options.cpus}, {options.rounds} rounds; load before the end: {os.getloadavg()}")
        print(f"{'store':<24}{'case':<20}{'seconds (best / worst)':>24}{'share (best / worst)':>24}")
        for store in stores:
            side, chunk, _ = store
            floor, memory = times[store, "copy floor"], times[store, "thin in memory"]
            for case in CASES:
                seconds = times[store, case]
                name = f"{side}^2, chunks {chunk}"
                line = f"{name:<24}{case:<20}{min(seconds):>11.2f} / {max(seconds):<10.2f}"
                figure = {"side": side, "chunk": chunk, "case": case, "seconds": seconds}
                if case == "thin until stable":
                    shares = [mine / (base + more) for mine, base, more in zip(seconds, floor, memory)]
                    line += f"{min(shares):>12.2f} / {max(shares):<10.2f}"
                    figure["shares"] = shares
                print(line)
                figures.append(figure)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if options.json:
        with open(options.json, "w", encoding="utf-8") as file:
            json.dump({"cpus": options.cpus, "rounds": options.rounds, "figures": figures}, file, indent=1)


if __name__ == "__main__":
    main()
