// The lookup's direct call: an image and a table that need no conversion go straight to the plug-in.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds lookup(plugin, image, table, transposed_16, transposed_512) to the module.
void registerDirectLookup(pybind11::module_& m);

}  // namespace nbrmapc_python
