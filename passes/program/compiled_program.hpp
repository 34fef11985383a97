// What a compiled table holds: its size and the straight-line program that evaluates it.
#pragma once

#include <cstddef>

#include "nbrmapc_passes/packed_pass.hpp"
#include "program/fused_rule_choice.hpp"
#include "program/program.hpp"

namespace nbrmapc::passes {

struct TableProgram::Compiled {
    std::size_t entryCount;  // 16 or 512
    Program program;
    FusedRule fusedRule = FusedRule::none;  // where the table is one, the pass runs it in registers
};

}  // namespace nbrmapc::passes
