"""Times repeated passes on the multi-pass engine against one plug-in pass, a loop of lookups and cv2.

Every group interleaves its floor (one plug-in pass over the same image) with its cases in a new
random order each round, and reports the best and worst of the rounds, as times and as shares
of the floor measured in the same round. Peak memory is measured in a child process from its
own high-water mark. Writes the figures as JSON.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import time

import cv2
import numpy as np

import nbrmapc
from nbrmapc import _host
from bench_images import blob_image

SQUARE = np.ones((3, 3), dtype=np.uint8)
HERE = os.path.dirname(os.path.abspath(__file__))


def text_page():
    """The example scan thresholded (dark text set) and tiled to a 300 dpi letter page, 3300 by 2550."""
    from PIL import Image

    scan = np.asarray(Image.open(os.path.join(HERE, "..", "..", "examples", "images", "scan.png"))) < 128
    reps = (-(-3300 // scan.shape[0]), -(-2550 // scan.shape[1]))
    return np.ascontiguousarray(np.tile(scan, reps)[:3300, :2550])


def lookup_loop_until_stable(image, name):
    """Lookups pass after pass with a comparison after every round: what apply did before the engine."""
    tables = [nbrmapc.table(t) if isinstance(t, str) else t for t in nbrmapc.sequence(name)]
    current, rounds = image, 0
    while True:
        following = current
        for table in tables:
            following = nbrmapc.lookup(following, table)
        if np.array_equal(following, current):
            return current, rounds
        current, rounds = following, rounds + 1


def interleaved(entries, rounds, seed):
    """Seconds of every entry in every round, entries run in a new random order each round."""
    order = random.Random(seed)
    times = {name: [] for name in entries}
    for _ in range(rounds):
        names = list(entries)
        order.shuffle(names)
        for name in names:
            start = time.perf_counter()
            entries[name]()
            times[name].append(time.perf_counter() - start)
    return times


def report(group, floor, times):
    """Best and worst seconds of each entry, and of its share of the floor of the same round."""
    rows = {}
    print(f"\n{group}")
    for name, seconds in times.items():
        shares = [s / f for s, f in zip(seconds, times[floor])]
        rows[name] = {
            "best_seconds": min(seconds),
            "worst_seconds": max(seconds),
            "best_share_of_floor": min(shares),
            "worst_share_of_floor": max(shares),
        }
        print(
            f"  {name:<44} {min(seconds) * 1e3:9.2f} .. {max(seconds) * 1e3:9.2f} ms"
            f"   x floor {min(shares):6.2f} .. {max(shares):6.2f}"
        )
    return {"floor": floor, "entries": rows}


def agree(a, b, what):
    if not np.array_equal(a, b):
        raise SystemExit(f"{what}: the results disagree")


def repeated_passes(sides, rounds, rng):
    groups = []
    images = {}
    for side in sides:
        images[f"blobs {side}"] = blob_image(side, rng, smallest_radius=16)
        images[f"random 50% {side}"] = rng.random((side, side), dtype=np.float32) < 0.5
    for threads in (None, 1):
        for label, image in images.items():
            name = "life" if label.startswith("random") else "erode"
            table = nbrmapc.table(name)
            chained = image
            for _ in range(10):
                chained = nbrmapc.lookup(chained, table)
            agree(nbrmapc.apply(image, name, 10), chained, f"ten {name} on {label}")
            del chained
            entries = {
                "floor: one lookup pass": lambda: nbrmapc.lookup(image, table),
                f"apply(image, {name!r}, 10)": lambda: nbrmapc.apply(image, name, 10),
            }
            limit = _host.ThreadLimit(threads) if threads else None
            with limit if limit else _nothing():
                times = interleaved(entries, rounds, seed=len(groups))
            where = "1 thread" if threads else f"{_host.thread_count()} threads"
            groups.append(report(f"ten {name} passes, {label}, {where}", "floor: one lookup pass", times))
    return groups


class _nothing:
    def __enter__(self):
        return self

    def __exit__(self, *args):
        return False


def until_stable(rounds, rng):
    groups = []
    pictures = (("blobs 4096", blob_image(4096, rng, smallest_radius=16)), ("text page 3300x2550", text_page()))
    for label, image in pictures:
        looped, rounds_looped = lookup_loop_until_stable(image, "thin")
        fused, rounds_fused = nbrmapc.apply(image, "thin", None)
        agree(fused, looped, f"thin until stable on {label}")
        assert rounds_fused == rounds_looped
        table = nbrmapc.table("erode")
        entries = {
            "floor: one lookup pass": lambda: nbrmapc.lookup(image, table),
            "lookup loop, compared every round": lambda: lookup_loop_until_stable(image, "thin"),
            "apply(image, 'thin', None)": lambda: nbrmapc.apply(image, "thin", None),
        }
        times = interleaved(entries, rounds, seed=100 + len(groups))
        group = report(f"thin until stable ({rounds_fused} rounds), {label}", "floor: one lookup pass", times)
        group["rounds"] = rounds_fused
        groups.append(group)
    return groups


def tiny_planes(rounds, rng):
    """planes=True over stacks of many small planes, which the engine stacks into shared tiles."""
    groups = []
    for shape in ((10**6, 1, 1), (62500, 4, 4), (70000, 3, 5)):
        # Planes first, over memory whose rows are one byte apart: the engine reads it as it lies.
        count, rows, columns = shape
        stack = np.moveaxis(np.asfortranarray(rng.random((rows, columns, count)) < 0.5), 2, 0)
        table = nbrmapc.table("erode")
        chained = stack
        for _ in range(10):
            chained = nbrmapc.lookup(chained, table, planes=True)
        agree(nbrmapc.apply(stack, "erode", 10, planes=True), chained, f"ten erosions of {shape} planes")
        entries = {
            "floor: one lookup pass, planes=True": lambda: nbrmapc.lookup(stack, table, planes=True),
            "apply(stack, 'erode', 1, planes=True)": lambda: nbrmapc.apply(stack, "erode", 1, planes=True),
            "apply(stack, 'erode', 10, planes=True)": lambda: nbrmapc.apply(stack, "erode", 10, planes=True),
        }
        times = interleaved(entries, rounds, seed=300 + len(groups))
        groups.append(report(f"erosions of a {shape} stack, plane by plane", "floor: one lookup pass, planes=True", times))
    return groups


def against_opencv(rounds, rng):
    image = blob_image(4096, rng, smallest_radius=16)
    pixels = image.view(np.uint8)
    cv2.setNumThreads(1)

    def cv2_erode():
        return cv2.erode(pixels, SQUARE, iterations=10, borderType=cv2.BORDER_CONSTANT, borderValue=0)

    with _host.ThreadLimit(1):
        agree(nbrmapc.apply(image, "erode", 10).view(np.uint8), cv2_erode(), "ten erosions against cv2")
        table = nbrmapc.table("erode")
        entries = {
            "floor: one lookup pass": lambda: nbrmapc.lookup(image, table),
            "apply(image, 'erode', 10)": lambda: nbrmapc.apply(image, "erode", 10),
            "cv2.erode(..., iterations=10)": cv2_erode,
        }
        times = interleaved(entries, rounds, seed=200)
    return [report("ten erosions of blobs 4096, one core, against OpenCV", "floor: one lookup pass", times)]


PEAK_CHILD = """
import sys, numpy as np, nbrmapc
side, name, iterations = int(sys.argv[1]), sys.argv[2], sys.argv[3]
image = np.zeros((side, side), dtype=bool)
image[side // 4 : 3 * side // 4, side // 4 : 3 * side // 4] = True
image[::7, ::5] = True
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
open("/proc/self/clear_refs", "w").write("5")  # the high-water mark starts again from here
before = hwm()
result = nbrmapc.apply(image, name, None if iterations == "None" else int(iterations))
print(hwm() - before)
"""


def peak_memory():
    rows = []
    for side, name, iterations in ((16384, "erode", "10"), (8192, "thin", "None")):
        env = dict(os.environ)
        grown = int(subprocess.check_output([sys.executable, "-c", PEAK_CHILD, str(side), name, iterations], env=env))
        image_bytes = side * side
        rows.append({"side": side, "table": name, "iterations": iterations, "growth_bytes": grown,
                     "image_bytes": image_bytes})
        print(f"  peak growth of apply(image, {name!r}, {iterations}) at {side}^2: {grown / image_bytes:5.2f} images"
              " (the output is 1.00)")
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--json", default="passes-bench.json")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--sides", type=int, nargs="+", default=[8192, 16384])
    args = parser.parse_args()
    rng = np.random.default_rng(15)
    figures = {"threads": _host.thread_count(), "vector_targets": _host.vector_targets()}
    figures["repeated"] = repeated_passes(args.sides, args.rounds, rng)
    figures["until_stable"] = until_stable(args.rounds, rng)
    figures["tiny_planes"] = tiny_planes(args.rounds, rng)
    figures["opencv"] = against_opencv(args.rounds, rng)
    print("\npeak memory")
    figures["peak_memory"] = peak_memory()
    with open(args.json, "w") as out:
        json.dump(figures, out, indent=1, default=str)


if __name__ == "__main__":
    main()
