"""Which paths name Zarr stores, which INPUT and OUTPUT may be together, and stale temporaries."""

import os
import re
import shutil

from .errors import CommandError
from .renames import rename_new

# The name in a run's temporary folder of the OUTPUT it replaces in two renames, between them.
SET_ASIDE = "replaced"


def _is_group(folder):
    return os.path.isfile(os.path.join(folder, ".zgroup"))


def is_store(path):
    """A path named *.zarr, or an array's path in a Zarr group inside one (``grp.zarr/plain``)."""
    path = os.path.normpath(path)
    if path.lower().endswith(".zarr"):
        return True
    parent = os.path.dirname(os.path.abspath(path))
    inside = any(part.lower().endswith(".zarr") for part in parent.split(os.sep))
    return inside and _is_group(parent)


def _kind(path):
    """What is at `path`, in a user's words, when it is not a Zarr array; None for an array."""
    if os.path.isdir(path):
        if os.path.isfile(os.path.join(path, ".zarray")):
            return None
        return "a Zarr group" if _is_group(path) else "a folder that is not a Zarr array"
    return "a file"


def same_file(first, second):
    """Whether two paths name one file or folder: one real path, or (hard links, bind mounts) one
    device and inode."""
    if os.path.realpath(first) == os.path.realpath(second):
        return True
    try:
        one, other = os.stat(first), os.stat(second)
    except OSError:
        return False
    return (one.st_dev, one.st_ino) == (other.st_dev, other.st_ino)


def check_in_place(source, target, in_place):
    """Refuses an OUTPUT that is INPUT by any name unless `in_place` (--in-place) says so, and
    --in-place with an OUTPUT that is another file; on every path, images and stores alike."""
    if same_file(source, target):
        if not in_place:
            raise CommandError(
                f"OUTPUT {target!r} is INPUT {source!r}; name another OUTPUT, "
                "or pass --in-place to write the result over INPUT"
            )
    elif in_place:
        raise CommandError(
            f"--in-place writes the result over INPUT, and OUTPUT {target!r} is another file than "
            f"INPUT {source!r}; name INPUT as OUTPUT too, or leave out --in-place"
        )


def check_paths(source, target):
    """The absolute paths of INPUT and OUTPUT, once sure that writing OUTPUT cannot harm INPUT.

    OUTPUT that is INPUT by any name (`check_in_place` has allowed it) is
    INPUT's real path, so the result replaces INPUT itself, not a link to
    it. Otherwise OUTPUT may not contain INPUT or lie inside it, and an
    existing OUTPUT is replaced only if it is a Zarr array.
    """
    source_path, target_path = os.path.abspath(source), os.path.abspath(target)
    real_source, real_target = os.path.realpath(source_path), os.path.realpath(target_path)
    if same_file(source_path, target_path):
        return source_path, real_source
    common = os.path.commonpath([real_source, real_target])
    if common == real_target:
        raise CommandError(f"OUTPUT {target!r} contains INPUT {source!r}, so writing it would lose the input")
    if common == real_source:
        raise CommandError(f"OUTPUT {target!r} lies inside INPUT {source!r}; write the result beside it")
    check_replaceable(target_path, target)
    return source_path, target_path


def check_replaceable(path, shown):
    """Refuses, naming OUTPUT as `shown`, anything at `path` but a Zarr array, the one thing a run
    replaces."""
    if os.path.lexists(path):
        kind = _kind(path)
        if kind is not None:
            raise CommandError(
                f"OUTPUT {shown!r} is {kind}; only a Zarr array is replaced: remove it or name another OUTPUT"
            )


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def remove_stale_temporaries(target):
    """Removes the temporary stores of earlier runs to `target` whose process has gone (a SIGKILL).

    A run killed between setting the old OUTPUT aside and renaming its result
    into place left `target` missing: the store it set aside goes back there.
    """
    folder, name = os.path.split(target)
    pattern = re.compile(r"\." + re.escape(name) + r"\.(\d+)\.[^.]+\.part\Z")
    try:
        entries = sorted(os.listdir(folder))
    except OSError:
        return
    for entry in entries:
        found = pattern.match(entry)
        if found and int(found.group(1)) != os.getpid() and not _alive(int(found.group(1))):
            temporary = os.path.join(folder, entry)
            aside = os.path.join(temporary, SET_ASIDE)
            if os.path.isdir(aside) and not os.path.lexists(target):
                try:
                    rename_new(aside, target)
                except FileExistsError:
                    pass  # another run has written OUTPUT since: the store set aside is old
                except OSError:
                    continue  # never removed while it may be the only copy of OUTPUT
            shutil.rmtree(temporary, ignore_errors=True)
