"""The README's Python example runs as written and the operations it names give their documented results."""

import pathlib
import re

import numpy as np

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_blocks():
    return re.findall(r"^```python\n(.*?)^```$", README.read_text(encoding="utf-8"), flags=re.S | re.M)


def test_the_python_example_runs_and_its_results_are_consistent():
    (block,) = python_blocks()
    names = {}
    exec(compile(block, str(README), "exec"), names)  # noqa: S102 - our own README
    image, skeleton = names["image"], names["skeleton"]
    assert not (skeleton & ~image).any() and names["rounds"] > 0
    assert not (names["pruned"] & ~skeleton).any()
    assert not (names["branches"] & ~skeleton).any()
    assert names["eroded"].sum() == 0 and names["passes"] > 0
    assert names["corners"].dtype == np.bool_ and isinstance(names["count"], int)
    assert (names["kept"] & ~image).sum() == 0
