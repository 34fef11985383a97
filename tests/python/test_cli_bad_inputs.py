"""Bad files, folders, options and disks at the command line: each row a command and its outcome."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from command_line import run


@pytest.fixture
def scene(tmp_path):
    """A folder of good and bad files; returns it and what each file holds."""
    Image.fromarray(np.eye(12, dtype=bool)).save(tmp_path / "in.png")
    (tmp_path / "empty.png").write_bytes(b"")
    (tmp_path / "corrupt.png").write_bytes((tmp_path / "in.png").read_bytes()[:60])
    (tmp_path / "folder").mkdir()
    (tmp_path / "link.png").symlink_to(tmp_path / "in.png")
    (tmp_path / "dangling.png").symlink_to(tmp_path / "nowhere.png")
    os.mkfifo(tmp_path / "fifo.png")
    (tmp_path / "erode.txt").write_text(" ".join("1" if k == 511 else "0" for k in range(512)))
    (tmp_path / "empty.txt").write_text("")
    return tmp_path


# Every row: the arguments ({d} is the scene's folder), the exit status, and a pattern
# for the one error line (None: success, and OUTPUT holds a picture).
COMMANDS = {
    "missing input": (["apply", "{d}/none.png", "{d}/out.png", "--table", "erode"], 1, r"No such file"),
    "empty input": (["apply", "{d}/empty.png", "{d}/out.png", "--table", "erode"], 1, r"not an image"),
    "corrupt input": (["apply", "{d}/corrupt.png", "{d}/out.png", "--table", "erode"], 1, r"cannot read"),
    "folder as input": (["apply", "{d}/folder", "{d}/out.png", "--table", "erode"], 1, r"Is a directory"),
    "dangling link as input": (["apply", "{d}/dangling.png", "{d}/o.png", "--table", "erode"], 1, r"No such"),
    "link as input": (["apply", "{d}/link.png", "{d}/out.png", "--table", "erode"], 0, None),
    "link to the input as output": (
        ["apply", "{d}/in.png", "{d}/link.png", "--table", "erode"], 1, r"is INPUT .*, or pass --in-place"
    ),
    "FIFO as output": (["apply", "{d}/in.png", "{d}/fifo.png", "--table", "erode"], 0, None),
    "folder as output": (["apply", "{d}/in.png", "{d}/folder", "--table", "erode"], 1, r"image format"),
    "output in a missing folder": (
        ["apply", "{d}/in.png", "{d}/none/out.png", "--table", "erode"],
        1,
        r"cannot write .*No such file or directory",
    ),
    "empty table file": (["apply", "{d}/in.png", "{d}/out.png", "--lut", "{d}/empty.txt"], 1, r"invalidLUT"),
    "folder as table": (["apply", "{d}/in.png", "{d}/out.png", "--lut", "{d}/folder"], 1, r"Is a directory"),
    "image as table": (["apply", "{d}/in.png", "{d}/out.png", "--lut", "{d}/in.png"], 1, r"not a text table"),
    "text table": (["apply", "{d}/in.png", "{d}/out.png", "--lut", "{d}/erode.txt"], 0, None),
    "unknown option": (["apply", "{d}/in.png", "{d}/out.png", "--table", "erode", "--fast"], 2, r"--fast"),
    "no output": (["apply", "{d}/in.png", "--table", "erode"], 2, r"OUTPUT"),
    "threshold not a number": (
        ["apply", "{d}/in.png", "{d}/out.png", "--table", "erode", "--threshold", "half"],
        2,
        r"'half' is not a number",
    ),
    "iterations not a number": (
        ["apply", "{d}/in.png", "{d}/out.png", "--table", "erode", "--iterations", "2.5"],
        2,
        r"'2\.5' is not a whole number",
    ),
    "max pixels not a number": (
        ["apply", "{d}/in.png", "{d}/out.png", "--table", "erode", "--max-pixels", "many"],
        2,
        r"many is not a positive whole number",
    ),
    "iterations and until-stable": (
        ["apply", "{d}/in.png", "{d}/out.png", "--table", "erode", "--iterations", "2", "--until-stable"],
        2,
        r"not allowed with",
    ),
}


@pytest.mark.parametrize("args, code, message", COMMANDS.values(), ids=COMMANDS.keys())
def test_a_command_gives_its_exit_status_and_one_error_line(scene, args, code, message):
    links = {p.name: os.readlink(p) for p in scene.iterdir() if p.is_symlink()}
    done = run(*(a.format(d=scene) for a in args))
    assert done.returncode == code, done.stderr
    if message is None:
        assert done.stderr == ""
        output = scene / pathlib.Path(args[2]).name
        assert Image.open(output).size == (12, 12)
    else:
        assert done.stderr.count("\n") == 1 and done.stderr.startswith("nbrmapc: error: "), done.stderr
        assert re.search(message, done.stderr), done.stderr
    assert not [p.name for p in scene.iterdir() if p.name.endswith(".part")]
    assert (scene / "in.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"  # a link's target is never written
    for name, target in links.items():
        if name != pathlib.Path(args[2]).name:
            assert os.readlink(scene / name) == target


def without_root(reason):
    return pytest.mark.skipif(os.geteuid() == 0, reason=f"root ignores file permissions: {reason}")


@without_root("an unreadable input")
def test_an_unreadable_input_is_one_error_line(scene):
    (scene / "in.png").chmod(0)
    done = run("apply", scene / "in.png", scene / "out.png", "--table", "erode")
    assert (done.returncode, re.search("Permission denied", done.stderr) is not None) == (1, True)


@without_root("an unwritable folder")
def test_an_unwritable_folder_is_one_error_line_and_gets_no_file(scene):
    locked = scene / "locked"
    locked.mkdir()
    locked.chmod(0o500)
    done = run("apply", scene / "in.png", locked / "out.png", "--table", "erode")
    assert done.returncode == 1
    assert re.search(r"cannot write .*Permission denied", done.stderr)
    assert list(locked.iterdir()) == []


# Runs the command with OUTPUT's folder on a 16 KiB tmpfs of its own mount namespace, then lists
# the folder; the paths arrive as arguments, never inside the shell text.
FULL_DISK = (
    'dir=$1; shift; mount -t tmpfs -o size=16k tmpfs "$dir" || exit 99; '
    '"$@"; code=$?; ls -A "$dir"; exit $code'
)


def test_a_full_disk_is_one_error_line_and_leaves_no_partial_file(tmp_path):
    if shutil.which("unshare") is None or os.geteuid() != 0:
        pytest.skip("needs unshare and root to mount a small tmpfs")
    noise = np.random.default_rng(1).random((512, 512)) < 0.5
    Image.fromarray(noise).save(tmp_path / "noise.png")
    small = tmp_path / "small"
    small.mkdir()
    output = small / "out.npy"
    command = [sys.executable, "-m", "nbrmapc", "apply", tmp_path / "noise.png", output, "--table", "erode"]
    done = subprocess.run(
        ["unshare", "--mount", "sh", "-c", FULL_DISK, "sh", small, *map(str, command)],
        capture_output=True,
        text=True,
        timeout=120,
        check=False,
    )
    if done.returncode == 99:
        pytest.skip(f"cannot mount a tmpfs here: {done.stderr.strip()}")
    assert done.returncode == 1
    assert re.fullmatch(r"nbrmapc: error: cannot write '.*out\.npy': [^\n]+\n", done.stderr)
    assert done.stdout == ""  # the folder is empty: no partial or temporary file


def test_a_pickled_npy_table_is_never_unpickled(tmp_path):
    marker = tmp_path / "unpickled"
    # Unpickling this array would call os.mkdir(marker).
    payload = np.empty(16, dtype=object)
    payload[:] = [Unpickles(str(marker))] * 16
    np.save(tmp_path / "table.npy", payload, allow_pickle=True)
    Image.fromarray(np.eye(4, dtype=bool)).save(tmp_path / "in.png")
    done = run("apply", tmp_path / "in.png", tmp_path / "out.png", "--lut", tmp_path / "table.npy")
    assert done.returncode == 1
    assert "allow_pickle=False" in done.stderr
    assert not marker.exists()


class Unpickles:
    def __init__(self, path):
        self.path = path

    def __reduce__(self):
        return (os.mkdir, (self.path,))
