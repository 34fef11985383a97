"""Times erosions and openings by large footprints against cv2.erode, scipy.ndimage and one lookup pass.

On blob images (filled discs), one thread and all threads: the engine's footprint steps (through
the extension's footprint_steps, on the image's transpose as a C-order image goes in), cv2.erode
with the same kernel and a clear outside, scipy.ndimage.binary_erosion (one thread, the smaller
side only: it takes seconds), and nbrmapc.lookup(image, "erode") as the cost of one pass. In
every round each call is timed as the fastest of a few calls in a row (scipy's once), all of a
setting's calls in a new random order each round, so that a slow moment of the machine lands on
any of them alike; each ratio is taken within a round, and the best and worst round reported.
"""

import argparse
import json
import os
import sys
import timeit

import cv2
import numpy as np
import scipy.ndimage as ndi
from skimage import morphology

import nbrmapc
from nbrmapc import _host
from bench_images import blob_image

FOOTPRINTS = {
    "disk(15)": morphology.disk(15),
    "square(31)": morphology.square(31),
    "disk(31)": morphology.disk(31),
}


def engine(image, footprint, operation):
    stack = image.T[:, :, np.newaxis]
    return lambda: _host.footprint_steps(stack, footprint.T, [operation], 1, False)[:, :, 0].T


def calls(image, with_scipy):
    """(name, call) of every timed call of one setting."""
    pixels = image.view(np.uint8)
    found = [("lookup erode", lambda: nbrmapc.lookup(image, "erode"))]
    for name, footprint in FOOTPRINTS.items():
        footprint = footprint.astype(bool)
        kernel = footprint.astype(np.uint8)
        found.append((f"nbrmapc erosion {name}", engine(image, footprint, "erosion")))
        found.append((f"nbrmapc opening {name}", engine(image, footprint, "opening")))
        found.append(
            (
                f"cv2 erosion {name}",
                lambda k=kernel: cv2.erode(pixels, k, borderType=cv2.BORDER_CONSTANT, borderValue=0),
            )
        )
        if with_scipy:
            found.append((f"scipy erosion {name}", lambda f=footprint: ndi.binary_erosion(image, f)))
    return found


def check(image, with_scipy):
    """Every tool's erosion and opening equal bit for bit before anything is timed."""
    pixels = image.view(np.uint8)
    for name, footprint in FOOTPRINTS.items():
        footprint = footprint.astype(bool)
        ours = engine(image, footprint, "erosion")()
        theirs = cv2.erode(pixels, footprint.astype(np.uint8), borderType=cv2.BORDER_CONSTANT, borderValue=0)
        if not np.array_equal(ours, theirs.view(bool)):
            raise SystemExit(f"the engine and cv2.erode disagree on {name}")
        if with_scipy:
            if not np.array_equal(ours, ndi.binary_erosion(image, footprint)):
                raise SystemExit(f"the engine and scipy disagree on the erosion by {name}")
            opened = engine(image, footprint, "opening")()
            if not np.array_equal(opened, ndi.binary_opening(image, footprint)):
                raise SystemExit(f"the engine and scipy disagree on the opening by {name}")


def timed_rounds(named_calls, rounds, repeats, rng):
    """Per call, its seconds in each round; each call warmed up first for about a tenth of a second.
    The first call after another tool's runs slower (its memory handed back and fetched again), so a
    round takes the fastest of `repeats` calls in a row, except of a call that takes seconds."""
    for _, fn in named_calls:
        once = min(timeit.repeat(fn, number=1, repeat=1))
        timeit.repeat(fn, number=max(1, int(0.1 / once)), repeat=1)
    times = {name: [] for name, _ in named_calls}
    for _ in range(rounds):
        for k in rng.permutation(len(named_calls)):
            name, fn = named_calls[k]
            calls_in_a_row = 1 if name.startswith("scipy") else repeats
            times[name].append(min(timeit.repeat(fn, number=1, repeat=calls_in_a_row)))
    return times


def ratio_rows(times):
    """(label, per-round ratios) of the figures the goals are about."""
    rows = []
    for name in FOOTPRINTS:
        erosion = times[f"nbrmapc erosion {name}"]
        per_round = lambda other: [a / b for a, b in zip(erosion, times[other])]  # noqa: E731
        rows.append((f"erosion {name} / cv2.erode", per_round(f"cv2 erosion {name}")))
        rows.append((f"erosion {name} / lookup pass", per_round("lookup erode")))
        opening = times[f"nbrmapc opening {name}"]
        rows.append((f"opening {name} / erosion", [a / b for a, b in zip(opening, erosion)]))
        if f"scipy erosion {name}" in times:
            rows.append((f"erosion {name} / scipy", per_round(f"scipy erosion {name}")))
    return rows


def run_setting(side, image, threads, rounds, repeats, rng, with_scipy):
    cv2.setNumThreads(threads)
    with _host.ThreadLimit(threads):
        check(image, with_scipy)
        times = timed_rounds(calls(image, with_scipy), rounds, repeats, rng)
    print(f"\n{side}x{side} blobs, {threads} thread{'s' if threads > 1 else ''}: fastest round, ms")
    for name, seconds in times.items():
        print(f"  {name:<28} {min(seconds) * 1e3:10.2f}")
    print("  ratios within a round: best, worst")
    rows = ratio_rows(times)
    for label, ratios in rows:
        print(f"  {label:<36} {min(ratios):7.3f} {max(ratios):7.3f}")
    return {
        "side": side,
        "threads": threads,
        "seconds": {name: min(seconds) for name, seconds in times.items()},
        "ratios": {label: [min(ratios), max(ratios)] for label, ratios in rows},
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", help="a file to write the figures to")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of every call, in a new order each")
    parser.add_argument("--repeats", type=int, default=3, help="calls in a row per timing (fastest counts)")
    parser.add_argument("--sides", default="4096,16384", help="image sides, comma-separated (%(default)s)")
    parser.add_argument("--scipy-side", type=int, default=4096, help="the largest side scipy is timed on")
    args = parser.parse_args()
    rng = np.random.default_rng(0)
    figures = {"cv2_version": cv2.__version__, "cpus": os.cpu_count(), "settings": []}
    for side in (int(text) for text in args.sides.split(",")):
        image = blob_image(side, rng)
        for threads in (1, os.cpu_count()):
            with_scipy = threads == 1 and side <= args.scipy_side
            setting = run_setting(side, image, threads, args.rounds, args.repeats, rng, with_scipy)
            figures["settings"].append(setting)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
