"""Finds the plug-in and loads it once, through the host's loader."""

import os
import threading

from .. import _host

#: Environment variable that names another plug-in file to load instead of the bundled one.
PLUGIN_ENV = "NBRMAPC_PLUGIN"

_lock = threading.Lock()
_loaded = None


def plugin_path():
    """Return the path of the plug-in file that `plugin` loads.

    Returns
    -------
    str
        The file named by the environment variable ``NBRMAPC_PLUGIN`` if that
        is set, and otherwise ``libnbrmapc.so`` next to the package's extension.

    Examples
    --------
    >>> import os
    >>> import nbrmapc
    >>> os.path.basename(nbrmapc.plugin_path())
    'libnbrmapc.so'
    """
    chosen = os.environ.get(PLUGIN_ENV)
    if chosen:
        return chosen
    return os.path.join(os.path.dirname(os.path.abspath(_host.__file__)), "libnbrmapc.so")


def plugin():
    """Return the loaded plug-in, loading it on first use.

    Raises
    ------
    PluginLoadError
        If the file cannot be opened, lacks an export or speaks another interface.
    """
    global _loaded
    if _loaded is None:
        # Two threads' first calls must not open the library twice.
        with _lock:
            if _loaded is None:
                _loaded = _host.Plugin.load(plugin_path())
    return _loaded
