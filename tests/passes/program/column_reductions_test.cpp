// The column-reduction recogniser: it takes a table exactly when the table reads each column only through
// whether all or any of its three pixels are set, and then gives a program that is the table.
#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "passes/program/program_at_index.hpp"
#include "program/column_reductions.hpp"
#include "support/logical_tables.hpp"

namespace {

using nbrmapc::passes::columnReductionProgram;
using nbrmapc::passes::Program;
using nbrmapc_test::LogicalTable;
using nbrmapc_test::tableOf;

std::optional<Program> recognise(const LogicalTable& table) {
    bool entries[512];
    for (unsigned i = 0; i < 512; ++i) entries[i] = table.entries[i] != 0;
    return columnReductionProgram(entries);
}

// Column k's state at index i: 0 none of its pixels set, 1 some, 2 all.
unsigned columnState(unsigned i, unsigned k) {
    const unsigned pixels = i >> (3 * k) & 7u;
    return pixels == 0 ? 0 : pixels == 7 ? 2 : 1;
}

std::vector<LogicalTable> reducingTables() {
    std::vector<LogicalTable> tables = {
        tableOf("all nine", 512, [](unsigned i) { return i == 511; }),
        tableOf("any of nine", 512, [](unsigned i) { return i != 0; }),
        tableOf("left all, right any", 512,
                [](unsigned i) { return columnState(i, 0) == 2 && columnState(i, 2) != 0; }),
        tableOf("middle some", 512, [](unsigned i) { return columnState(i, 1) == 1; }),
        tableOf("no column full", 512,
                [](unsigned i) {
                    return columnState(i, 0) != 2 && columnState(i, 1) != 2 && columnState(i, 2) != 2;
                }),
    };
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const std::uint32_t rule = std::mt19937(seed)() & 0x7ffffff;  // bit: left + 3 middle + 9 right
        tables.push_back(tableOf("states " + std::to_string(rule), 512, [=](unsigned i) {
            return (rule >> (columnState(i, 0) + 3 * columnState(i, 1) + 9 * columnState(i, 2)) & 1) != 0;
        }));
    }
    return tables;
}

class ReducingTable : public testing::TestWithParam<LogicalTable> {};

TEST_P(ReducingTable, IsRecognisedAndItsProgramIsTheTable) {
    const std::optional<Program> program = recognise(GetParam());
    ASSERT_TRUE(program.has_value());
    EXPECT_TRUE(program->reducesColumns);
    EXPECT_FALSE(program->countsNeighbourhood);
    EXPECT_EQ(program->usedInputs & 0b010010010, 0) << "the centre row is never needed";
    const auto result = nbrmapc_test::programOnEveryIndex(*program, 512);
    ASSERT_TRUE(result.has_value()) << "the program reads a slot that holds nothing";
    EXPECT_EQ(*result, GetParam().asBools());
}

INSTANTIATE_TEST_SUITE_P(Forms, ReducingTable, testing::ValuesIn(reducingTables()),
                         [](const testing::TestParamInfo<LogicalTable>& param) {
                             std::string name;
                             for (const char ch : param.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// Flipping any entry of the erosion but the last leaves a column that is neither
// all set nor all clear, which the column's two words cannot tell apart from others.
TEST(ReducingTable, WithOneEntryFlippedIsRecognisedOnlyWhereThatEntryIsAClassOfItsOwn) {
    for (unsigned flipped = 0; flipped < 512; ++flipped) {
        LogicalTable near = tableOf("all nine", 512, [](unsigned i) { return i == 511; });
        near.entries[flipped] ^= 1;
        // Index i is alone in its class exactly when every column is all clear or all set.
        const bool alone =
            columnState(flipped, 0) != 1 && columnState(flipped, 1) != 1 && columnState(flipped, 2) != 1;
        const std::optional<Program> program = recognise(near);
        ASSERT_EQ(program.has_value(), alone) << "entry " << flipped << " flipped";
        if (program) {
            EXPECT_EQ(nbrmapc_test::programOnEveryIndex(*program, 512), std::optional(near.asBools()));
        }
    }
}

// Tables that read where in a column the pixels are, and the named tables that do.
TEST(ReducingTable, OfPositionsInAColumnIsNotRecognised) {
    std::vector<LogicalTable> tables = {
        tableOf("centre", 512, [](unsigned i) { return (i & 16) != 0; }),
        tableOf("below right", 512, [](unsigned i) { return (i & 256) != 0; }),
    };
    for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
        const std::string name = named.name;
        if (name == "erode" || name == "dilate") continue;
        tables.push_back(tableOf(name, 512, [&](unsigned i) { return named.entries[i] == '1'; }));
    }
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        tables.push_back(nbrmapc_test::randomLogicalTable(512, nbrmapc_test::TableKind::arbitrary, seed));
    }
    for (const LogicalTable& table : tables) EXPECT_FALSE(recognise(table).has_value()) << table.name;
}

}  // namespace
