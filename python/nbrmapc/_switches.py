"""Reading the True-or-False arguments, so that a string or a float never passes for one."""

import numbers

import numpy as np


def switch(value, name):
    """`value` as a bool when it is True, False, a NumPy bool, 0 or 1; TypeError naming `name` otherwise.

    Truthiness would read ``"False"``, ``"no"`` and NaN as true, so only values
    that mean one of the two are taken.
    """
    if value is True or value is False:  # the usual case, without the type tests below
        return value
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, numbers.Integral) and value in (0, 1):
        return bool(value)
    raise TypeError(f"{name} must be True or False (or 0 or 1), not {value!r}")
