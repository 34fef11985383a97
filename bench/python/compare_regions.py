"""Times connected regions against OpenCV on one thread and against one lookup pass on all threads.

One thread, 4096-by-4096 blobs: labels (8-connected) against cv2.connectedComponents, and filled
holes (4-connected clear pixels, scipy's default) against the usual flood fill from the edge with
cv2.floodFill (the image padded by a clear frame, filled from a corner, the unreached pixels
set). All threads, 8192-by-8192: labels, filled holes and a propagation along a spiral corridor
(one path of a third of the pixels) against one nbrmapc.lookup(image, "erode") pass. Store to
store (--store-side, 0 to skip): a bool Zarr store of blobs labelled (8-connected, into int32) and
its holes filled chunk by chunk by nbrmapc.stores, against the store's copy floor, the same
chunks decompressed and compressed again by dask.array.from_zarr(IN).to_zarr(OUT); each a process
of its own on 8 threads, timed from its first read to its last write, with its peak resident
memory. Each group runs its cases in a new random order each round and reports the best and
worst of the rounds, as times and as ratios to the reference of the same round. Every result is
checked before timing (a store's against the in-memory function where the image fits).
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

import cv2
import numpy as np
from skimage.data import binary_blobs

import nbrmapc
from nbrmapc import _host


def blobs(side, seed):
    """Smooth blobs with holes of their own, about half the pixels, of about 80 pixels across."""
    return binary_blobs(side, blob_size_fraction=80 / side, volume_fraction=0.5, seed=seed)


def spiral(side, pitch=3):
    """One path winding inwards from the top-left corner, `pitch` rows or columns between turns."""
    image = np.zeros((side, side), dtype=bool)
    r = c = turn = 0
    image[0, 0] = True
    length = side - 1
    steps = [(0, 1), (1, 0), (0, -1), (-1, 0)]
    while length > 0:
        dr, dc = steps[turn % 4]
        image[r + dr * np.arange(1, length + 1), c + dc * np.arange(1, length + 1)] = True
        r, c = r + dr * length, c + dc * length
        if turn >= 2 and turn % 2 == 0:
            length -= pitch
        turn += 1
    return image


def cv2_fill_holes(pixels):
    """A flood fill of the clear pixels from outside the image: what it does not reach is set."""
    framed = np.zeros((pixels.shape[0] + 2, pixels.shape[1] + 2), dtype=np.uint8)
    framed[1:-1, 1:-1] = pixels
    cv2.floodFill(framed, None, (0, 0), 2, flags=4)
    return framed[1:-1, 1:-1] != 2


def same_partition(labels, count, other, other_count):
    """Whether two labellings cut the image into the same components, numbered differently."""
    if count != other_count:
        return False
    pairs = np.unique(labels.astype(np.int64) * (other_count + 1) + other)
    return pairs.size == count + 1 and np.array_equal(pairs // (other_count + 1), np.arange(count + 1))


def interleaved(entries, rounds, seed):
    """Seconds of every entry in every round, entries run in a new random order each round."""
    order = random.Random(seed)
    for fn in entries.values():  # warm up: scratch memory, caches, the clock
        fn()
    times = {name: [] for name in entries}
    for _ in range(rounds):
        names = list(entries)
        order.shuffle(names)
        for name in names:
            start = time.perf_counter()
            entries[name]()
            times[name].append(time.perf_counter() - start)
    return times


def report(group, pairs, times):
    """Best and worst seconds of each entry, and of its ratio to its reference in the same round."""
    print(f"\n{group}")
    rows = {}
    for name, reference in pairs.items():
        ratios = [s / r for s, r in zip(times[name], times[reference])]
        rows[name] = {
            "reference": reference,
            "best_seconds": min(times[name]),
            "worst_seconds": max(times[name]),
            "best_ratio": min(ratios),
            "worst_ratio": max(ratios),
        }
        print(
            f"  {name:<34} {min(times[name]) * 1e3:8.2f} .. {max(times[name]) * 1e3:8.2f} ms"
            f"   / {reference:<28} {min(ratios):5.2f} .. {max(ratios):5.2f}"
        )
    for name in set(pairs.values()):
        print(f"  {name:<34} {min(times[name]) * 1e3:8.2f} .. {max(times[name]) * 1e3:8.2f} ms")
    return rows


def one_thread(side, rounds, seed):
    image = blobs(side, seed)
    pixels = image.view(np.uint8)
    cv2.setNumThreads(1)
    with _host.ThreadLimit(1):
        labels, count = _host.label_regions(image, 8)
        their_count, theirs = cv2.connectedComponents(pixels, connectivity=8, ltype=cv2.CV_32S)
        if not same_partition(labels, count, theirs, their_count - 1):
            raise SystemExit("label_regions and cv2.connectedComponents disagree")
        if not np.array_equal(_host.fill_holes(image, 4), cv2_fill_holes(pixels)):
            raise SystemExit("fill_holes and the flood fill disagree")
        entries = {
            "label_regions, 8": lambda: _host.label_regions(image, 8),
            "cv2.connectedComponents, 8": lambda: cv2.connectedComponents(
                pixels, connectivity=8, ltype=cv2.CV_32S
            ),
            "fill_holes, 4": lambda: _host.fill_holes(image, 4),
            "cv2.floodFill from the edge, 4": lambda: cv2_fill_holes(pixels),
        }
        times = interleaved(entries, rounds, seed)
    pairs = {
        "label_regions, 8": "cv2.connectedComponents, 8",
        "fill_holes, 4": "cv2.floodFill from the edge, 4",
    }
    return report(f"One thread, {side}x{side} blobs ({count} components)", pairs, times)


def all_threads(side, rounds, seed):
    image = blobs(side, seed)
    corridor = spiral(side)
    start = np.zeros_like(corridor)
    start[0, 0] = True
    if not np.array_equal(_host.propagate_regions(start, corridor, 4), corridor):
        raise SystemExit("the propagation along the spiral stopped short")
    erode = nbrmapc.table("erode")
    entries = {
        "lookup erode": lambda: nbrmapc.lookup(image, erode),
        "label_regions, 8": lambda: _host.label_regions(image, 8),
        "label_regions, 4": lambda: _host.label_regions(image, 4),
        "fill_holes, 4": lambda: _host.fill_holes(image, 4),
        "clear_border, 8": lambda: _host.clear_border(image, 8),
        "remove_small_objects 64, 4": lambda: _host.remove_small_objects(image, 64, 4),
        "lookup erode, spiral": lambda: nbrmapc.lookup(corridor, erode),
        "propagate_regions, spiral": lambda: _host.propagate_regions(start, corridor, 4),
    }
    times = interleaved(entries, rounds, seed)
    pairs = {name: "lookup erode" for name in entries if name != "lookup erode" and "spiral" not in name}
    pairs["propagate_regions, spiral"] = "lookup erode, spiral"
    threads = _host.thread_count()
    share = np.count_nonzero(corridor) / corridor.size
    title = f"All {threads} threads, {side}x{side} blobs; the spiral a path of {share:.0%} of the pixels"
    return report(title, pairs, times)


STORE_THREADS = 8
STORE_CASES = {
    "copy floor": None,
    "store_label, 8": "label",
    "store_fill_holes, 4": "fill_holes",
}


def write_blob_store(path, side, chunk, seed):
    """A bool store of `side` squared blobs, written a band of chunks at a time from tiles of 4096
    squared blobs, each tile flipped by its place so that no two neighbours match."""
    import zarr

    tile_side = min(side, 4096)
    tile = blobs(tile_side, seed)
    stored = zarr.open(path, mode="w", shape=(side, side), chunks=(chunk, chunk), dtype=bool)
    tiles = -(-side // tile_side)
    for band in range(0, side, tile_side):
        rows = min(tile_side, side - band)
        row = np.concatenate(
            [(tile[::-1] if (band // tile_side + k) % 2 else tile)[:, :: 1 if k % 2 else -1] for k in range(tiles)],
            axis=1,
        )
        stored[band : band + rows] = row[:rows, :side]


def run_store_case(case, source, target):
    """In this process: one store case, printing its seconds and peak resident memory as JSON."""
    import dask
    import zarr

    dask.config.set(scheduler="threads", num_workers=STORE_THREADS)
    began = time.perf_counter()
    if STORE_CASES[case] is None:
        import dask.array as da

        da.from_zarr(source).to_zarr(target, overwrite=True)
    else:
        import nbrmapc.stores

        image = zarr.open(source, mode="r")
        operation = STORE_CASES[case]
        dtype = np.int32 if operation == "label" else bool
        out = zarr.open(target, mode="w", shape=image.shape, chunks=image.chunks, dtype=dtype)
        if operation == "label":
            tasks = nbrmapc.stores.store_label(image, out, connectivity=8)
        else:
            tasks = nbrmapc.stores.store_fill_holes(image, out, connectivity=4)
        dask.compute(*tasks)
    seconds = time.perf_counter() - began
    # VmHWM is this process's own peak; ru_maxrss would count the parent's at the fork.
    with open("/proc/self/status", encoding="ascii") as status:
        peak = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))
    print(json.dumps({"seconds": seconds, "peak_bytes": peak}))


def store_to_store(side, chunk, rounds, seed):
    import zarr

    folder = tempfile.mkdtemp(prefix="nbrmapc-regions-", dir=os.environ.get("NBRMAPC_BENCH_DIR"))
    try:
        source = os.path.join(folder, "in.zarr")
        write_blob_store(source, side, chunk, seed)

        def run(case):
            target = os.path.join(folder, "out.zarr")
            command = [sys.executable, os.path.abspath(__file__), "--store-case", case, source, target]
            done = subprocess.run(command, check=True, capture_output=True, text=True)
            found = json.loads(done.stdout.splitlines()[-1])
            if side <= 8192 and STORE_CASES[case]:
                image = zarr.open(source, mode="r")[...]
                written = zarr.open(target, mode="r")[...]
                want = (
                    nbrmapc.label(image, connectivity=8)[0] if STORE_CASES[case] == "label"
                    else nbrmapc.fill_holes(image)
                )
                if not np.array_equal(written, want):
                    raise SystemExit(f"{case} from store to store differs from the in-memory result")
            shutil.rmtree(target, ignore_errors=True)
            return found

        order = random.Random(seed)
        for case in STORE_CASES:  # checked once each, and the page cache warmed
            run(case)
        times = {case: [] for case in STORE_CASES}
        peaks = {case: [] for case in STORE_CASES}
        for _ in range(rounds):
            names = list(STORE_CASES)
            order.shuffle(names)
            for case in names:
                found = run(case)
                times[case].append(found["seconds"])
                peaks[case].append(found["peak_bytes"])
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    pairs = {case: "copy floor" for case in STORE_CASES if STORE_CASES[case]}
    title = f"Store to store, {side}x{side} blobs, chunks {chunk}, {STORE_THREADS} threads"
    rows = report(title, pairs, times)
    chunk_bytes = chunk * chunk
    for case in STORE_CASES:
        print(f"  {case:<34} peak {max(peaks[case]) / 2**20:8.0f} MiB"
              f" = {max(peaks[case]) / chunk_bytes:6.1f} bool chunks ({side * side / 2**20:.0f} MiB image)")
        rows.setdefault(case, {})["peak_bytes"] = max(peaks[case])
    return rows


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--store-case":
        run_store_case(*sys.argv[2:])
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", help="where to write the figures")
    parser.add_argument("--rounds", type=int, default=9, help="rounds of every case, in a new order each")
    parser.add_argument("--one-thread-side", type=int, default=4096)
    parser.add_argument("--all-threads-side", type=int, default=8192)
    parser.add_argument("--store-side", type=int, default=32768, help="0 skips the store group")
    parser.add_argument("--store-chunk", type=int, default=2048)
    parser.add_argument("--store-rounds", type=int, default=3)
    parser.add_argument("--only-stores", action="store_true", help="run the store group alone")
    args = parser.parse_args()
    figures = {"cv2_version": cv2.__version__}
    if not args.only_stores:
        figures["one_thread"] = one_thread(args.one_thread_side, args.rounds, 1)
        figures["all_threads"] = all_threads(args.all_threads_side, args.rounds, 2)
    if args.store_side:
        figures["store_to_store"] = store_to_store(args.store_side, args.store_chunk, args.store_rounds, 3)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
