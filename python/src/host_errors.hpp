// The host's exceptions as Python exception classes that carry the identifier.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds HostError, HostMemoryError, ModuleError and PluginLoadError to the
// module and translates hv::Error, hv::ModuleError and hv::PluginLoadError into
// them: an hv::Error for an array the host found no memory for is a HostMemoryError.
void registerHostErrors(pybind11::module_& m);

}  // namespace nbrmapc_python
