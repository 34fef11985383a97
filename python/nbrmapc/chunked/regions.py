"""Connected regions across chunks: each chunk labelled on its own, the labels that meet across
chunk borders merged in one small task, then each chunk relabelled.

The plan is a graph of three steps, shared by dask arrays and stores:

1. `summarise` labels one chunk (the components of its set pixels, or of its clear ones) and
   keeps only what its borders need: its four edge lines, in the numbers of the labels that lie
   on them, and for each of those its first pixel in the whole image and the value the
   operation decides by (its size, whether it touches the image's edge, whether it holds a
   marker pixel). For `label`, also how many of its labels start in each of its rows.
2. `merge` joins the labels that touch across the seams between chunks with a union-find over
   the border labels alone, so it grows with the border length and the label count on it, never
   with the pixel count. A merged component's value is its members' together; its first pixel
   is the least of its members', which decides its number.
3. `finish` labels the chunk again (cheaper than keeping its labels between the steps) and
   paints its result from the runs of its components through a table of the chunk's own size.

Both steps keep a chunk's components as runs of its packed rows (`_host.ChunkLabels`), never as
an int32 image of the chunk, so a step costs about one labelling of the chunk and one painting.

A component that lies inside one chunk is decided there from its own values. The image's C
order visits a row of every chunk of a band of chunks, left to right, before the next row; so
the number of a component is one more than the components whose first pixels come before its
own: in rows above, in its row in chunks to its left, and in its row before it in its chunk. The
merge counts those per row and chunk from each chunk's counts of first pixels per row.
"""

from typing import NamedTuple

import numpy as np

from .. import _host
from ..core.arguments import check_size, connectivity_of

_LARGEST_LABEL = np.iinfo(np.int32).max


class Rule(NamedTuple):
    """What an operation labels and how it decides each component's pixels."""

    name: str
    clear: bool  # labels the clear pixels (holes), the set ones staying set
    value: str  # what the decision reads: "first" (label), "marker", "edge" or "size"


RULES = {
    "label": Rule("label", False, "first"),
    "propagate": Rule("propagate", False, "marker"),
    "fill_holes": Rule("fill_holes", True, "edge"),
    "clear_border": Rule("clear_border", False, "edge"),
    "remove_small_objects": Rule("remove_small_objects", False, "size"),
    "remove_small_holes": Rule("remove_small_holes", True, "size"),
}


class Place(NamedTuple):
    """Where a chunk lies: its first row and column in the image, and the image's rows and columns."""

    row: int
    column: int
    rows: int
    columns: int


def _binary(block):
    block = np.asarray(block)
    return block if block.dtype == np.bool_ else np.not_equal(block, 0)


def _labelled(rule, links, blocks):
    """The chunk labelled once, as runs: its count, table and edge lines, and its result painted
    from them; with a marker (propagate), the components of mask or marker, each marked or not."""
    marker = _binary(blocks[0]) if rule.value == "marker" else None
    return _host.ChunkLabels(_binary(blocks[-1]), links, clear=rule.clear, marker=marker)


def _border_labels(lines):
    """The labels on the chunk's edge lines, ascending, 0 left out."""
    border = np.unique(np.concatenate(lines))
    return border[border != 0]


def _on_image_edge(place, height, width):
    """Which of the chunk's four edge lines lie on the image's edge."""
    return (
        place.row == 0,
        place.row + height == place.rows,
        place.column == 0,
        place.column + width == place.columns,
    )


def _chosen(rule, argument, values):
    """Whether each component's pixels are set in the result, from its values (label 0 aside)."""
    if rule.value == "marker":
        return values
    if rule.value == "edge":
        return ~values
    if rule.name == "remove_small_objects":
        return values >= argument
    return values < argument  # a small hole is filled


def summarise(place, rule, links, *blocks):
    """What the merge needs of one chunk: its edge lines numbered by its border labels (1 to n,
    0 for none), and per border label its local label and its value; for `label` instead each
    border label's first pixel, as its place in the image's C order, and the count of the chunk's
    labels that start in each of its rows."""
    chunk = _labelled(rule, links, blocks)
    first_rows, first_columns, sizes = chunk.table()
    lines = chunk.edges()
    height, width = lines[2].size, lines[0].size
    border = _border_labels(lines)
    numbered = tuple(
        np.where(line != 0, np.searchsorted(border, line) + 1, 0).astype(np.int32) for line in lines
    )
    at = border.astype(np.int64) - 1
    summary = {"lines": numbered, "border": border.astype(np.int32)}
    if rule.value == "first":
        summary["first"] = (first_rows[at] + place.row) * place.columns + first_columns[at] + place.column
        summary["rows"] = np.bincount(first_rows, minlength=height).astype(np.int64)
    elif rule.value == "size":
        summary["value"] = sizes[at]
    elif rule.value == "marker":
        summary["value"] = chunk.marked()[border]
    else:
        touching = np.zeros(border.size + 1, dtype=bool)
        for line, on_edge in zip(numbered, _on_image_edge(place, height, width)):
            if on_edge:
                touching[line] = True
        summary["value"] = touching[1:]
    return summary


