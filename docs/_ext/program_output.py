"""The ``program-output`` directive: runs a command of the built project and shows it with what it printed.

The command runs in a fresh folder holding a link to the repository's ``examples/``, with the
build's programs first on PATH (``NBRMAPC_BIN_DIR``), so a page shows exactly what its commands
do; a command that fails is a warning, an error under -W.
"""

import os
import pathlib
import shlex
import subprocess
import tempfile

from docutils import nodes
from docutils.parsers.rst import Directive, directives
from sphinx.util import logging

logger = logging.getLogger(__name__)
REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


class ProgramOutput(Directive):
    """Content: one command a line; ``:hide-output:`` shows the commands alone, still run and checked."""

    has_content = True
    option_spec = {"hide-output": directives.flag}

    def run(self):
        bin_dir = os.environ.get("NBRMAPC_BIN_DIR")
        if not bin_dir:
            logger.warning("NBRMAPC_BIN_DIR is not set: cannot run %s", self.content[0],
                           location=self.state.document.current_source)
            return []
        environment = {**os.environ, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
        shown = []
        with tempfile.TemporaryDirectory() as folder:
            os.symlink(REPOSITORY / "examples", pathlib.Path(folder) / "examples")
            for command in self.content:
                done = subprocess.run(shlex.split(command), cwd=folder, env=environment,
                                      capture_output=True, text=True, timeout=120, check=False)
                if done.returncode != 0:
                    logger.warning("%r failed with status %d: %s", command, done.returncode,
                                   done.stderr.strip(), location=(self.state.document.current_source, self.lineno))
                shown.append(f"$ {command}")
                if "hide-output" not in self.options and done.stdout:
                    shown.append(done.stdout.rstrip("\n"))
        text = "\n".join(shown)
        return [nodes.literal_block(text, text, language="console")]


def setup(app):
    app.add_directive("program-output", ProgramOutput)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
