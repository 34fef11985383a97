// Tables that depend only on the centre and on how many of its eight neighbours are set.
#pragma once

#include <optional>

#include "program/program.hpp"

namespace nbrmapc::passes {

// For such a 3-by-3 table (life, majority, erosion, ...), a program that adds the
// eight neighbour words into four bit planes with full and half adders and then
// evaluates the table on those planes and the centre; for any other table, nothing.
std::optional<Program> countingProgram(const bool* entries);

}  // namespace nbrmapc::passes