def _roots(size, pairs):
    """The root of each of `size` nodes after joining every pair: a union-find with path halving."""
    parent = list(range(size))
    for a, b in pairs:
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        while parent[b] != b:
            parent[b] = parent[parent[b]]
            b = parent[b]
        if a != b:
            parent[max(a, b)] = min(a, b)
    for node in range(size):  # roots are lower than their members, so one sweep finds them all
        parent[node] = parent[parent[node]]
    return np.array(parent, dtype=np.int64)


def _seam_pairs(summaries, offsets, links):
    """Every pair of border labels (numbered across the image, 1 up) that touch across a seam.

    Each seam is taken whole, the lines of every chunk along it end to end, so that with 8 the
    corners where four chunks meet are seen too.
    """

    def numbered(band, column, side):
        line = summaries[band][column]["lines"][side]
        return np.where(line != 0, line + offsets[band][column], 0).astype(np.int32)

    bands, columns = len(summaries), len(summaries[0])
    found = []
    for band in range(bands - 1):
        near = np.concatenate([numbered(band, column, 1) for column in range(columns)])
        far = np.concatenate([numbered(band + 1, column, 0) for column in range(columns)])
        found.append(_host.seam_label_pairs(near, far, links))
    for column in range(columns - 1):
        near = np.concatenate([numbered(band, column, 3) for band in range(bands)])
        far = np.concatenate([numbered(band, column + 1, 2) for band in range(bands)])
        found.append(_host.seam_label_pairs(near, far, links))
    return np.concatenate(found) if found else np.empty((0, 2), dtype=np.int32)


def merge(summaries, heights, image_columns, rule, links, argument):
    """The decisions for every chunk's border labels, from the summaries of all chunks (a list of
    bands, each a list of chunks left to right; `heights` the bands' rows).

    Returns one verdict per chunk, bands then chunks, for `finish`; for `label` also the count
    of components (the last item).
    """
    bands, columns = len(summaries), len(summaries[0])
    flat = [summary for band in summaries for summary in band]
    starts = np.concatenate([[0], np.cumsum([summary["border"].size for summary in flat])]).astype(np.int64)
    offsets = [[int(starts[band * columns + column]) for column in range(columns)] for band in range(bands)]
    total = int(starts[-1])
    roots = _roots(total + 1, _seam_pairs(summaries, offsets, links).tolist())
    mine = [slice(int(starts[k]) + 1, int(starts[k + 1]) + 1) for k in range(len(flat))]
    if rule.value == "first":
        return _label_verdicts(flat, mine, roots, heights, image_columns)
    if rule.value == "size":
        values = np.concatenate([[0]] + [summary["value"] for summary in flat]).astype(np.int64)
        joined = np.zeros(total + 1, dtype=np.int64)
        np.add.at(joined, roots, values)
    else:
        values = np.concatenate([[False]] + [summary["value"] for summary in flat]).astype(bool)
        joined = np.zeros(total + 1, dtype=bool)
        np.logical_or.at(joined, roots, values)
    chosen = _chosen(rule, argument, joined[roots])
    return [chosen[part] for part in mine]


def _label_verdicts(flat, mine, roots, heights, image_columns):
    """`merge` for `label`: per chunk the count of labels before each of its rows, which of its
    border labels are absorbed into a component that starts before them, and every border
    label's number; then the count of components."""
    columns = len(flat) // len(heights)
    first = np.concatenate([[-1]] + [summary["first"] for summary in flat]).astype(np.int64)
    least = np.full(roots.size, np.iinfo(np.int64).max, dtype=np.int64)
    np.minimum.at(least, roots, first)
    absorbed = first != least[roots]  # first pixels are unique: one member of each set is kept
    band_rows = np.concatenate([[0], np.cumsum(heights)]).astype(np.int64)
    kept_per_row, row_starts, absorbed_labels, border_rows = [], [], [], []
    for k, summary in enumerate(flat):
        band = k // columns
        rows = summary["first"] // image_columns - band_rows[band]
        taken = absorbed[mine[k]]
        kept_per_row.append(summary["rows"] - np.bincount(rows[taken], minlength=heights[band]))
        row_starts.append(np.concatenate([[0], np.cumsum(summary["rows"])[:-1]]).astype(np.int64))
        absorbed_labels.append(np.sort(summary["border"][taken]).astype(np.int64))
        border_rows.append(rows)
    # The labels kept before each row of each chunk: those of the rows above, then of this row
    # in the chunks to its left.
    before, counted = [], 0
    for band, height in enumerate(heights):
        per_row = np.stack(kept_per_row[band * columns : (band + 1) * columns], axis=1).ravel()
        earlier = (np.cumsum(per_row) - per_row + counted).reshape(height, columns)
        counted += int(per_row.sum())
        before.extend(earlier[:, column].copy() for column in range(columns))
    if counted > _LARGEST_LABEL:
        raise ValueError(f"image has more than {_LARGEST_LABEL} components, too many for int32 labels")
    # Each kept border label's number; an absorbed one takes its set's.
    by_root = np.zeros(roots.size, dtype=np.int64)
    for k, summary in enumerate(flat):
        kept = ~absorbed[mine[k]]
        local = summary["border"][kept].astype(np.int64)
        rows = border_rows[k][kept]
        start = row_starts[k][rows]
        taken = absorbed_labels[k]
        in_row = (local - start) - (np.searchsorted(taken, local) - np.searchsorted(taken, start + 1))
        by_root[roots[mine[k]][kept]] = before[k][rows] + in_row
    numbers = by_root[roots]
    verdicts = [(before[k], absorbed[mine[k]], numbers[mine[k]]) for k in range(len(flat))]
    return verdicts + [counted]


