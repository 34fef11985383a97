"""Neighbourhood lookup tables on binary NumPy images, computed by the nbrmapc plug-in.

The package wraps NumPy arrays as host arrays, calls the plug-in through the
host's loader and hands back the array the host created for the result:

- `lookup` applies a 16-entry (2-by-2) or 512-entry (3-by-3) table once;
- `apply` repeats logical tables or sequences of them (``thin``, ``skeleton``), a
  number of rounds or until the image is stable;
- `make_lut` builds a table from a function of the neighbourhood or from a
  hit-or-miss template, and `tables`, `table` and `sequence` give the named
  ones (``life``, ``erode``, ``branchpoints``, ...);
- `euler_number` counts objects minus holes by one 2-by-2 lookup;
- `call` is the raw host call, and `ModuleError` the plug-in's errors.
"""

from ._host import HostError, HostMemoryError, ModuleError, PluginLoadError
from .core.apply import CycleError, apply
from .core.lookup import call, lookup
from .core.neighbourhoods import neighbourhoods
from .core.plugin import plugin_path
from .luts.counts import euler_number
from .luts.make_lut import make_lut
from .luts.named import sequence, table, tables

__version__ = "0.1.0"

__all__ = [
    "CycleError",
    "HostError",
    "HostMemoryError",
    "ModuleError",
    "PluginLoadError",
    "apply",
    "call",
    "euler_number",
    "lookup",
    "make_lut",
    "neighbourhoods",
    "plugin_path",
    "sequence",
    "table",
    "tables",
]
