"""Warns (an error under -W) when a named table or sequence has no gallery example of its own."""

import pathlib

from sphinx.util import logging

import nbrmapc

logger = logging.getLogger(__name__)


def check_gallery(app):
    examples = pathlib.Path(app.srcdir) / "examples"
    shown = {path.stem.removeprefix("plot_") for path in examples.glob("plot_*.py")}
    for name in nbrmapc.tables():
        if name not in shown:
            logger.warning("the gallery has no example of %r (expected examples/plot_%s.py)", name, name)


def setup(app):
    app.connect("builder-inited", check_gallery)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
