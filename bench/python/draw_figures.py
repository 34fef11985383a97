"""Draws one benchmark run's JSON as a PNG: Gpix/s per case against floor A and floor B."""

import argparse
import json
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

from share_table import KINDS, shares  # noqa: E402


def gpix(side, seconds):
    return None if not seconds else side * side / seconds / 1e9


def setting_title(figures, side, threads):
    count = "all " + str(threads) if threads == figures["all_threads"] else str(threads)
    return f"{side}x{side}, {count} thread{'s' if threads > 1 else ''}"


def cases_of(figures, side, threads, target, forced):
    return [
        c
        for c in figures["cases"]
        if c["side"] == side and c["threads"] == threads and c["target"] == target and c["forced"] == forced
    ]


def table_names(figures):
    names = []
    for case in figures["cases"]:
        if case["table"] not in names:
            names.append(case["table"])
    return names


def draw_setting(axes, figures, side, threads, names):
    """Bars for random and blob images, with each case's floor A and floor B as marks."""
    cases = cases_of(figures, side, threads, figures["best_target"], False)
    rows = {name: k for k, name in enumerate(names)}
    height = 0.38
    for offset, pixels, colour in ((-height / 2, "random", "tab:blue"), (height / 2, "blobs", "tab:orange")):
        chosen = [c for c in cases if c["pixels"] == pixels]
        axes.barh(
            [rows[c["table"]] + offset for c in chosen],
            [gpix(side, c["seconds"]) or 0 for c in chosen],
            height=height,
            color=colour,
            label=f"nbrmapc, {pixels}",
        )
    floors = {c["table"]: c for c in cases if c["pixels"] == "random"}
    for key, marker, colour, label in (
        ("floor_a_seconds", "|", "black", "floor A (new host array)"),
        ("floor_b_seconds", "|", "grey", "floor B (pre-touched)"),
    ):
        points = [(gpix(side, c[key]), rows[name]) for name, c in floors.items() if c[key]]
        axes.scatter([p[0] for p in points], [p[1] for p in points], marker=marker, s=220, color=colour,
                     linewidths=2.5, label=label, zorder=3)
    axes.set_title(setting_title(figures, side, threads), fontsize=11)


def draw_targets(axes, figures, side, names):
    """Gpix/s of every compared target on random pixels, all threads."""
    threads = figures["all_threads"]
    targets = figures["compared_targets"]
    rows = {name: k for k, name in enumerate(names)}
    height = 0.8 / max(1, len(targets))
    colours = ["tab:green", "tab:purple", "tab:red", "tab:brown", "tab:olive"]
    for k, target in enumerate(targets):
        forced = target != figures["best_target"]
        chosen = [c for c in cases_of(figures, side, threads, target, forced) if c["pixels"] == "random"]
        axes.barh(
            [rows[c["table"]] - 0.4 + height * (k + 0.5) for c in chosen],
            [gpix(side, c["seconds"]) or 0 for c in chosen],
            height=height,
            color=colours[k % len(colours)],
            label=target + ("" if forced else " (dispatch's choice)"),
        )
    axes.set_title(f"{setting_title(figures, side, threads)}: targets, random pixels", fontsize=11)


def draw_kinds(axes, figures, old, side, threads):
    """Each kind of table's share of floor A, this run against the earlier one: bars from the
    lowest to the highest share among the kind's tables, and the goal as a line."""
    names = [kind for kind, _ in KINDS]
    old_threads = {1: 1, figures["all_threads"]: old["all_threads"]}.get(threads) if old else None
    runs = [("this run, " + figures["best_target"], figures, threads, figures["best_target"], "tab:blue", 0.2)]
    if old:
        runs.append(("earlier run, " + old["best_target"], old, old_threads, old["best_target"], "tab:gray", -0.2))
    for label, run, count, target, colour, offset in runs:
        rows, lows, widths = [], [], []
        for k, kind in enumerate(names):
            values = shares(run, kind, side, count, target)
            if values:
                rows.append(k + offset)
                lows.append(min(values))
                widths.append(max(values) - min(values) or 0.01)
        axes.barh(rows, widths, left=lows, height=0.36, color=colour, label=label)
    goal = 0.70 if threads == 1 else 0.90
    axes.axvline(goal, color="black", linestyle="--", linewidth=1, label=f"goal {goal:.2f}")
    axes.set_yticks(range(len(names)))
    axes.set_yticklabels(names, fontsize=8)
    axes.invert_yaxis()
    axes.set_xlim(0, 1.3)
    axes.grid(axis="x", alpha=0.3)
    axes.set_xlabel("share of floor A (floor A time / nbrmapc time)", fontsize=9)
    axes.set_title(f"{setting_title(figures, side, threads)}: share of floor A by table kind", fontsize=11)
    axes.legend(fontsize=8, loc="lower right")


