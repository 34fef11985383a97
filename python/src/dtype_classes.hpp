// The host's element classes and the NumPy dtypes that hold the same elements.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>

#include "host/hv_class_id.hpp"

namespace nbrmapc_python {

// The class whose elements a NumPy array of this dtype holds bit for bit, or
// nothing: float16, complex, object, string and byte-swapped dtypes have none.
std::optional<hvClassID> classOfDtype(const pybind11::dtype& dtype);

// The dtype of a host class; hv::Error for a class that NumPy cannot hold.
pybind11::dtype dtypeOfClass(hvClassID classId);

// The names of the dtypes with a host class: bool first, then the host's numeric order.
std::vector<std::string> hostDtypes();

// "bool, float64, float32, int8, ...": the same names as one text, for messages.
std::string hostDtypeNames();

}  // namespace nbrmapc_python
