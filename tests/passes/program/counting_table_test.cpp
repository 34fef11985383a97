// The counting-table recogniser: it takes a table exactly when the table is a function of the centre and of
// how many of the eight neighbours are set, and then gives a program that is the table.
#include <bitset>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "passes/program/program_at_index.hpp"
#include "program/counting_table.hpp"
#include "support/logical_tables.hpp"

namespace {

using nbrmapc::passes::countingProgram;
using nbrmapc::passes::Program;
using nbrmapc_test::LogicalTable;
using nbrmapc_test::neighbourCount;
using nbrmapc_test::tableOf;

std::optional<Program> recognise(const LogicalTable& table) {
    bool entries[512];
    for (unsigned i = 0; i < 512; ++i) entries[i] = table.entries[i] != 0;
    return countingProgram(entries);
}

// The recognised program is the table, reads the pixels only through the count and
// the centre, and asks the kernel for the count.
void expectProgramIsTable(const LogicalTable& table, const Program& program) {
    EXPECT_TRUE(program.countsNeighbourhood);
    EXPECT_EQ(program.usedInputs, 0x1ff) << "the count reads every pixel";
    const auto result = nbrmapc_test::programOnEveryIndex(program, 512);
    ASSERT_TRUE(result.has_value()) << "the program reads a slot that holds nothing";
    EXPECT_EQ(*result, table.asBools());
}

bool isCentre(unsigned i) { return (i & 16) != 0; }
unsigned allNine(unsigned i) { return neighbourCount(i) + (isCentre(i) ? 1 : 0); }

// One table of each form the recogniser takes: any function of the centre and the
// neighbours' count, of the count of all nine, of the neighbours alone, of the
// centre alone, and the constants; the named ones of these forms among them.
std::vector<LogicalTable> countingTables() {
    std::vector<LogicalTable> tables;
    const auto add = [&](std::string name, const std::function<bool(unsigned)>& rule) {
        tables.push_back(tableOf(std::move(name), 512, rule));
    };
    for (const char* name : {"life", "majority", "erode", "dilate", "clean", "fill", "endpoints"}) {
        for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
            if (std::string(named.name) == name) {
                add(name, [&](unsigned i) { return named.entries[i] == '1'; });
            }
        }
    }
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const std::uint32_t rule = std::mt19937(seed)() & 0x3ffff;  // bit 9 * centre + neighbours
        add("centre and neighbours " + std::to_string(rule),
            [=](unsigned i) { return (rule >> (9 * isCentre(i) + neighbourCount(i)) & 1) != 0; });
    }
    for (unsigned k = 0; k <= 10; ++k) {
        add("nine at least " + std::to_string(k), [=](unsigned i) { return allNine(i) >= k; });
    }
    for (unsigned k = 0; k <= 9; ++k) {
        add("nine " + std::to_string(k), [=](unsigned i) { return allNine(i) == k; });
    }
    add("nine odd", [](unsigned i) { return allNine(i) % 2 == 1; });
    for (unsigned k = 0; k <= 8; ++k) {
        add("neighbours " + std::to_string(k), [=](unsigned i) { return neighbourCount(i) == k; });
        add("born at " + std::to_string(k),
            [=](unsigned i) { return !isCentre(i) && neighbourCount(i) == k; });
        add("survives unless " + std::to_string(k),
            [=](unsigned i) { return isCentre(i) && neighbourCount(i) != k; });
    }
    add("centre", isCentre);
    add("not centre", [](unsigned i) { return !isCentre(i); });
    add("clear", [](unsigned) { return false; });
    add("set", [](unsigned) { return true; });
    return tables;
}

class CountingTable : public testing::TestWithParam<LogicalTable> {};

TEST_P(CountingTable, IsRecognisedAndItsProgramIsTheTable) {
    const std::optional<Program> program = recognise(GetParam());
    ASSERT_TRUE(program.has_value());
    expectProgramIsTable(GetParam(), *program);
}

// Flipping one entry breaks the table's class of equal entries, unless the class is
// that one entry: index 0 and 16 (no neighbour set) and 495 and 511 (all eight set).
TEST_P(CountingTable, WithOneEntryFlippedIsRecognisedOnlyWhereThatEntryIsAClassOfItsOwn) {
    for (unsigned flipped = 0; flipped < 512; ++flipped) {
        LogicalTable near = GetParam();
        near.entries[flipped] ^= 1;
        const std::optional<Program> program = recognise(near);
        const unsigned count = neighbourCount(flipped);
        if (count == 0 || count == 8) {
            ASSERT_TRUE(program.has_value()) << "entry " << flipped << " flipped";
            expectProgramIsTable(near, *program);
        } else {
            EXPECT_FALSE(program.has_value()) << "entry " << flipped << " flipped";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CountingTable, testing::ValuesIn(countingTables()),
                         [](const testing::TestParamInfo<LogicalTable>& param) {
                             std::string name;
                             for (const char ch : param.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// Each named table is recognised exactly when its rule counts: those whose rules
// read only the centre and the number of set neighbours.
TEST(CountingTable, AmongTheNamedTablesAreThoseThatCount) {
    const std::set<std::string> counting = {"life",  "majority", "erode",    "dilate",
                                            "clean", "fill",     "endpoints"};
    for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
        const LogicalTable table =
            tableOf(named.name, 512, [&](unsigned i) { return named.entries[i] == '1'; });
        EXPECT_EQ(recognise(table).has_value(), counting.count(named.name) == 1) << named.name;
    }
}

// Tables that read where the pixels are, not only how many: one neighbour, the edge
// neighbours' count, the count of eight with the centre swapped for a corner, and random tables.
TEST(CountingTable, OfPositionsIsNotRecognised) {
    std::vector<LogicalTable> tables;
    tables.push_back(tableOf("below right", 512, [](unsigned i) { return (i & 256) != 0; }));
    tables.push_back(tableOf("edge neighbours 2", 512, [](unsigned i) {
        return ((i >> 1 & 1) + (i >> 3 & 1) + (i >> 5 & 1) + (i >> 7 & 1)) == 2;
    }));
    tables.push_back(tableOf("all but the corner 3", 512,
                             [](unsigned i) { return std::bitset<9>(i & ~1u).count() == 3; }));
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        tables.push_back(nbrmapc_test::randomLogicalTable(512, nbrmapc_test::TableKind::arbitrary, seed));
    }
    for (const LogicalTable& table : tables) EXPECT_FALSE(recognise(table).has_value()) << table.name;
}

}  // namespace
