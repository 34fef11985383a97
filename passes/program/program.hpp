// The straight-line program a compiled table runs: bitwise operations on whole words of pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nbrmapc::passes {

// What one instruction computes from its operands, bit by bit.
enum class Opcode : std::uint8_t {
    select,  // a ? b : c
    andOp,   // a & b
    orOp,    // a | b
    andNot,  // a & ~b
    orNot,   // a | ~b
    xorOp,   // a ^ b
    notOp,   // ~a
    copy,    // a
};

struct Instruction {
    Opcode opcode;
    std::uint16_t dest;
    std::uint16_t a;
    std::uint16_t b;
    std::uint16_t c;
};

// Slots are arrays of words that the kernel provides. The first nine hold the
// neighbourhood's positions in the table's index order (a 2-by-2 table uses the first
// four), then words of zeros and of ones, then the temporaries, and last the output.
struct Program {
    static constexpr std::uint16_t kInputSlots = 9;
    static constexpr std::uint16_t kZeroSlot = 9;
    static constexpr std::uint16_t kOnesSlot = 10;
    static constexpr std::uint16_t kFirstTemporary = 11;

    std::vector<Instruction> instructions;  // the last one writes the output slot
    std::uint16_t temporaries = 0;          // slots kFirstTemporary .. + temporaries - 1
    std::uint16_t usedInputs = 0;           // bit k set when input slot k is read

    std::uint16_t outputSlot() const { return kFirstTemporary + temporaries; }
    std::size_t slotCount() const { return outputSlot() + 1u; }
};

}  // namespace nbrmapc::passes
