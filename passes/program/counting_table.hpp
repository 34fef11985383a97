// Tables that depend only on the centre and on how many of its eight neighbours are set.
#pragma once

#include <optional>

#include "program/program.hpp"

namespace nbrmapc::passes {

// For such a 3-by-3 table (life, majority, erosion, ...), a program of the table as a
// function of the centre and of the count of set pixels among all nine, whose four
// bit planes the kernel adds up with full and half adders; for any other table, nothing.
std::optional<Program> countingProgram(const bool* entries);

}  // namespace nbrmapc::passes
