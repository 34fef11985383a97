// The packed pass as the engine calls it: with a test of whether it changed some columns, and the plain path.
#pragma once

#include <cstddef>

#include "nbrmapc_passes/packed_pass.hpp"

namespace nbrmapc::passes {

// Columns [from, to) of a pass's plane; empty where from >= to.
struct ComparedColumns {
    std::size_t from = 0;
    std::size_t to = 0;
};

// runPackedPass, and whether the output differs from the input anywhere in the compared columns,
// every word of them (padding included) as memcmp would tell. A table that is one of the fused
// rules finds out in registers as it writes the output.
bool runPackedPassComparing(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                            bool outsideSet, ComparedColumns compared);

// The pass by the table's program, also where the table is a fused rule: the plain path that the
// fused one must equal bit for bit.
void runInterpretedPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                        bool outsideSet);

}  // namespace nbrmapc::passes
