"""Peak memory of the in-memory footprint operations against the goal: the input, the output and
the tiles in flight.

Each case runs in a fresh process on a SIDE-by-SIDE blob image (default 16384, one byte a
pixel). Once the image is built the process's high-water mark of resident memory is reset
(Linux's /proc/self/clear_refs), so the figure is what the call itself adds to the memory that
already holds the input: the output (one image) and whatever the call holds while it runs. The
goal is one image plus the tiles in flight; the report gives the call's peak as a multiple of
the image's size, and what lies beyond the output in MiB.

Arguments: [SIDE] [--json FILE] (every case's figures, in bytes).
"""

import argparse
import json
import os
import subprocess
import sys

CASES = [
    # label, operation, footprint, iterations, layout, threads (0: all cores)
    ("erosion disk(15)", "erosion", "disk:15", 1, "F", 0),
    ("erosion disk(15), 1 thread", "erosion", "disk:15", 1, "F", 1),
    ("erosion disk(15), C order", "erosion", "disk:15", 1, "C", 0),
    ("erosion square(31)", "erosion", "square:31", 1, "F", 0),
    ("erosion disk(31)", "erosion", "disk:31", 1, "F", 0),
    ("opening disk(15)", "opening", "disk:15", 1, "F", 0),
    ("erosion disk(31) x10", "erosion", "disk:31", 10, "F", 0),
    ("erosion disk(15), uint8 0/1", "erosion", "disk:15", 1, "uint8", 0),
]


def _status(field):
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} in /proc/self/status")


def _child(side, operation, footprint, iterations, layout, threads):
    import numpy as np

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from bench_images import blob_image

    import nbrmapc
    from nbrmapc import _host
    from nbrmapc.morphology.footprints import named_footprint

    image = blob_image(side, np.random.default_rng(20240611))
    if layout == "F":
        image = np.asfortranarray(image)
    elif layout == "uint8":
        image = image.view(np.uint8)
    shape = named_footprint(footprint)
    nbrmapc.erosion(np.zeros((64, 64), dtype=bool), shape)  # the plug-in and the engine loaded
    before = _status("VmRSS")
    with open("/proc/self/clear_refs", "w", encoding="ascii") as clear:
        clear.write("5")  # the high-water mark starts again from the resident size now
    with _host.ThreadLimit(threads or os.cpu_count()):
        result = getattr(nbrmapc, operation)(image, shape, iterations=iterations)
    peak = _status("VmHWM")
    print(json.dumps({"before": before, "peak": peak, "image": image.nbytes, "set": int(result.sum())}))


def _run(side, case):
    _, operation, footprint, iterations, layout, threads = case
    command = [sys.executable, __file__, "--child", str(side), operation, footprint, str(iterations), layout]
    done = subprocess.run(command + [str(threads)], capture_output=True, text=True, check=True)
    return json.loads(done.stdout.splitlines()[-1])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("side", nargs="?", type=int, default=16384)
    parser.add_argument("--json", metavar="FILE")
    args = parser.parse_args(argv)
    side, size = args.side, args.side * args.side
    print(f"blob image {side}x{side} ({size / 2**20:.0f} MiB, one byte a pixel), {os.cpu_count()} cores")
    print(f"{'case':<32}{'call peak':>12}{'x image':>10}{'beyond output':>16}")
    found = {}
    for case in CASES:
        figures = _run(side, case)
        extra = figures["peak"] - figures["before"]
        beyond = extra - size
        found[case[0]] = {"peak_bytes": extra, "image_bytes": size, "beyond_output_bytes": beyond}
        print(f"{case[0]:<32}{extra / 2**20:>9.0f} MiB{extra / size:>10.2f}{beyond / 2**20:>12.1f} MiB")
    print("call peak: resident memory the call adds at its highest to the process holding the input")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as file:
            json.dump({"side": side, "cores": os.cpu_count(), "cases": found}, file, indent=1)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        side, operation, footprint, iterations, layout, threads = sys.argv[2:8]
        _child(int(side), operation, footprint, int(iterations), layout, int(threads))
    else:
        main(sys.argv[1:])
