"""Which paths name Zarr stores, which INPUT and OUTPUT may be together, and stale temporaries."""

import os
import re
import shutil

from .errors import CommandError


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


def check_paths(source, target):
    """The absolute paths of INPUT and OUTPUT, once sure that writing OUTPUT cannot harm INPUT.

    OUTPUT may not be INPUT under another name (a symbolic link), contain it
    or lie inside it, and an existing OUTPUT is replaced only if it is a Zarr array.
    """
    source_path, target_path = os.path.abspath(source), os.path.abspath(target)
    real_source, real_target = os.path.realpath(source_path), os.path.realpath(target_path)
    if real_source == real_target:
        raise CommandError("OUTPUT is INPUT; write the result to another store")
    common = os.path.commonpath([real_source, real_target])
    if common == real_target:
        raise CommandError(f"OUTPUT {target!r} contains INPUT {source!r}, so writing it would lose the input")
    if common == real_source:
        raise CommandError(f"OUTPUT {target!r} lies inside INPUT {source!r}; write the result beside it")
    if os.path.lexists(target_path):
        kind = _kind(target_path)
        if kind is not None:
            raise CommandError(
                f"OUTPUT {target!r} is {kind}; only a Zarr array is replaced: remove it or name another OUTPUT"
            )
    return source_path, target_path


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def remove_stale_temporaries(target):
    """Removes the temporary stores of earlier runs to `target` whose process has gone (a SIGKILL)."""
    folder, name = os.path.split(target)
    pattern = re.compile(r"\." + re.escape(name) + r"\.(\d+)\.[^.]+\.part\Z")
    try:
        entries = os.listdir(folder)
    except OSError:
        return
    for entry in entries:
        found = pattern.match(entry)
        if found and int(found.group(1)) != os.getpid() and not _alive(int(found.group(1))):
            shutil.rmtree(os.path.join(folder, entry), ignore_errors=True)
