"""The documentation's link checker finds each broken local link, image and anchor; a sound site passes."""

import pathlib
import runpy
import sys

import pytest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "lib" / "check_html_links.py"
# The checker is a script, not a package module: run its file for its functions, with its folder
# on the path for the helper module it shares, as running it as a command puts it.
sys.path.insert(0, str(CHECKER.parent))
broken_links = runpy.run_path(str(CHECKER))["broken_links"]

SOUND = {
    "index.html": '<a href="guide/page.html#usage">x</a><img src="_images/fig.png">'
    '<a href="#top" id="top">t</a>'
    '<a href="https://example.org/missing.html">away</a><a href="guide/">folder</a>',
    "guide/index.html": '<a href="../index.html">up</a>',
    "guide/page.html": '<h2 id="usage">Usage</h2><img srcset="../_images/fig.png 1x, ../_images/fig.png 2x">',
    "_images/fig.png": "",
}


def site(tmp_path, pages):
    for name, text in pages.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    return tmp_path


def test_a_sound_site_passes(tmp_path):
    assert list(broken_links(site(tmp_path, SOUND))) == []


@pytest.mark.parametrize(
    "page, fault",
    [
        ("index.html", '<a href="guide/gone.html">'),
        ("index.html", '<img src="_images/gone.png">'),
        ("guide/page.html", '<img srcset="../_images/fig.png 1x, ../_images/gone.png 2x">'),
        ("index.html", '<a href="guide/page.html#nowhere">'),
        ("index.html", '<a href="#nowhere">'),
        ("index.html", '<a href="../../outside.html">'),
        ("index.html", '<link rel="stylesheet" href="_static/gone.css">'),
    ],
)
def test_each_kind_of_broken_link_is_reported_once(tmp_path, page, fault):
    pages = dict(SOUND)
    pages[page] += fault
    problems = list(broken_links(site(tmp_path, pages)))
    assert len(problems) == 1 and problems[0].startswith(page), problems
