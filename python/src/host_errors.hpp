// The host's exceptions as Python exception classes that carry the identifier.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds HostError, ModuleError and PluginLoadError to the module and
// translates hv::Error, hv::ModuleError and hv::PluginLoadError into them.
void registerHostErrors(pybind11::module_& m);

}  // namespace nbrmapc_python
