// The CPU targets the plug-in's vector kernels can run on here, for Python.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds vector_targets(): the targets this CPU runs that the kernels were built for, best first.
void registerVectorTargets(pybind11::module_& m);

}  // namespace nbrmapc_python
