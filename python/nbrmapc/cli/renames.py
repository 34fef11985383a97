"""Renames that never leave a path missing: two paths exchanged in one step, and a rename that never replaces.

Both are Linux's renameat2, called through the C library; where the kernel,
the C library or the filesystem lacks it, `exchange` says so and the caller
falls back to renames of its own, and `rename_new` checks and renames.
"""

import ctypes
import errno
import functools
import os

# From <fcntl.h> and <linux/fs.h>: paths relative to the working folder, and the two flags.
_AT_FDCWD = -100
_RENAME_NOREPLACE = 1
_RENAME_EXCHANGE = 2
# What renameat2 fails with where the kernel or the filesystem cannot do what the flags ask.
_UNSUPPORTED = frozenset({errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP})


@functools.cache
def _renameat2():
    """The C library's renameat2, or None for a C library without it (glibc before 2.28)."""
    try:
        function = ctypes.CDLL(None, use_errno=True).renameat2
    except (AttributeError, OSError):
        return None
    function.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
    function.restype = ctypes.c_int
    return function


def _rename(source, target, flags):
    """True once done; False, with nothing done, where renameat2 or these flags are not supported."""
    function = _renameat2()
    if function is None:
        return False
    if function(_AT_FDCWD, os.fsencode(source), _AT_FDCWD, os.fsencode(target), flags) == 0:
        return True
    number = ctypes.get_errno()
    if number in _UNSUPPORTED:
        return False
    raise OSError(number, os.strerror(number), os.fspath(source), None, os.fspath(target))


def exchange(first, second):
    """Swaps what the two existing paths name, in one step; False, with nothing done, where the
    system cannot, so that the caller renames in two steps instead."""
    return _rename(first, second, _RENAME_EXCHANGE)


def rename_new(source, target):
    """Renames `source` to `target`, raising FileExistsError if anything is at `target`.

    In one step where the system can; elsewhere checked and then renamed, so an
    empty folder made at `target` between the two is replaced.
    """
    if _rename(source, target, _RENAME_NOREPLACE):
        return
    if os.path.lexists(target):
        raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), os.fspath(target))
    os.rename(source, target)
