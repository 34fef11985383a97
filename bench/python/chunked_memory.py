"""Chunked passes from one Zarr store to another against the whole-array NumPy call: time and peak memory.

Writes a random SIDE-by-SIDE image (default 32768, one byte a pixel) to a Zarr
store in CHUNK-by-CHUNK chunks (default 4096), then runs each case in a fresh
process so its peak resident memory is its own:

- the whole-array call on the image read into memory (the read not timed);
- the same passes from the store to a new store as the command line runs them
  (nbrmapc.stores.store_passes), in CHUNK and CHUNK/2 chunks, with 8 and 4 threads;
- the same as a lazy dask array (nbrmapc.dask.apply on da.from_zarr, to_zarr);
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
    # The high-water mark of this program's own memory; getrusage's ru_maxrss would also count
    # the parent's resident size at the fork before this program was started.
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def _child(kind, source, target, name, iterations, per_exchange, workers):
    import dask
    import dask.array as da
    import zarr

    import nbrmapc
    import nbrmapc.dask as chunked
    import nbrmapc.stores as stores

    dask.config.set(scheduler="threads", num_workers=workers)
    if kind == "numpy":
        image = zarr.open(source, mode="r")[:]
        start = time.perf_counter()
        nbrmapc.apply(image, name, iterations)
        seconds = time.perf_counter() - start
    elif kind == "array":
        # The lazy dask array path: nbrmapc.dask.apply on da.from_zarr, then to_zarr.
        start = time.perf_counter()
        result = chunked.apply(da.from_zarr(source), name, iterations, passes_per_exchange=per_exchange)
        result.to_zarr(target, overwrite=True)
        seconds = time.perf_counter() - start
    else:
        # Store to store as the command line runs it: per_exchange passes per read of the store.
        stored = zarr.open(source, mode="r")
        start = time.perf_counter()
        done = 0
        while done < iterations:
            step = min(per_exchange or iterations, iterations - done)
            out = zarr.open(f"{target}.{done}", mode="w", shape=stored.shape, chunks=stored.chunks, dtype=bool)
            dask.compute(*stores.store_passes(stored, out, name, step))
            stored, done = out, done + step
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


def _row(label, whole, parts, size):
    print(
        f"{label:<34}{parts['seconds']:>8.2f}{parts['seconds'] / whole['seconds']:>10.2f}"
        f"{parts['peak'] / size:>10.2f}x"
    )


def main(argv):
    side = int(argv[0]) if argv else 32768
    chunk = int(argv[1]) if len(argv) > 1 else 4096
    cores = os.cpu_count() or 1
    workers = min(8, cores)
    folder = tempfile.mkdtemp(prefix="nbrmapc-chunked-", dir=os.environ.get("NBRMAPC_BENCH_DIR"))
    try:
        size = side * side
        sources = {}
        for each in (chunk, chunk // 2):
            sources[each] = os.path.join(folder, f"in-{each}.zarr")
            _write_image(sources[each], side, each)
        target = os.path.join(folder, "out.zarr")
        print(f"image {side}x{side} ({size / 2**30:.2f} GiB, one byte a pixel), {cores} cores")
        print(f"{'case':<34}{'seconds':>8}{'x numpy':>10}{'peak':>11}")
        for name, iterations in CASES:
            whole = _run("numpy", sources[chunk], target, name, iterations, 0, cores)
            print(f"{name} x{iterations}: numpy in memory{'':<14}{whole['seconds']:>8.2f}{1:>10.2f}"
                  f"{whole['peak'] / size:>10.2f}x")
            for each, threads in ((chunk, workers), (chunk, max(1, workers // 2)), (chunk // 2, workers)):
                parts = _run("store", sources[each], target, name, iterations, 0, threads)
                _row(f"  store, {each}^2 chunks, {threads} threads", whole, parts, size)
            parts = _run("array", sources[chunk], target, name, iterations, 0, cores)
            _row(f"  dask array, {chunk}^2, {cores} threads", whole, parts, size)
        print("peak: resident memory at its highest (interpreter included), as a multiple of the image's size")
        for kind, label in (("store", "store to store"), ("array", "dask array map_overlap")):
            threads = workers if kind == "store" else cores
            fused = _run(kind, sources[chunk], target, "erode", 10, 10, threads)
            separate = _run(kind, sources[chunk], target, "erode", 10, 1, threads)
            print(
                f"erode x10, {label}: one exchange {fused['seconds'] / 10:.3f} s a pass, "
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
