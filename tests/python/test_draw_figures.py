"""The benchmark's pictures, drawn from the committed run, read at a documentation page's width, nothing cut."""

import json
import pathlib
import runpy
import sys

import matplotlib
import pytest

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.text import Text  # noqa: E402

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"
RESULTS = BENCH / "results"
# The documentation theme's text column at its widest, in CSS pixels; a wider picture is shrunk to it.
PAGE_WIDTH = 740
# Labels smaller than this on the page are guesswork.
SMALLEST_TEXT = 10


@pytest.fixture(scope="module")
def drawn():
    # The script finds its neighbour share_table.py as a script does, on its folder's path.
    sys.path.insert(0, str(BENCH / "python"))
    try:
        draw_figures = runpy.run_path(str(BENCH / "python" / "draw_figures.py"))
    finally:
        sys.path.remove(str(BENCH / "python"))
    run = json.loads((RESULTS / "nbrmapc-bench.json").read_text())
    before = json.loads((RESULTS / "nbrmapc-bench-before.json").read_text())
    figures = draw_figures["draw"](run, before)
    for figure in figures.values():
        figure.set_dpi(draw_figures["DPI"])
        figure.canvas.draw()
    yield figures
    for figure in figures.values():
        plt.close(figure)


def shown_texts(figure):
    for text in figure.findobj(Text):
        if text.get_visible() and text.get_text().strip():
            yield text


def test_every_committed_picture_is_drawn(drawn):
    assert {f"nbrmapc-bench-{name}.png" for name in drawn} == {p.name for p in RESULTS.glob("nbrmapc-bench*.png")}


def test_each_text_reads_at_page_width(drawn):
    small = []
    for name, figure in drawn.items():
        shrink = min(1.0, PAGE_WIDTH / (figure.get_figwidth() * figure.dpi))
        for text in shown_texts(figure):
            on_page = text.get_fontsize() * figure.dpi / 72 * shrink
            if on_page < SMALLEST_TEXT:
                small.append((name, text.get_text(), round(on_page, 1)))
    assert small == []


def test_nothing_is_cut_at_a_picture_edge(drawn):
    """Every panel with its titles and tick labels, the legends and the title lie inside the picture."""
    cut = []
    for name, figure in drawn.items():
        renderer = figure.canvas.get_renderer()
        width, height = figure.canvas.get_width_height()
        parts = [*figure.axes, *figure.legends, *figure.texts]  # the title is one of the texts
        for part in filter(None, parts):
            box = part.get_tightbbox(renderer) if hasattr(part, "get_tightbbox") else part.get_window_extent(renderer)
            if box.x0 < -1 or box.y0 < -1 or box.x1 > width + 1 or box.y1 > height + 1:
                cut.append((name, getattr(part, "get_title", part.__str__)(), [round(v) for v in box.extents]))
    assert cut == []
