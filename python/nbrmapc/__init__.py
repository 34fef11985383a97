"""Neighbourhood lookup tables on binary NumPy images, computed by the nbrmapc plug-in.

The package wraps NumPy arrays as host arrays, calls the plug-in through the
host's loader and hands back the array the host created for the result:

- `lookup` applies a 16-entry (2-by-2) or 512-entry (3-by-3) table once;
- `apply` repeats logical tables or sequences of them (``thin``, ``skeleton``), a
  number of rounds or until the image is stable;
- `make_lut` builds a table from a function of the neighbourhood or from a
  hit-or-miss template, and `tables`, `table` and `sequence` give the named
  ones (``life``, ``erode``, ``branchpoints``, ...);
- `erosion`, `dilation`, `opening` and `closing` apply a footprint of any size
  and shape, as scipy.ndimage's binary operations do;
- `euler_number` counts objects minus holes by one 2-by-2 lookup;
- `label`, `propagate`, `fill_holes`, `clear_border`, `remove_small_objects` and
  `remove_small_holes` work on connected regions, equal to scipy.ndimage's and
  scikit-image's;
- `call` is the raw host call, and `ModuleError` the plug-in's errors.
"""

import importlib

__version__ = "0.1.0"

# Where each public name lives. They are imported on first use, so that ``import nbrmapc``, which
# ``python3 -m nbrmapc`` and the ``nbrmapc`` program run before any line of the command line's own,
# imports no NumPy: the command line first makes a signal end it at once, since one that lands
# inside an import leaves that import half done (a traceback, NumPy's import error, or worse).
_HOMES = {
    "CycleError": ".core.apply",
    "HostError": "._host",
    "HostMemoryError": "._host",
    "ModuleError": "._host",
    "PluginLoadError": "._host",
    "apply": ".core.apply",
    "call": ".core.lookup",
    "clear_border": ".regions.masks",
    "closing": ".morphology.operations",
    "dilation": ".morphology.operations",
    "erosion": ".morphology.operations",
    "euler_number": ".luts.counts",
    "fill_holes": ".regions.masks",
    "label": ".regions.labels",
    "lookup": ".core.lookup",
    "make_lut": ".luts.make_lut",
    "neighbourhoods": ".core.neighbourhoods",
    "opening": ".morphology.operations",
    "plugin_path": ".core.plugin",
    "propagate": ".regions.masks",
    "remove_small_holes": ".regions.masks",
    "remove_small_objects": ".regions.masks",
    "sequence": ".luts.named",
    "table": ".luts.named",
    "tables": ".luts.named",
}

__all__ = sorted(_HOMES)


def __getattr__(name):
    home = _HOMES.get(name)
    if home is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(importlib.import_module(home, __name__), name)
    globals()[name] = value  # found directly from now on
    return value


def __dir__():
    return sorted({*globals(), *__all__})
