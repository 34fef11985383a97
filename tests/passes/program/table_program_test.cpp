// A compiled table's program, run on every neighbourhood at once, gives every entry of its table, and stays
// short.
#include <bitset>
#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "passes/program/program_at_index.hpp"
#include "program/compiled_program.hpp"
#include "support/logical_tables.hpp"

namespace {

using nbrmapc::passes::Instruction;
using nbrmapc::passes::Opcode;
using nbrmapc::passes::Program;
using nbrmapc::passes::TableProgram;
using nbrmapc_test::LogicalTable;

// The program on words whose bit i is neighbourhood index 64 w + i: the result's bits are the table.
std::vector<bool> runOnEveryIndex(const Program& program, std::size_t count) {
    // The result has one entry per neighbourhood index, so it compares directly with a table's
    // entries.
    std::vector<bool> result(count);
    // Each pass evaluates 64 indices at once, one per bit, with fresh zeroed slots; a table of 512
    // entries takes eight passes.
    for (std::size_t w = 0; w * 64 < count; ++w) {
        std::vector<std::uint64_t> slots(program.slotCount(), 0);
        for (unsigned k = 0; k < Program::kInputSlots; ++k) {
            // Bit i of input slot k is bit k of index 64 w + i. With w = 1 and i = 2 the index is
            // 66, binary 1000010, so slots 1 and 6 get bit 2 and the other inputs keep it clear.
            for (unsigned i = 0; i < 64; ++i) slots[k] |= std::uint64_t{((64 * w + i) >> k & 1) != 0} << i;
        }
        slots[Program::kOnesSlot] = ~std::uint64_t{0};
        // Stands in for the staging step: in each group of three, the first slot becomes the AND
        // and the last the OR, while the centre stays as it was. All three words are read before
        // either is overwritten.
        if (program.reducesColumns) {
            for (unsigned k = 0; k < Program::kInputSlots; k += 3) {
                const std::uint64_t above = slots[k], centre = slots[k + 1], below = slots[k + 2];
                slots[k] = above & centre & below;
                slots[k + 2] = above | centre | below;
            }
        }
        if (program.countsNeighbourhood) {
            // The count comes from the index, not from the slots, so a column reduction cannot
            // disturb it. It includes the centre and reaches 9, hence four planes: index 511 has
            // nine set bits, binary 1001, and sets planes 0 and 3.
            for (unsigned i = 0; i < 64; ++i) {
                const auto neighbours = std::bitset<9>(64 * w + i).count();
                for (unsigned k = 0; k < 4; ++k) {
                    slots[Program::kCountSlots + k] |= std::uint64_t{(neighbours >> k & 1) != 0} << i;
                }
            }
        }
        for (const Instruction& in : program.instructions) {
            // The operands are copied before the destination is written, so an instruction may
            // reuse one of its own source slots as its destination.
            const std::uint64_t a = slots[in.a], b = slots[in.b], c = slots[in.c];
            std::uint64_t& d = slots[in.dest];
            switch (in.opcode) {
                // Bitwise choice: b where a is set, c where a is clear.
                case Opcode::select: d = (a & b) | (~a & c); break;
                case Opcode::andOp: d = a & b; break;
                case Opcode::orOp: d = a | b; break;
                case Opcode::andNot: d = a & ~b; break;
                case Opcode::orNot: d = a | ~b; break;
                case Opcode::xorOp: d = a ^ b; break;
                case Opcode::notOp: d = ~a; break;
                case Opcode::copy: d = a; break;
            }
        }
        // The second condition cuts the last word short when the count is not a multiple of 64.
        for (std::size_t i = 0; i < 64 && 64 * w + i < count; ++i) {
            result[64 * w + i] = (slots[program.outputSlot()] >> i & 1) != 0;
        }
    }
    return result;
}

class CompiledTable : public testing::TestWithParam<LogicalTable> {};

TEST_P(CompiledTable, GivesEveryEntryAndEndsInTheOutputSlot) {
    const std::vector<bool> entries = GetParam().asBools();
    const TableProgram program = nbrmapc_test::compileTable(GetParam());
    const Program& code = program.compiled().program;
    // Must stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(code.instructions.empty());
    // The result is read from the output slot, so the last instruction has to be the one that
    // writes it.
    EXPECT_EQ(code.instructions.back().dest, code.outputSlot());
    EXPECT_EQ(runOnEveryIndex(code, entries.size()), entries);
    // One index at a time, with only the slots the kernel fills for this program.
    EXPECT_EQ(nbrmapc_test::programOnEveryIndex(code, entries.size()), std::optional(entries));
}

INSTANTIATE_TEST_SUITE_P(Tables, CompiledTable, testing::ValuesIn(nbrmapc_test::tablesUnderTest()),
                         [](const testing::TestParamInfo<LogicalTable>& param) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and refuses duplicates, so two tables must differ in more
                             // than punctuation.
                             for (const char ch : param.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// Bounds that a missed reduction or a poor variable order would break.
TEST(CompiledTable, StaysShort) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const LogicalTable table =
            nbrmapc_test::randomLogicalTable(512, nbrmapc_test::TableKind::arbitrary, seed);
        // A failed bound does not end the loop; the remaining seeds are still compiled and
        // reported by name.
        EXPECT_LE(nbrmapc_test::compileTable(table).operationCount(), 130u) << table.name;
    }
    const auto life = nbrmapc_test::tableOf("life", 512, [](unsigned i) {
        // Three gives a set pixel whatever the centre is; two keeps only a centre, bit 4, that is
        // already set.
        return nbrmapc_test::neighbourCount(i) == 3 ||
               ((i & 16) != 0 && nbrmapc_test::neighbourCount(i) == 2);
    });
    // The centre counts too: index 31 has five set bits and is in, index 15 has four and is out.
    const auto majority =
        nbrmapc_test::tableOf("majority", 512, [](unsigned i) { return std::bitset<9>(i).count() >= 5; });
    // The count's adders run in the kernel; what is left is a function of five planes.
    for (const LogicalTable& table : {life, majority}) {
        const TableProgram program = nbrmapc_test::compileTable(table);
        EXPECT_TRUE(program.compiled().program.countsNeighbourhood) << table.name;
        EXPECT_LE(program.compiled().program.instructions.size(), 5u) << table.name;
    }
    // Nine inputs and-ed or or-ed together: each column reduced once as it is staged, then
    // the three columns' words.
    for (const auto& chain : {nbrmapc_test::tableOf("erode", 512, [](unsigned i) { return i == 511; }),
                              nbrmapc_test::tableOf("dilate", 512, [](unsigned i) { return i != 0; })}) {
        const TableProgram program = nbrmapc_test::compileTable(chain);
        EXPECT_TRUE(program.compiled().program.reducesColumns) << chain.name;
        // Joining three column words takes two binary operations, so any leftover work on single
        // pixels would exceed the bound.
        EXPECT_LE(program.compiled().program.instructions.size(), 2u) << chain.name;
    }
    const auto centre = nbrmapc_test::tableOf("centre", 512, [](unsigned i) { return (i & 16) != 0; });
    // The table equals one input, yet one instruction is still needed to bring it into the output
    // slot.
    EXPECT_EQ(nbrmapc_test::compileTable(centre).compiled().program.instructions.size(), 1u);
}

}  // namespace
