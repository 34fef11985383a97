"""The ``program-output`` directive: runs a command of the built project and shows it with what it printed.

The command runs in a fresh folder holding a link to the repository's ``examples/``, with the
build's programs first on PATH (``NBRMAPC_BIN_DIR``), so a page shows exactly what its commands
do; a command that fails is a warning, an error under -W. Paths into the build tree are shown
as ``build/...``.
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
    """Content: one command a line, each shown with what it printed.

    ``:returncode: N`` expects every command to exit with N and shows what it wrote to stderr too,
    for pages that show an error.
    """

    has_content = True
    option_spec = {"returncode": directives.nonnegative_int}

    def run(self):
        bin_dir = os.environ.get("NBRMAPC_BIN_DIR")
        if not bin_dir:
            logger.warning("NBRMAPC_BIN_DIR is not set: cannot run %s", self.content[0],
                           location=self.state.document.current_source)
            return []
        expected = self.options.get("returncode", 0)
        environment = {**os.environ, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
        shown = []
        with tempfile.TemporaryDirectory() as folder:
            os.symlink(REPOSITORY / "examples", pathlib.Path(folder) / "examples")
            for command in self.content:
                done = subprocess.run(shlex.split(command), cwd=folder, env=environment,
                                      capture_output=True, text=True, timeout=120, check=False)
                if done.returncode != expected:
                    logger.warning(
                        "%r exited with status %d, not %d: %s", command, done.returncode, expected,
                        done.stderr.strip(), location=(self.state.document.current_source, self.lineno),
                    )
                shown.append(f"$ {command}")
                printed = done.stdout + (done.stderr if expected else "")
                if printed:
                    shown.append(printed.rstrip("\n"))
        # Paths into the build tree read as they would from the repository's root with the default build/.
        build_tree = str(pathlib.Path(bin_dir).resolve().parent) + os.sep
        text = "\n".join(shown).replace(build_tree, "build" + os.sep)
        return [nodes.literal_block(text, text, language="console")]


def setup(app):
    app.add_directive("program-output", ProgramOutput)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
