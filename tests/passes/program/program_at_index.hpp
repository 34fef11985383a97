// Test support: a compiled program run on one neighbourhood index at a time, one bit per slot.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "program/program.hpp"

namespace nbrmapc_test {

// The program's result at one neighbourhood index, with the slots the kernel fills
// before it runs: those of the `inputs` input slots that the program declares it reads
// (4 for a 2-by-2 table, 9 for a 3-by-3 one; slot k holds bit k of the index),
// the constants, and for a counting program the count of set pixels among the nine.
// A counting kernel holds its columns' sums, not pixels, in the input slots of the
// rows above and below the centre, so those are not there to read; a kernel that
// reduces columns holds there each column's "all set" (above) and "any set" (below). Nothing comes
// back where the program reads a slot that holds nothing, or names one it does not have.
inline std::optional<bool> programAt(const nbrmapc::passes::Program& program, unsigned index,
                                     unsigned inputs) {
    using nbrmapc::passes::Program;
    std::vector<std::uint8_t> value(program.slotCount(), 0);
    std::vector<bool> holds(program.slotCount(), false);
    constexpr unsigned kCentreRow = 0b010010010;  // input slots 1, 4 and 7
    for (unsigned k = 0; k < inputs; ++k) {
        const bool declared = (program.usedInputs >> k & 1) != 0;
        holds[k] = declared && (!program.countsNeighbourhood || (kCentreRow >> k & 1) != 0);
        value[k] = index >> k & 1;
    }
    if (program.reducesColumns && inputs == Program::kInputSlots) {
        for (unsigned column = 0; column < 3; ++column) {
            const unsigned pixels = index >> (3 * column) & 7u;
            value[3 * column] = pixels == 7;
            value[3 * column + 2] = pixels != 0;
        }
    }
    holds[Program::kZeroSlot] = holds[Program::kOnesSlot] = true;
    value[Program::kOnesSlot] = 1;
    if (program.countsNeighbourhood) {
        const auto count = std::bitset<9>(index & 0x1ff).count();
        for (unsigned k = 0; k < 4; ++k) {
            holds[Program::kCountSlots + k] = true;
            value[Program::kCountSlots + k] = count >> k & 1;
        }
    }
    using nbrmapc::passes::Opcode;
    for (const nbrmapc::passes::Instruction& in : program.instructions) {
        const unsigned operands = in.opcode == Opcode::select                               ? 3
                                  : in.opcode == Opcode::notOp || in.opcode == Opcode::copy ? 1
                                                                                            : 2;
        const std::uint16_t read[3] = {in.a, in.b, in.c};
        std::uint8_t v[3] = {0, 0, 0};
        for (unsigned k = 0; k < operands; ++k) {
            if (read[k] >= value.size() || !holds[read[k]]) return std::nullopt;
            v[k] = value[read[k]];
        }
        // Only temporaries and the output are written.
        if (in.dest < Program::kFirstTemporary || in.dest >= value.size()) return std::nullopt;
        switch (in.opcode) {
            case Opcode::select: value[in.dest] = v[0] ? v[1] : v[2]; break;
            case Opcode::andOp: value[in.dest] = v[0] & v[1]; break;
            case Opcode::orOp: value[in.dest] = v[0] | v[1]; break;
            case Opcode::andNot: value[in.dest] = v[0] & !v[1]; break;
            case Opcode::orNot: value[in.dest] = v[0] | !v[1]; break;
            case Opcode::xorOp: value[in.dest] = v[0] ^ v[1]; break;
            case Opcode::notOp: value[in.dest] = !v[0]; break;
            case Opcode::copy: value[in.dest] = v[0]; break;
        }
        holds[in.dest] = true;
    }
    if (!holds[program.outputSlot()]) return std::nullopt;
    return value[program.outputSlot()] != 0;
}

// The program's result at every index of a table of `count` entries (16 or 512), or
// nothing if it fails at any of them.
inline std::optional<std::vector<bool>> programOnEveryIndex(const nbrmapc::passes::Program& program,
                                                            std::size_t count) {
    using nbrmapc::passes::Program;
    std::vector<bool> result(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::optional<bool> bit = programAt(program, i, count == 16 ? 4 : Program::kInputSlots);
        if (!bit) return std::nullopt;
        result[i] = *bit;
    }
    return result;
}

}  // namespace nbrmapc_test
