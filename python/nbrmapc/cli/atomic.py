"""Writing a file through a temporary file in the same folder, renamed into place."""

import contextlib
import os
import tempfile


def _new_file_mode(path):
    """The permissions a plain open would give: an existing file's own, else 0o666 less the umask."""
    try:
        return os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        return 0o666 & ~umask


def write_atomically(path, write):
    """Call ``write(file)`` on a temporary file and rename it to `path` once it is complete.

    A failure anywhere, an interruption included, removes the temporary file
    and leaves `path` as it was, so a reader never sees a partial file.
    """
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(path)}.", suffix=".part", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as file:
            write(file)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, _new_file_mode(path))
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
