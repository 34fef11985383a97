"""Store to store on the command line against the copy every such run must make, as whole processes.

The floor is a ``python3 -c`` run of dask.array.from_zarr(IN).to_zarr(OUT) in the
same chunks, compressor and thread count, so every chunk is decompressed and
compressed again and Python's start counts on both sides. The cases are
``nbrmapc apply IN OUT --table life`` and ``--table erode --iterations 10``.
Each round runs the floor and the cases of every store in a new random order;
a case's share is its time over the floor's of the same round, and the best and
worst of the rounds are reported.

Options: --sides 16384[,32768] --chunks 2048,4096 --rounds 3 --json FILE. The
stores (bool, zarr's default compressor; random 50 % and compressible blobs) go
to a temporary folder under $NBRMAPC_BENCH_DIR (default: the system's), removed at the end.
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

THREADS = 8
CASES = {
    "copy floor": None,
    "life x1": ["--table", "life"],
    "erode x10": ["--table", "erode", "--iterations", "10"],
}
FLOOR = (
    "import sys, dask, dask.array as da; dask.config.set(scheduler='threads', num_workers={threads}); "
    "da.from_zarr(sys.argv[1]).to_zarr(sys.argv[2], overwrite=True)"
)


def _write_store(path, side, chunk, kind, rng):
    import zarr

    stored = zarr.open(path, mode="w", shape=(side, side), chunks=(chunk, chunk), dtype=bool)
    if kind == "blobs":
        # A smooth coarse field, each cell 64 pixels wide: large set and clear regions with straight runs.
        field = rng.random((side // 64 + 2, side // 64 + 2))
        field = (
            field[:-2, :-2] + field[1:-1, 1:-1] + field[2:, 2:] + field[1:-1, :-2] + field[:-2, 1:-1]
        ) / 5
        coarse = field > 0.5
    for start in range(0, side, chunk):
        rows = min(chunk, side - start)
        if kind == "random":
            stored[start : start + rows] = rng.random((rows, side), dtype=np.float32) < 0.5
        else:
            band = coarse[start // 64 : (start + rows) // 64]
            stored[start : start + rows] = np.repeat(np.repeat(band, 64, axis=0), 64, axis=1)[:rows, :side]


def _run(command):
    began = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - began


def _command(case, source, target):
    if CASES[case] is None:
        return [sys.executable, "-c", FLOOR.format(threads=THREADS), source, target]
    return [sys.executable, "-m", "nbrmapc", "apply", source, target, "--quiet", *CASES[case]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sides", default="16384", help="comma-separated image sides (default 16384)")
    parser.add_argument("--chunks", default="2048,4096", help="comma-separated chunk sides")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--json", help="file to write the figures to")
    options = parser.parse_args()
    rng = np.random.default_rng(7)
    folder = tempfile.mkdtemp(prefix="nbrmapc-store-copy-", dir=os.environ.get("NBRMAPC_BENCH_DIR"))
    figures = []
    try:
        stores = []
        for side in map(int, options.sides.split(",")):
            for chunk in map(int, options.chunks.split(",")):
                for kind in ("random", "blobs"):
                    path = os.path.join(folder, f"{kind}-{side}-{chunk}.zarr")
                    _write_store(path, side, chunk, kind, rng)
                    stores.append((side, chunk, kind, path))
        times = {(store, case): [] for store in stores for case in CASES}
        for _ in range(options.rounds):
            work = [(store, case) for store in stores for case in CASES]
            random.shuffle(work)
            for store, case in work:
                target = os.path.join(folder, "out.zarr")
                times[store, case].append(_run(_command(case, store[3], target)))
                shutil.rmtree(target, ignore_errors=True)
        print(f"{'store':<28}{'case':<12}{'seconds (best / worst)':>24}{'share of floor (best / worst)':>32}")
        for store in stores:
            side, chunk, kind, _ = store
            floor = times[store, "copy floor"]
            for case in CASES:
                seconds = times[store, case]
                shares = [mine / base for mine, base in zip(seconds, floor)]
                name = f"{kind} {side}^2, chunks {chunk}"
                print(
                    f"{name:<28}{case:<12}{min(seconds):>11.2f} / {max(seconds):<10.2f}"
                    f"{min(shares):>16.2f} / {max(shares):<10.2f}"
                )
                figures.append(
                    {
                        "side": side,
                        "chunk": chunk,
                        "image": kind,
                        "case": case,
                        "seconds": seconds,
                        "shares": shares,
                    }
                )
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if options.json:
        with open(options.json, "w", encoding="utf-8") as file:
            json.dump({"threads": THREADS, "rounds": options.rounds, "figures": figures}, file, indent=1)


if __name__ == "__main__":
    main()
