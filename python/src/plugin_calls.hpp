// The loader's Plugin as a Python class whose calls take and give NumPy arrays.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds Plugin (load, path, call) and HostBuffer to the module.
void registerPlugin(pybind11::module_& m);

}  // namespace nbrmapc_python
