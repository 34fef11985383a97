// What a compiled table holds: its size and the straight-line program that evaluates it.
#pragma once

#include <cstddef>

#include "nbrmapc_passes/packed_pass.hpp"
#include "program/program.hpp"

namespace nbrmapc::passes {

struct TableProgram::Compiled {
    std::size_t entryCount;  // 16 or 512
    Program program;
};

}  // namespace nbrmapc::passes
