"""The ``program-output`` directive: runs a command of the built project and shows it with what it printed.

The command runs in a fresh folder holding a link to the repository's ``examples/``, with the
build's programs first on PATH (``NBRMAPC_BIN_DIR``), so a page shows exactly what its commands
do; a command that fails is a warning, an error under -W. Paths into the build tree are shown
as ``build/...``. Pictures the commands read or write are shown after them when ``:images:`` names
them.
"""

import os
import pathlib
import shlex
import shutil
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
    for pages that show an error. ``:images: FILE...`` shows each named picture, relative to the
    folder the commands ran in, with its name below it, once the commands have run.
    """

    has_content = True
    option_spec = {"returncode": directives.nonnegative_int, "images": directives.unchanged_required}

    def run(self):
        bin_dir = os.environ.get("NBRMAPC_BIN_DIR")
        if not bin_dir:
            logger.warning("NBRMAPC_BIN_DIR is not set: cannot run %s", self.content[0],
                           location=self.state.document.current_source)
            return []
        expected = self.options.get("returncode", 0)
        environment = {**os.environ, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
        shown = []
        figures = []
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
            figures = [self.figure(pathlib.Path(folder), name) for name in self.options.get("images", "").split()]
        # Paths into the build tree read as they would from the repository's root with the default build/.
        build_tree = str(pathlib.Path(bin_dir).resolve().parent) + os.sep
        text = "\n".join(shown).replace(build_tree, "build" + os.sep)
        return [nodes.literal_block(text, text, language="console")] + [f for f in figures if f]

    def figure(self, folder, name):
        """A figure of one picture the commands left, kept where Sphinx finds it after the folder goes."""
        env = self.state.document.settings.env
        made = folder / name
        if not made.is_file():
            logger.warning("the commands left no picture %r to show", name,
                           location=(self.state.document.current_source, self.lineno))
            return None
        kept = pathlib.Path(env.doctreedir) / "program-output" / env.docname / f"{self.lineno}-{made.name}"
        kept.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(made, kept)
        # Sphinx reads an image's path relative to its page's source.
        uri = os.path.relpath(kept, pathlib.Path(env.doc2path(env.docname)).parent)
        figure = nodes.figure()
        figure += nodes.image(uri=uri, alt=f"{name}, as the commands above left it")
        figure += nodes.caption(name, "", nodes.literal(name, name))
        return figure


def setup(app):
    app.add_directive("program-output", ProgramOutput)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