def finish(place, rule, links, argument, verdict, *blocks):
    """The chunk's result: int32 labels numbered across the image for `label`, otherwise bool."""
    chunk = _labelled(rule, links, blocks)
    count = chunk.count
    first_rows, _, sizes = chunk.table()
    lines = chunk.edges()
    border = _border_labels(lines)
    if rule.value == "first":
        before, absorbed, numbers = verdict
        kept = np.ones(count, dtype=bool)
        kept[border[absorbed] - 1] = False
        so_far = np.cumsum(kept)
        row_starts = np.concatenate([[0], np.cumsum(np.bincount(first_rows, minlength=lines[2].size))])
        ahead = np.concatenate([[0], so_far])[row_starts[first_rows]]
        table = np.zeros(count + 1, dtype=np.int64)
        table[1:] = before[first_rows] + so_far - ahead
        table[border] = numbers
        return chunk.paint_labels(table.astype(np.int32))
    if rule.value == "size":
        values = sizes
    elif rule.value == "marker":
        values = chunk.marked()[1:]
    else:
        values = np.zeros(count, dtype=bool)  # a component that lies inside the chunk is off the edge
    table = np.empty(count + 1, dtype=bool)
    table[0] = rule.clear  # what is not labelled: the set pixels where the clear ones are
    table[1:] = _chosen(rule, argument, values)
    table[border] = verdict
    return chunk.paint(table)


def pick(verdicts, k):
    """Chunk k's verdict, so that a chunk's task receives its own alone."""
    return verdicts[k]


def region_graph(rule, links, argument, places, inputs, token, wrap=None):
    """The three steps as a raw task graph over a grid of chunks.

    `places` maps each chunk's (band, column) index, in C order, to its `Place`; ``inputs(index)``
    gives the task expressions (keys or tasks) of the chunk's input blocks, asked once per step so
    that a store reads its chunks afresh rather than keeping them between the steps. ``wrap(index,
    task)`` gives the task that uses a chunk's result (a store's write); by default the result is
    the task's. Returns the graph, the result's key per index in that order, and the merge's key.
    """
    steps = ("region-summary", "region-merge", "region-verdict", "region-result")
    summary, merged, chosen, result = (f"{step}-{token}" for step in steps)
    indices = list(places)
    bands = max(index[0] for index in indices) + 1
    columns = max(index[1] for index in indices) + 1
    heights = [_height(places, band) for band in range(bands)]
    image_columns = places[indices[0]].columns
    graph = {}
    for index in indices:
        graph[(summary, *index)] = (summarise, places[index], rule, links, *inputs(index))
    grid = [[(summary, band, column) for column in range(columns)] for band in range(bands)]
    graph[(merged,)] = (merge, grid, heights, image_columns, rule, links, argument)
    keys = []
    for k, index in enumerate(indices):
        graph[(chosen, *index)] = (pick, (merged,), k)
        task = (finish, places[index], rule, links, argument, (chosen, *index), *inputs(index))
        graph[(result, *index)] = wrap(index, task) if wrap else task
        keys.append((result, *index))
    return graph, keys, (merged,)


def _height(places, band):
    """The rows of a band of chunks: to the next band's first row, or the image's last."""
    below = places.get((band + 1, 0))
    return (below.row if below else places[(band, 0)].rows) - places[(band, 0)].row


def count_of(verdicts):
    """The count of components, from the merge of `label`."""
    return verdicts[-1]


# No image has this many pixels, so a larger size decides as this one does, in int64.
_LARGEST_SIZE = np.iinfo(np.int64).max


def checked(name, connectivity, size=None, size_name=None):
    """The rule, the size argument and the connectivity (4 or 8) of operation `name`, checked in
    the order the in-memory functions check them: the size, then the connectivity."""
    argument = None
    if size_name is not None:
        argument = min(check_size(size, size_name), _LARGEST_SIZE)
    return RULES[name], connectivity_of(connectivity), argument
