"""What an INPUT store was when a run began, so that the run's end can tell that nothing changed it.

A store changed while its chunks are read gives a result that is neither its
old state nor its new one, so a run checks before it writes OUTPUT. It sees
the store's folder replaced or removed, its `.zarray` written again, and a
chunk file removed, added or written anew (a file's inode and modification
time: zarr writes a chunk to a new file renamed over the old one); it does not
see a change undone before the run ends, nor a chunk file rewritten in place
within the clock tick of its last writing.
"""

import os

from .errors import CommandError

# The sum of the chunk files' hashes is kept to this many bits.
_SUM_BITS = 64


def _identity(path):
    found = os.stat(path)
    return found.st_dev, found.st_ino


def _version(found):
    """Which file, and which writing of it: a file written again in the same place, or a new file
    that came by the old one's inode, has another modification time."""
    return found.st_ino, found.st_mtime_ns


def _chunk_files(folder):
    """The chunk files under `folder`, nested keys included: their count and an order-free sum of
    the hashes of their paths and versions, which takes the same memory however many there are."""
    count, total = 0, 0
    folders = [folder]
    while folders:
        with os.scandir(folders.pop()) as entries:
            for entry in entries:
                if entry.name.startswith("."):  # the metadata, and zarr's files still being written
                    continue
                if entry.is_dir(follow_symlinks=False):
                    folders.append(entry.path)
                else:
                    count += 1
                    version = _version(entry.stat(follow_symlinks=False))
                    total = (total + hash((entry.path, version))) % (1 << _SUM_BITS)
    return count, total


def _state(path):
    """The store's folder, its `.zarray` (identity and bytes) and its chunk files; None if any is missing."""
    try:
        metadata = os.path.join(path, ".zarray")
        with open(metadata, "rb") as file:
            described = _version(os.fstat(file.fileno())), file.read()
        return _identity(path), described, _chunk_files(path)
    except FileNotFoundError:
        return None


class InputSnapshot:
    """The state of the store at `path`, taken before the run opens it."""

    def __init__(self, path):
        self.path, self.state = path, _state(path)

    def check_unchanged(self, shown):
        """Raises `CommandError`, naming INPUT as `shown`, if the store is not as it was."""
        now = _state(self.path)
        if now == self.state:
            return
        if now is None:
            what = "it was removed"
        elif now[0] != self.state[0]:
            what = "it was replaced by another folder"
        elif now[1] != self.state[1]:
            what = "its .zarray was written again"
        else:
            what = "a chunk file was removed, added or written again"
        raise CommandError(
            f"INPUT {shown!r} changed while the run read it ({what}), so the result would mix two states "
            "of it; OUTPUT is left as it was: run again once nothing writes INPUT"
        )
