"""Chunked passes from one Zarr store to another against the whole-array NumPy call: time and peak memory.

Writes a random SIDE-by-SIDE image (default 32768, one byte a pixel) to a Zarr
store in CHUNK-by-CHUNK chunks (default 4096), then runs each case in a fresh
process so its peak resident memory is its own:

- the whole-array call on the image read into memory (the read not timed);
- the same passes with nbrmapc.dask from the store to a new store;
- ten erosion passes fused into one exchange of margins against ten exchanges.

Arguments: [SIDE [CHUNK]]. The stores go to a temporary folder under
$NBRMAPC_BENCH_DIR (default: the system's temporary folder), removed at the end.
"""

import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

CASES = [("life", 1), ("erode", 10)]


def _peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def _child(kind, source, target, name, iterations, per_exchange, workers):
    import dask
    import dask.array as da
    import zarr

    import nbrmapc
    import nbrmapc.dask as chunked

    dask.config.set(scheduler="threads", num_workers=workers)
    if kind == "numpy":
        image = zarr.open(source, mode="r")[:]
        start = time.perf_counter()
        nbrmapc.apply(image, name, iterations)
        seconds = time.perf_counter() - start
    else:
        image = da.from_zarr(source)
        start = time.perf_counter()
        result = chunked.apply(image, name, iterations, passes_per_exchange=per_exchange)
        result.to_zarr(target, overwrite=True)
        seconds = time.perf_counter() - start
    print(json.dumps({"seconds": seconds, "peak": _peak_bytes()}))


def _run(*args):
    done = subprocess.run(
        [sys.executable, __file__, "--child", *map(str, args)], capture_output=True, text=True, check=True
    )
    return json.loads(done.stdout.splitlines()[-1])


def _write_image(path, side, chunk):
    import dask.array as da

    random = da.random.RandomState(20240611).random_sample((side, side), chunks=chunk) < 0.5
    random.to_zarr(path, overwrite=True)


def main(argv):
    side = int(argv[0]) if argv else 32768
    chunk = int(argv[1]) if len(argv) > 1 else 4096
    folder = tempfile.mkdtemp(prefix="nbrmapc-chunked-", dir=os.environ.get("NBRMAPC_BENCH_DIR"))
    try:
        source, target = os.path.join(folder, "in.zarr"), os.path.join(folder, "out.zarr")
        start = time.perf_counter()
        _write_image(source, side, chunk)
        size = side * side
        print(f"image {side}x{side} ({size / 2**30:.2f} GiB) in {chunk}x{chunk} chunks, "
              f"written in {time.perf_counter() - start:.1f} s; {os.cpu_count()} cores")
        print(f"{'case':<22}{'numpy s':>9}{'chunked s':>11}{'ratio':>7}{'numpy peak':>12}{'chunked peak':>14}")
        for name, iterations in CASES:
            whole = _run("numpy", source, target, name, iterations, 0)
            parts = _run("dask", source, target, name, iterations, 0)
            print(
                f"{name + ' x' + str(iterations):<22}{whole['seconds']:>9.2f}{parts['seconds']:>11.2f}"
                f"{parts['seconds'] / whole['seconds']:>7.2f}"
                f"{whole['peak'] / size:>11.2f}x{parts['peak'] / size:>13.2f}x"
            )
        print("peak: resident memory at its highest, as a multiple of the image's size")
        fused = _run("dask", source, target, "erode", 10, 10)
        separate = _run("dask", source, target, "erode", 10, 1)
        print(
            f"erode x10 store to store: fused into one exchange {fused['seconds'] / 10:.3f} s a pass, "
            f"ten exchanges {separate['seconds'] / 10:.3f} s a pass "
            f"(peaks {fused['peak'] / size:.2f}x and {separate['peak'] / size:.2f}x)"
        )
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        kind, source, target, name, iterations, per_exchange, workers = sys.argv[2:]
        _child(kind, source, target, name, int(iterations), int(per_exchange) or None, int(workers))
    else:
        main(sys.argv[1:])
