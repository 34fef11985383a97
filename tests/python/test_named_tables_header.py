"""The C++ tests' copy of the named tables is the one its generator makes from the package now."""

import difflib
import os
import pathlib
import subprocess
import sys

import nbrmapc

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tests" / "support" / "make_named_tables.py"
HEADER = ROOT / "tests" / "support" / "named_tables.hpp"


def test_the_committed_header_is_the_generated_one(tmp_path):
    generated = tmp_path / "named_tables.hpp"
    # Run as the header says it is made, on the package these tests import.
    environment = dict(os.environ, PYTHONPATH=str(pathlib.Path(nbrmapc.__file__).resolve().parents[1]))
    run = subprocess.run(
        [sys.executable, str(GENERATOR), str(generated)],
        cwd=ROOT,
        env=environment,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert run.returncode == 0, run.stderr
    expected, committed = generated.read_bytes(), HEADER.read_bytes()
    if committed != expected:
        difference = difflib.unified_diff(
            committed.decode("ascii", "replace").splitlines(),
            expected.decode("ascii", "replace").splitlines(),
            "committed",
            "generated",
            lineterm="",
            n=1,
        )
        raise AssertionError(
            "tests/support/named_tables.hpp differs from what the package's tables give; regenerate it as its "
            "first lines say:\n" + "\n".join(list(difference)[:40])
        )


def test_the_header_says_how_to_regenerate_it():
    generator, header = (path.relative_to(ROOT).as_posix() for path in (GENERATOR, HEADER))
    command = f"PYTHONPATH=build/python /usr/bin/python3 {generator} {header}"
    assert command in "".join(HEADER.read_text(encoding="ascii").splitlines(keepends=True)[:4])
