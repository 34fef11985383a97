// A NumPy bool stack as the engine's ByteStack, for every binding that hands one to the engine.
#pragma once

#include <pybind11/numpy.h>

#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc_python {

// The stack as the engine reads it: three axes (rows, columns, planes), rows one byte apart;
// otherwise ValueError, "`who` take a 3-d bool stack whose rows are one byte apart". An empty
// stack's strides say nothing (NumPy gives it zeros), and the engine reads none of it.
nbrmapc::passes::ByteStack byteStackOf(const pybind11::array& stack, const char* who);

}  // namespace nbrmapc_python
