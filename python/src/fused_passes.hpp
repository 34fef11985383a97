// The multi-pass engine for Python: rounds of logical tables fused in cache, without the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds fused_passes(stack, tables, max_rounds, until_stable, border, progress, ...) to the module.
void registerFusedPasses(pybind11::module_& m);

}  // namespace nbrmapc_python
