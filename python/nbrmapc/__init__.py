"""Neighbourhood lookup tables on binary NumPy images, computed by the nbrmapc plug-in.

The package wraps NumPy arrays as host arrays, calls the plug-in through the
host's loader and hands back the array the host created for the result:

- `lookup` applies a 16-entry (2-by-2) or 512-entry (3-by-3) table once;
- `apply` repeats a logical table, a number of times or until the image is stable;
- `make_lut` builds a table from a function of the neighbourhood, and
  `tables` and `table` give the named ones (``life``, ``erode``, ...);
- `call` is the raw host call, and `ModuleError` the plug-in's errors.
"""

from ._apply import apply
from ._host import HostError, ModuleError, PluginLoadError
from ._lookup import call, lookup
from ._make_lut import make_lut
from ._neighbourhoods import neighbourhoods
from ._plugin import plugin_path
from ._tables import table, tables

__version__ = "0.1.0"

__all__ = [
    "HostError",
    "ModuleError",
    "PluginLoadError",
    "apply",
    "call",
    "lookup",
    "make_lut",
    "neighbourhoods",
    "plugin_path",
    "table",
    "tables",
]
