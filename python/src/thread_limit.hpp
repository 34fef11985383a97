// A limit on the threads the plug-in's parallel loops use, for Python.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds ThreadLimit, a context manager over tbb::global_control.
void registerThreadLimit(pybind11::module_& m);

}  // namespace nbrmapc_python
