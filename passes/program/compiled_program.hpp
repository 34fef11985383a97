// What a compiled table holds: the table itself and the straight-line program that evaluates it.
#pragma once

#include <bitset>
#include <cstddef>

#include "nbrmapc_passes/packed_pass.hpp"

namespace nbrmapc::passes {

struct TableProgram::Compiled {
    std::size_t entryCount;    // 16 or 512
    std::bitset<512> entries;  // entry i of the table; only the first entryCount are used
};

}  // namespace nbrmapc::passes
