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
// four), then words of zeros and of ones, then the count of set pixels among the nine,
// 0 to 9, as four bit planes (weights 1, 2, 4, 8) where the program asks for it, then
// the temporaries, and last the output. A program that reduces columns finds in the
// slots of the row above each column (0, 3, 6) whether all three of its pixels are set,
// and in those of the row below (2, 5, 8) whether any is.
struct Program {
    static constexpr std::uint16_t kInputSlots = 9;
    static constexpr std::uint16_t kZeroSlot = 9;
    static constexpr std::uint16_t kOnesSlot = 10;
    static constexpr std::uint16_t kCountSlots = 11;
    static constexpr std::uint16_t kFirstTemporary = 15;
    // The kernel's count, in word operations: each column's three pixels summed once
    // (as the staged column), then three such two-bit sums added per output word
    // with two full and two half adders.
    static constexpr std::size_t kCountOperations = 12;

    std::vector<Instruction> instructions;  // the last one writes the output slot
    std::uint16_t temporaries = 0;          // slots kFirstTemporary .. + temporaries - 1
    std::uint16_t usedInputs = 0;           // bit k set when input slot k is read
    bool countsNeighbourhood = false;       // the kernel fills the count slots first, in registers
    bool reducesColumns = false;            // the kernel stages each column's "all" and "any"

    // Word operations per word of output.
    std::size_t operationCount() const {
        return instructions.size() + (countsNeighbourhood ? kCountOperations : 0);
    }

    std::uint16_t outputSlot() const { return kFirstTemporary + temporaries; }
    std::size_t slotCount() const { return outputSlot() + 1u; }
};

}  // namespace nbrmapc::passes
