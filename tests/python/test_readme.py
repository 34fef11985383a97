"""The README's example runs as written: its Python gives the committed output picture of its command."""

import pathlib
import re

import numpy as np
from PIL import Image

REPO = pathlib.Path(__file__).resolve().parents[2]
README = REPO / "README.md"


def python_blocks():
    return re.findall(r"^```python\n(.*?)^```$", README.read_text(encoding="utf-8"), flags=re.S | re.M)


def test_the_python_example_gives_the_picture_the_readme_shows(monkeypatch):
    (block,) = python_blocks()
    monkeypatch.chdir(REPO)
    names = {}
    exec(compile(block, str(README), "exec"), names)  # noqa: S102 - our own README
    shown = np.asarray(Image.open(REPO / "examples" / "images" / "scan-majority.png").convert("L")) < 128
    assert names["cleaned"].dtype == np.bool_
    np.testing.assert_array_equal(names["cleaned"], shown)
    assert (names["cleaned"] != names["dark"]).any()  # the pass changed something


def test_every_picture_and_file_the_readme_names_exists():
    text = README.read_text(encoding="utf-8")
    pictures = re.findall(r"!\[[^\]]*\]\(([^)]+)\)", text)
    assert pictures and all((REPO / picture).is_file() for picture in pictures)
    for script in re.findall(r"^    (scripts/\S+)", text, flags=re.M):
        assert (REPO / script).is_file(), script
