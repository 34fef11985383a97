"""Times, on one core, ten erosions, ten `life` generations and `thin` until stable against one lookup pass.

The shares the packed pass's programs decide: pin the process to one core (`taskset -c N`) so that
the figures are per core. Every round runs the floor (one lookup pass of the same image) and the
cases in a new random order; each case's share of the floor is taken in its own round, and the
best and worst of the rounds are reported. Run it with one build's package, then another's, to
compare programs: the shares, not the times, are what stays comparable on a loaded machine.
"""

import argparse
import json
import os
import random
import time

import numpy as np

import nbrmapc
from nbrmapc import _host
from bench_images import blob_image


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--json", default=None)
    parser.add_argument("--label", default="")
    args = parser.parse_args()
    rng = np.random.default_rng(15)
    blobs = blob_image(args.side, rng, smallest_radius=16)
    soup = rng.random((args.side, args.side), dtype=np.float32) < 0.5
    erode, life = nbrmapc.table("erode"), nbrmapc.table("life")
    cases = {
        "floor: one lookup pass (blobs)": lambda: nbrmapc.lookup(blobs, erode),
        "floor: one lookup pass (soup)": lambda: nbrmapc.lookup(soup, life),
        "apply(blobs, 'erode', 10)": lambda: nbrmapc.apply(blobs, "erode", 10),
        "apply(soup, 'life', 10)": lambda: nbrmapc.apply(soup, "life", 10),
        "apply(blobs, 'thin', None)": lambda: nbrmapc.apply(blobs, "thin", None),
    }
    floors = {"apply(blobs, 'erode', 10)": "floor: one lookup pass (blobs)",
              "apply(soup, 'life', 10)": "floor: one lookup pass (soup)",
              "apply(blobs, 'thin', None)": "floor: one lookup pass (blobs)"}
    with _host.ThreadLimit(1):
        for name, table in (("erode", erode), ("life", life)):
            image = blobs if name == "erode" else soup
            chained = image
            for _ in range(10):
                chained = nbrmapc.lookup(chained, table)
            if not np.array_equal(nbrmapc.apply(image, name, 10), chained):
                raise SystemExit(f"ten {name}: the engine and the lookups disagree")
        times = {name: [] for name in cases}
        order = random.Random(27)
        for _ in range(args.rounds):
            names = list(cases)
            order.shuffle(names)
            for name in names:
                start = time.perf_counter()
                cases[name]()
                times[name].append(time.perf_counter() - start)
    affinity = sorted(os.sched_getaffinity(0))
    print(f"\n{args.label} one thread, cores {affinity}, {args.side} by {args.side}, {args.rounds} rounds,"
          f" load {os.getloadavg()[0]:.1f}")
    figures = {"label": args.label, "side": args.side, "cores": affinity, "load": os.getloadavg(), "cases": {}}
    for name, seconds in times.items():
        row = {"best_seconds": min(seconds), "worst_seconds": max(seconds)}
        line = f"  {name:<34} {min(seconds) * 1e3:8.2f} .. {max(seconds) * 1e3:8.2f} ms"
        if name in floors:
            shares = [s / f for s, f in zip(seconds, times[floors[name]])]
            row.update(best_share_of_floor=min(shares), worst_share_of_floor=max(shares),
                       median_share_of_floor=float(np.median(shares)))
            line += f"   x floor {min(shares):5.2f} .. {max(shares):5.2f} (median {np.median(shares):5.2f})"
        figures["cases"][name] = row
        print(line)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out, indent=1)


if __name__ == "__main__":
    main()
