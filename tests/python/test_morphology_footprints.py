"""The named footprints cell for cell as skimage.morphology builds them, their names with sizes as the
command line reads them, and footprint text files of 0/1 rows."""

import numpy as np
import pytest
from skimage import morphology

from nbrmapc.morphology import footprints

SIZES = {
    "square": [(1,), (2,), (5,), (31,)],
    "rectangle": [(1, 1), (5, 20), (20, 5), (2, 7)],
    "diamond": [(0,), (1,), (4,), (15,)],
    "disk": [(0,), (1,), (3,), (15,), (31,)],
    "octagon": [(1, 0), (1, 1), (3, 2), (4, 5), (7, 7)],
    "star": [(1,), (2,), (3,), (4,), (9,)],
}
SEPARATOR = {"rectangle": "x", "octagon": ":"}


@pytest.mark.parametrize("name", list(SIZES))
def test_every_named_shape_is_scikit_images_and_read_from_its_name(name):
    for sizes in SIZES[name]:
        want = getattr(morphology, name)(*sizes).astype(bool)
        built = getattr(footprints, name)(*sizes)
        assert built.dtype == np.bool_ and np.array_equal(built, want), sizes
        text = f"{name}:{SEPARATOR.get(name, '').join(map(str, sizes))}"
        assert np.array_equal(footprints.named_footprint(text), want), text


@pytest.mark.parametrize(
    "text, message",
    [
        ("circle:5", r"'circle:5' names no footprint; the shapes are square:WIDTH, rectangle:ROWSxCOLUMNS"),
        ("disk", r"write the footprint as disk:RADIUS, in whole numbers"),
        ("disk:", r"write the footprint as disk:RADIUS"),
        ("disk:1.5", r"write the footprint as disk:RADIUS"),
        ("disk:-3", r"write the footprint as disk:RADIUS"),
        ("square:0", r"the sizes of a square must be at least 1"),
        ("rectangle:5", r"write the footprint as rectangle:ROWSxCOLUMNS"),
        ("rectangle:5x0", r"the sizes of a rectangle must be at least 1"),
        ("rectangle:5,20", r"write the footprint as rectangle:ROWSxCOLUMNS"),
        ("octagon:0:2", r"an octagon's M must be at least 1"),
        ("octagon:3", r"write the footprint as octagon:M:N"),
        ("star:0", r"the sizes of a star must be at least 1"),
        ("Disk:3", r"names no footprint"),
    ],
)
def test_bad_names_and_sizes_say_how_the_shape_is_written(text, message):
    with pytest.raises(ValueError, match=message):
        footprints.named_footprint(text)


@pytest.mark.parametrize(
    "largest, over",
    [
        ("disk:10", "disk:11"),
        ("square:21", "square:22"),
        ("rectangle:1x21", "rectangle:22x1"),
        ("diamond:10", "diamond:11"),
        ("octagon:19:1", "octagon:20:1"),
        ("octagon:1:10", "octagon:1:11"),
        ("star:7", "star:8"),
    ],
)
def test_a_named_footprint_reaches_at_most_the_limit(monkeypatch, largest, over):
    # A small limit, so that each shape's reach is known before it is built, on both sides of it.
    monkeypatch.setattr(footprints, "MAX_REACH", 10)
    assert max(footprints.named_footprint(largest).shape) // 2 == 10
    with pytest.raises(ValueError, match=rf"'{over}' reaches \d+ pixels from its origin, more than the 10"):
        footprints.named_footprint(over)


def test_an_absurd_size_is_refused_before_it_is_built():
    with pytest.raises(ValueError, match=r"'disk:100000' reaches 100000 pixels .* more than the 2048"):
        footprints.named_footprint("disk:100000")


def test_a_text_file_of_rows(tmp_path):
    path = tmp_path / "line.txt"
    path.write_text("0 1 1\n\n1 1 0\n011\n")
    want = np.array([[0, 1, 1], [1, 1, 0], [0, 1, 1]], dtype=bool)
    assert np.array_equal(footprints.read_footprint(path), want)


@pytest.mark.parametrize(
    "text, message",
    [
        ("1 1\n1 2\n", r":2: a footprint's rows hold only 0 and 1, not '1 2'"),
        ("1 1\n1\n", r":2: a row of 1 cells after rows of 2"),
        ("\n \n", r"the file holds no rows of 0 and 1"),
        ("1,0\n", r":1: a footprint's rows hold only 0 and 1"),
    ],
)
def test_bad_text_files_name_the_line(tmp_path, text, message):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    with pytest.raises(ValueError, match=message):
        footprints.read_footprint(path)
