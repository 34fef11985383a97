"""Times nbrmapc.apply(image, "erode") against cv2.erode on one thread, and the Python per-call cost.

Adds its figures to the benchmark program's JSON file (the "python" entry), so
that one file holds the whole run: the same image sides, measured side by side.
"""

import argparse
import json
import sys
import timeit

import cv2
import numpy as np

import nbrmapc
from nbrmapc import _host
from bench_images import blob_image, random_image

SQUARE = np.ones((3, 3), dtype=np.uint8)


def cv2_erode(pixels):
    """Outside the image counts as clear, as in nbrmapc."""
    return cv2.erode(pixels, SQUARE, borderType=cv2.BORDER_CONSTANT, borderValue=0)


def best_seconds(fn, repeats):
    """The fastest of a few single calls, so that another process's burst does not count."""
    return min(timeit.repeat(fn, number=1, repeat=repeats))


def compare_erosion(side, name, image, repeats, rounds, rng):
    """Both erosions once per round, in a new random order each round, so that a slow moment of
    the machine lands on either side alike; the fastest round of each, and the rounds' ratios."""
    pixels = image.view(np.uint8)  # the same bytes, as OpenCV takes them
    with _host.ThreadLimit(1):
        if not np.array_equal(nbrmapc.apply(image, "erode").view(np.uint8), cv2_erode(pixels)):
            raise SystemExit(f"nbrmapc and cv2.erode disagree on the {side}x{side} {name} image")
        sides = {"nbrmapc": lambda: nbrmapc.apply(image, "erode"), "cv2": lambda: cv2_erode(pixels)}
        # The first calls of a process run slower (fresh scratch memory, caches, the clock rising):
        # both sides warm up for about a tenth of a second before any call is timed.
        for fn in sides.values():
            timeit.repeat(fn, number=max(1, int(0.1 / best_seconds(fn, 1))), repeat=1)
        times = {tool: [] for tool in sides}
        for _ in range(rounds):
            for tool in rng.permutation(list(sides)):
                times[tool].append(best_seconds(sides[tool], repeats))
    ratios = [ours / theirs for ours, theirs in zip(times["nbrmapc"], times["cv2"])]
    t_ours, t_cv2 = min(times["nbrmapc"]), min(times["cv2"])
    label = f"erode {side}x{side} {name}"
    figures = f"nbrmapc {t_ours * 1e3:9.2f} ms   cv2 {t_cv2 * 1e3:9.2f} ms"
    print(f"{label:<26} {figures}   nbrmapc/cv2 {t_ours / t_cv2:5.2f} (rounds {min(ratios):.2f} to {max(ratios):.2f})")
    return {
        "side": side,
        "pixels": name,
        "nbrmapc_seconds": t_ours,
        "cv2_seconds": t_cv2,
        "ratio_lowest": min(ratios),
        "ratio_highest": max(ratios),
    }


def per_call_seconds(fn):
    """Seconds per call of a call that takes microseconds: the best of several long runs."""
    number = 20000
    return min(timeit.repeat(fn, number=number, repeat=7)) / number


def call_costs(host_call):
    image = np.random.default_rng(1).random((16, 16)) < 0.5
    life = nbrmapc.table("life")
    layouts = {"Fortran": np.asfortranarray(image), "C": np.ascontiguousarray(image)}
    costs = {}
    for layout, pixels in layouts.items():
        seconds = per_call_seconds(lambda: nbrmapc.lookup(pixels, life))
        extra = ""
        if host_call is not None:
            extra = f", {(seconds - host_call) * 1e6:.2f} us more than the C++ host's call"
        print(f"lookup 16x16 {layout:<8} {seconds * 1e6:6.2f} us per call{extra}")
        costs[layout] = seconds
    return costs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", required=True, help="the benchmark program's JSON file, updated in place")
    parser.add_argument("--repeats", type=int, default=5, help="calls per erosion timing (the fastest counts)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of both erosions, in a new order each")
    parser.add_argument(
        "--sides", default="1024,4096,16384", help="image sides for the erosion, comma-separated (default %(default)s)"
    )
    args = parser.parse_args()
    with open(args.json) as f:
        figures = json.load(f)
    cv2.setNumThreads(1)
    rng = np.random.default_rng(0)
    print("One thread each: cv2.erode (3-by-3 square, outside clear) against nbrmapc.apply(image, 'erode')")
    erosion = []
    for side in (int(text) for text in args.sides.split(",")):
        for name, make in (("random", random_image), ("blobs", blob_image)):
            erosion.append(compare_erosion(side, name, make(side, rng), args.repeats, args.rounds, rng))
    host_call = figures.get("host_call_16x16_seconds")
    costs = call_costs(host_call)
    figures["python"] = {
        "erode_one_thread": erosion,
        "lookup_16x16_seconds": costs,
        "cv2_version": cv2.__version__,
    }
    with open(args.json, "w") as f:
        json.dump(figures, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
