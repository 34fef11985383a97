// Tables that read each column of the neighbourhood only through whether its three pixels are all set or any
// is.
#pragma once

#include <optional>

#include "program/program.hpp"

namespace nbrmapc::passes {

// For such a 3-by-3 table (erosion and dilation by the square, and any mix of the
// columns' "all" and "any"), a program on those six words, which the kernel forms
// once per column when it stages it and every output word of the three columns
// beside it reads; for any other table, nothing.
std::optional<Program> columnReductionProgram(const bool* entries);

}  // namespace nbrmapc::passes
