"""The documentation's text checker finds markup left raw in what a page shows; code and sound text pass."""

import pathlib
import runpy
import sys

import pytest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "lib" / "check_html_text.py"
# The checker is a script, not a package module: run its file for its functions, with its folder
# on the path for the helper module it shares, as running it as a command puts it.
sys.path.insert(0, str(CHECKER.parent))
raw_markup = runpy.run_path(str(CHECKER))["raw_markup"]

SOUND = (
    "<title>Erosion: the erode table</title>"
    "<h1>Erosion: the erode table</h1>"
    '<img alt="Erosion: the erode table" src="thumb.png">'
    "<p><strong>The image's edge:</strong> <code>border=True</code>, with 2 ** (size * size) entries.</p>"
    "<pre>x = ``quoted``  # **kept** as written, `code` [1]_ ![a](b.png)</pre>"
    '<div class="highlight"><pre><span>:func:`f`</span></pre></div>'
    "<p>A <code>``literal``</code> shown on purpose, and a footnote<a href='#f1'>[1]</a>.</p>"
    "<script>var x = `template`;</script>"
)


def page(tmp_path, text):
    (tmp_path / "index.html").write_text(f"<html><body>{text}</body></html>")
    return tmp_path


def test_sound_text_and_code_pass(tmp_path):
    assert list(raw_markup(page(tmp_path, SOUND))) == []


@pytest.mark.parametrize(
    "fault",
    [
        '<img alt="Erosion: ``erode``" src="thumb.png">',
        "<h2>Thinning: ``thin``</h2>",
        "<p><strong>The image's edge: ``border=True``</strong></p>",
        '<div tooltip="the two sub-iterations of algorithm A1 [1]_. A..."></div>',
        "<figcaption>the `thin` sequence</figcaption>",
        "<p>see :func:`nbrmapc.apply`</p>",
        "<li>a **bold** word</li>",
        "<p>read the `guide`_ first</p>",
        "<td>![the scan](scan.png)</td>",
        "<p>the [guide](guide.html)</p>",
        '<a title="Next: ``prune``" href="#">next</a>',
        "<p><code>x</code> then ``y`` after the code</p>",
    ],
)
def test_each_kind_of_raw_markup_is_reported_once(tmp_path, fault):
    problems = list(raw_markup(page(tmp_path, SOUND + fault)))
    assert len(problems) == 1 and problems[0].startswith("index.html"), problems
