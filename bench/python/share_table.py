"""Prints each kind of table's share of floor A from a benchmark run's JSON, beside an earlier run's.

Share of floor A is floor A's time over the lookup's, each the fastest of its rounds; a kind's
figure is the lowest to the highest share among its tables, on random and blob pixels. One table
per vector target: the dispatch's choice first (beside the earlier run's choice), then the forced
ones (beside the same target in the earlier run, where it ran).
"""

import argparse
import json
import sys


def _is(neighbourhood=None, element_bytes=None, logical=None, policies=None):
    def test(case):
        return (
            (neighbourhood is None or case["neighbourhood"] == neighbourhood)
            and (element_bytes is None or case["element_bytes"] == element_bytes)
            and (logical is None or (case["class"] == "logical") == logical)
            and (policies is None or case["policy"] in policies)
        )

    return test


KINDS = [
    ("logical 2-by-2", _is(neighbourhood=2, logical=True)),
    ("logical 3-by-3 (general, centre-on shortcut)", _is(neighbourhood=3, policies=("general", "one"))),
    ("logical 3-by-3, centre-off shortcut", _is(neighbourhood=3, policies=("zero",))),
    ("1-byte, 16 entries", _is(neighbourhood=2, element_bytes=1, logical=False)),
    ("1-byte, 512 entries", _is(neighbourhood=3, element_bytes=1, logical=False)),
    ("2-byte, 16 and 512 entries", _is(element_bytes=2)),
    ("4-byte, 16 entries", _is(neighbourhood=2, element_bytes=4)),
    ("4-byte, 512 entries", _is(neighbourhood=3, element_bytes=4)),
    ("8-byte", _is(element_bytes=8)),
]


def shares(figures, kind, side, threads, target):
    """The shares of floor A of one kind's cases in one setting, on the given target (forced unless it
    is the dispatch's choice)."""
    if figures is None:
        return []
    forced = target != figures["best_target"]
    test = dict(KINDS)[kind]
    return [
        c["floor_a_seconds"] / c["seconds"]
        for c in figures["cases"]
        if c["side"] == side
        and c["threads"] == threads
        and c["target"] == target
        and c["forced"] == forced
        and c["seconds"]
        and c["floor_a_seconds"]
        and test(c)
    ]


def old_target(new, old, target):
    """The earlier run's counterpart of a target: the dispatch's choice for the dispatch's choice
    (the earlier build may not have had this run's best target), else the same target."""
    return old["best_target"] if target == new["best_target"] else target


def span(values):
    return f"{min(values):.2f} to {max(values):.2f}" if values else "-"


def settings(figures):
    """(side, threads) pairs of the one-thread and all-thread settings, largest images last."""
    counts = [t for t in (1, figures["all_threads"]) if t in figures["threads"]]
    return [(side, threads) for side in figures["sides"] for threads in counts]


def print_tables(new, old, out=sys.stdout):
    old_threads = {1: 1, new["all_threads"]: old["all_threads"]} if old else {}
    for target in new["compared_targets"]:
        columns = [(s, t) for s, t in settings(new) if any(shares(new, k, s, t, target) for k, _ in KINDS)]
        if not columns:
            continue
        forced = "" if target == new["best_target"] else ", forced"
        before = f" on {old_target(new, old, target)}" if old else ""
        print(f"\nShare of floor A, {target}{forced}: this run (new) beside the earlier run{before} (old)", file=out)
        header = "| table |" + "".join(
            f" {s}², {t} thread{'s' if t > 1 else ''} old | new |" for s, t in columns
        )
        print(header, file=out)
        print("|---|" + "---|---|" * len(columns), file=out)
        for kind, _ in KINDS:
            row = f"| {kind} |"
            for side, threads in columns:
                before = shares(old, kind, side, old_threads.get(threads), old_target(new, old, target)) if old else []
                row += f" {span(before)} | {span(shares(new, kind, side, threads, target))} |"
            print(row, file=out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json", help="this run's JSON file")
    parser.add_argument("--old", help="an earlier run's JSON file, for the old figures")
    args = parser.parse_args()
    with open(args.json) as f:
        new = json.load(f)
    old = None
    if args.old:
        with open(args.old) as f:
            old = json.load(f)
    print_tables(new, old)
    return 0


if __name__ == "__main__":
    sys.exit(main())
