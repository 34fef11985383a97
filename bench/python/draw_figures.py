"""Draws one benchmark run's JSON as PNGs: Gpix/s per case against floor A and floor B, and the shares of floor A.

One picture per image side (a panel per thread count), one of the compared vector targets and
one of each kind of table's share of floor A, each narrow enough to read at a documentation
page's width: PREFIX-SIDE.png, PREFIX-targets.png and PREFIX-kinds.png.
"""

import argparse
import json
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

from share_table import KINDS, shares  # noqa: E402

# A documentation page's text column is about 740 CSS pixels wide: drawn that wide, a figure is
# shown at its own size and its 9-point labels stay 12 pixels tall.
WIDTH_INCHES = 7.4
DPI = 100
LABEL_SIZE = 9
TITLE_SIZE = 11
# Height per table row of the speed panels, and the room left for titles, axes and the legend.
ROW_INCHES = 0.2
FRAME_INCHES = 1.9


def gpix(side, seconds):
    return None if not seconds else side * side / seconds / 1e9


def threads_title(figures, threads):
    count = "all " + str(threads) if threads == figures["all_threads"] else str(threads)
    return f"{count} thread{'s' if threads > 1 else ''}"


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
    for offset, pixels, colour, label in (
        (-height / 2, "random", "tab:blue", "nbrmapc, random pixels"),
        (height / 2, "blobs", "tab:orange", "nbrmapc, solid blobs"),
    ):
        chosen = [c for c in cases if c["pixels"] == pixels]
        axes.barh(
            [rows[c["table"]] + offset for c in chosen],
            [gpix(side, c["seconds"]) or 0 for c in chosen],
            height=height,
            color=colour,
            label=label,
        )
    floors = {c["table"]: c for c in cases if c["pixels"] == "random"}
    for key, colour, label in (
        ("floor_a_seconds", "black", "floor A (new host array)"),
        ("floor_b_seconds", "grey", "floor B (pre-touched)"),
    ):
        points = [(gpix(side, c[key]), rows[name]) for name, c in floors.items() if c[key]]
        axes.scatter([p[0] for p in points], [p[1] for p in points], marker="|", s=90, color=colour,
                     linewidths=2, label=label, zorder=3)
    axes.set_title(threads_title(figures, threads), fontsize=TITLE_SIZE)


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
    axes.set_title(f"{side}x{side}", fontsize=TITLE_SIZE)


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
    axes.axvline(goal, color="black", linestyle="--", linewidth=1, label="goal")
    axes.set_yticks(range(len(names)))
    axes.set_yticklabels(names, fontsize=LABEL_SIZE)
    axes.tick_params(axis="x", labelsize=LABEL_SIZE)
    axes.invert_yaxis()
    axes.set_xlim(0, 1.3)
    axes.grid(axis="x", alpha=0.3)
    axes.set_title(f"{side}x{side}, {threads_title(figures, threads)} (goal {goal:.2f})", fontsize=TITLE_SIZE)


def speed_axes(figure, panels, names):
    """A row of panels sharing one axis of table names, the first table on top."""
    grid = figure.subplots(1, panels, sharey=True)
    grid = list(grid) if panels > 1 else [grid]
    for axes in grid:
        axes.set_yticks(range(len(names)))
        axes.set_yticklabels(names, fontsize=LABEL_SIZE - 1)
        axes.tick_params(axis="x", labelsize=LABEL_SIZE)
        axes.grid(axis="x", alpha=0.3)
        axes.set_xlabel("Gpix/s", fontsize=LABEL_SIZE)
    grid[0].invert_yaxis()
    return grid


def legend_on_top(figure, axes, columns):
    """The panels' shared legend between the figure's title and its panels."""
    handles, labels = axes.get_legend_handles_labels()
    # Bars first: they are what the panels measure, the marks and lines what they are measured by.
    order = sorted(range(len(handles)), key=lambda k: not isinstance(handles[k], matplotlib.container.BarContainer))
    handles, labels = [handles[k] for k in order], [labels[k] for k in order]
    figure.legend(handles, labels, loc="upper center", bbox_to_anchor=(0.5, 0.955), ncol=columns,
                  fontsize=LABEL_SIZE, frameon=False)


def speed_figure(figures, side, names):
    threads = figures["threads"]
    figure = plt.figure(figsize=(WIDTH_INCHES, ROW_INCHES * len(names) + FRAME_INCHES), layout="constrained")
    grid = speed_axes(figure, len(threads), names)
    for axes, count in zip(grid, threads):
        draw_setting(axes, figures, side, count, names)
        axes.set_xlim(left=0)
    figure.suptitle(f"{side}x{side} images: Gpix/s of each lookup against its floors", fontsize=TITLE_SIZE + 1)
    legend_on_top(figure, grid[0], 2)
    figure.get_layout_engine().set(rect=(0, 0, 1, 0.89))
    return figure


def targets_figure(figures, names):
    sides = figures["sides"]
    figure = plt.figure(figsize=(WIDTH_INCHES, ROW_INCHES * len(names) + FRAME_INCHES), layout="constrained")
    grid = speed_axes(figure, len(sides), names)
    for axes, side in zip(grid, sides):
        draw_targets(axes, figures, side, names)
        axes.set_xlim(left=0)
    figure.suptitle(
        f"Vector targets on random pixels, {threads_title(figures, figures['all_threads'])}", fontsize=TITLE_SIZE + 1
    )
    legend_on_top(figure, grid[0], len(figures["compared_targets"]))
    figure.get_layout_engine().set(rect=(0, 0, 1, 0.92))
    return figure


def kinds_figure(figures, old):
    counts = [t for t in (1, figures["all_threads"]) if t in figures["threads"]]
    side = figures["sides"][-1]
    figure = plt.figure(figsize=(WIDTH_INCHES, 3.0 * len(counts) + 1.1), layout="constrained")
    grid = figure.subplots(len(counts), 1, sharex=True)
    grid = list(grid) if len(counts) > 1 else [grid]
    for axes, count in zip(grid, counts):
        draw_kinds(axes, figures, old, side, count)
    grid[-1].set_xlabel("share of floor A (floor A time / nbrmapc time)", fontsize=LABEL_SIZE)
    figure.suptitle("Share of floor A by table kind", fontsize=TITLE_SIZE + 1)
    legend_on_top(figure, grid[0], 3)
    figure.get_layout_engine().set(rect=(0, 0, 1, 0.93))
    return figure


def draw(figures, old=None):
    """The run's figures by the name each is saved under: the image side, "targets", "kinds"."""
    names = table_names(figures)
    drawn = {str(side): speed_figure(figures, side, names) for side in figures["sides"]}
    drawn["targets"] = targets_figure(figures, names)
    drawn["kinds"] = kinds_figure(figures, old)
    return drawn


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json", help="the benchmark's JSON file")
    parser.add_argument("prefix", help="the pictures' path without its ending: PREFIX-8192.png, ...")
    parser.add_argument("--old", help="an earlier run's JSON file, drawn beside this one's shares of floor A")
    args = parser.parse_args()
    old = None
    if args.old:
        with open(args.old) as f:
            old = json.load(f)
    with open(args.json) as f:
        drawn = draw(json.load(f), old)
    for name, figure in drawn.items():
        path = f"{args.prefix}-{name}.png"
        figure.savefig(path, dpi=DPI)
        plt.close(figure)
        print(f"Picture written to {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
