// Footprint steps for Python: erosions and dilations by any footprint through the engine, without the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds footprint_steps(stack, footprint, operations, iterations, border, ...) to the module.
void registerFootprintSteps(pybind11::module_& m);

}  // namespace nbrmapc_python