def python_note(figures):
    python = figures.get("python")
    if not python:
        return ""
    parts = []
    for e in python["erode_one_thread"]:
        parts.append(f"{e['side']}² {e['pixels']}: {e['nbrmapc_seconds'] / e['cv2_seconds']:.2f}")
    text = "One thread, nbrmapc.apply(image, 'erode') time / cv2.erode time: " + ", ".join(parts)
    host = figures.get("host_call_16x16_seconds")
    costs = python["lookup_16x16_seconds"]
    calls = ", ".join(f"{layout} order {seconds * 1e6:.1f} µs" for layout, seconds in costs.items())
    text += f"\n16x16 lookup from Python: {calls}; the C++ host's call {host * 1e6:.1f} µs" if host else ""
    return text


def draw(figures, output, old=None):
    names = table_names(figures)
    sides, threads = figures["sides"], figures["threads"]
    columns = len(threads) + 1
    kind_threads = [t for t in (1, figures["all_threads"]) if t in threads]
    fig = plt.figure(figsize=(4.6 * columns, 0.30 * len(names) * len(sides) + 6.0))
    heights = [0.30 * len(names)] * len(sides) + [3.2]
    layout = fig.add_gridspec(len(sides) + 1, columns, height_ratios=heights)
    grid = [[fig.add_subplot(layout[r, c]) for c in range(columns)] for r in range(len(sides))]
    for row in grid:
        for axes in row:
            if axes is not grid[0][0]:
                axes.sharey(grid[0][0])
    for r, side in enumerate(sides):
        for c, count in enumerate(threads):
            draw_setting(grid[r][c], figures, side, count, names)
        draw_targets(grid[r][-1], figures, side, names)
    for row in grid:
        for axes in row:
            axes.set_yticks(range(len(names)))
            axes.set_yticklabels(names, fontsize=8)
            axes.grid(axis="x", alpha=0.3)
            axes.set_xlabel("Gpix/s", fontsize=9)
            axes.set_xlim(left=0)
    grid[0][0].invert_yaxis()  # the axes share one y axis: the first case on top
    grid[0][0].legend(fontsize=8, loc="lower right")
    grid[0][-1].legend(fontsize=8, loc="lower right")
    span = max(1, columns // len(kind_threads))
    for k, count in enumerate(kind_threads):
        axes = fig.add_subplot(layout[len(sides), k * span : (k + 1) * span])
        draw_kinds(axes, figures, old, sides[-1], count)
    fig.suptitle(
        f"nbrmapc through plgFunction against the memory-traffic floors, one run "
        f"({figures['best_target']} dispatch, {figures['all_threads']} threads at most)",
        fontsize=13,
    )
    note = python_note(figures)
    if note:
        fig.text(0.01, 0.005, note, fontsize=9, va="bottom")
    fig.tight_layout(rect=(0, 0.03 if note else 0, 1, 0.97))
    fig.savefig(output, dpi=80)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json", help="the benchmark's JSON file")
    parser.add_argument("png", help="the picture to write")
    parser.add_argument("--old", help="an earlier run's JSON file, drawn beside this one's shares of floor A")
    args = parser.parse_args()
    old = None
    if args.old:
        with open(args.old) as f:
            old = json.load(f)
    with open(args.json) as f:
        draw(json.load(f), args.png, old)
    print(f"Picture written to {args.png}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
