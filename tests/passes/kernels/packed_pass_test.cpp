// One packed pass of a compiled table equals one plug-in call, on every vector target this CPU runs.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nbrmapc_passes/packed_pass.hpp"
#include "support/logical_tables.hpp"
#include "support/packed_planes.hpp"
#include "support/random_bytes.hpp"
#include "support/vector_targets.hpp"

namespace {

using nbrmapc::passes::runPackedPass;
using nbrmapc::passes::TableProgram;
using nbrmapc_test::LogicalTable;
using nbrmapc_test::OwnedPlane;

struct Size {
    std::size_t rows;
    std::size_t columns;
};

// Rows that end a column anywhere in a word, on a word boundary and one past it;
// columns few enough that every column is an edge column, and enough for several
// runs of short columns; columns long enough to be cut into several blocks of rows.
const Size kSizes[] = {{1, 1},    {1, 5},   {5, 1},   {2, 2},     {63, 3},   {64, 2},
                       {65, 4},   {127, 1}, {128, 3}, {129, 6},   {191, 2},  {257, 7},
                       {300, 33}, {512, 5}, {64, 70}, {1000, 40}, {40000, 2}};

class PackedPass : public testing::TestWithParam<LogicalTable> {};

TEST_P(PackedPass, EqualsOnePluginCallOnEveryTarget) {
    const LogicalTable& table = GetParam();
    const TableProgram program = nbrmapc_test::compileTable(table);
    ASSERT_EQ(program.entryCount(), table.entries.size());

    std::uint32_t seed = 100;
    for (const Size& size : kSizes) {
        ++seed;
        const std::vector<std::uint8_t> image =
            seed % 2 == 0 ? nbrmapc_test::randomImage(size.rows * size.columns, seed)
                          : nbrmapc_test::randomRuns(size.rows * size.columns, 40, seed);
        // Padding of ones and a spare padding word on every other size: a kernel must ignore both.
        const OwnedPlane in = nbrmapc_test::pack(image, size.rows, size.columns, seed % 2,
                                                 seed % 2 == 0 ? 0 : ~std::uint64_t{0});
        for (const bool outsideSet : {false, true}) {
            const std::vector<std::uint8_t> expected =
                outsideSet ? nbrmapc_test::pluginPassOutsideSet(image, size.rows, size.columns, table.entries)
                           : nbrmapc_test::pluginPass(image, size.rows, size.columns, table.entries);
            for (const nbrmapc_test::VectorTarget& target : nbrmapc_test::vectorTargets()) {
                const nbrmapc_test::ForcedTarget forced(target.bits);
                OwnedPlane out(size.rows, size.columns, seed % 2, 0x5a5a5a5a5a5a5a5a);
                runPackedPass(program, in.constView(), out.view(), outsideSet);
                SCOPED_TRACE(testing::Message() << size.rows << " by " << size.columns << ", outside "
                                                << (outsideSet ? "set" : "clear") << ", " << target.name);
                EXPECT_EQ(nbrmapc_test::unpack(out), expected);
                OwnedPlane cleared = out;
                for (std::size_t c = 0; c < size.columns; ++c) {
                    for (std::size_t r = 0; r < size.rows; ++r) cleared.set(r, c, false);
                }
                EXPECT_EQ(cleared.words, std::vector<std::uint64_t>(out.words.size(), 0))
                    << "padding bits are not clear";
            }
        }
    }
}

// Shapes, padding and tables drawn at random: whatever a fixed list of sizes misses.
TEST(PackedPassOfRandomShapes, EqualsOnePluginCallOnEveryTarget) {
    std::mt19937 gen(2024);
    for (int trial = 0; trial < 150; ++trial) {
        const std::size_t rows =
            std::uniform_int_distribution<std::size_t>(1, trial % 10 == 0 ? 20000 : 400)(gen);
        const std::size_t columns =
            std::uniform_int_distribution<std::size_t>(1, trial % 10 == 0 ? 3 : 60)(gen);
        const std::size_t extraWords = gen() % 3;
        const bool outsideSet = gen() % 2 != 0;
        const unsigned count = gen() % 4 == 0 ? 16 : 512;
        const LogicalTable table = nbrmapc_test::randomLogicalTable(
            count, static_cast<nbrmapc_test::TableKind>(gen() % 3), static_cast<std::uint32_t>(gen()));
        const std::vector<std::uint8_t> image =
            nbrmapc_test::randomRuns(rows * columns, 1 + gen() % 100, static_cast<std::uint32_t>(gen()));
        const std::vector<std::uint8_t> expected =
            outsideSet ? nbrmapc_test::pluginPassOutsideSet(image, rows, columns, table.entries)
                       : nbrmapc_test::pluginPass(image, rows, columns, table.entries);
        const OwnedPlane in = nbrmapc_test::pack(image, rows, columns, extraWords, gen());
        const TableProgram program = nbrmapc_test::compileTable(table);
        for (const nbrmapc_test::VectorTarget& target : nbrmapc_test::vectorTargets()) {
            const nbrmapc_test::ForcedTarget forced(target.bits);
            OwnedPlane out(rows, columns, extraWords, ~std::uint64_t{0});
            runPackedPass(program, in.constView(), out.view(), outsideSet);
            ASSERT_EQ(nbrmapc_test::unpack(out), expected)
                << rows << " by " << columns << " (+" << extraWords << " words), " << table.name
                << ", outside " << (outsideSet ? "set" : "clear") << ", " << target.name;
        }
    }
}

// One compiled table on many threads at once, each with its own shape (and so its
// own layout of scratch): every thread gets what it gets alone.
TEST(PackedPassOnManyThreads, GivesEachThreadItsOwnResult) {
    const TableProgram program = nbrmapc_test::compileTable(
        nbrmapc_test::randomLogicalTable(512, nbrmapc_test::TableKind::arbitrary, 77));
    constexpr int kThreads = 8;
    std::vector<OwnedPlane> ins, alone, together;
    for (int t = 0; t < kThreads; ++t) {
        const std::size_t rows = 100 + 37 * t, columns = 5 + 3 * t;
        ins.push_back(nbrmapc_test::pack(nbrmapc_test::randomImage(rows * columns, t), rows, columns));
        alone.emplace_back(rows, columns, 0, 0);
        together.emplace_back(rows, columns, 0, 0);
        runPackedPass(program, ins[t].constView(), alone[t].view(), t % 2 != 0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                runPackedPass(program, ins[t].constView(), together[t].view(), t % 2 != 0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t].words, alone[t].words) << "thread " << t;
}

// A plane of no rows is all padding, which comes out clear whatever the table.
TEST(PackedPassOfNoRows, WritesOnlyClearPadding) {
    bool allSet[512];
    std::fill(std::begin(allSet), std::end(allSet), true);
    const TableProgram program = TableProgram::compile(allSet, 512);
    std::vector<std::uint64_t> in(3, ~std::uint64_t{0}), out(3, ~std::uint64_t{0});
    runPackedPass(program, {in.data(), 0, 3, 1}, {out.data(), 0, 3, 1}, true);
    EXPECT_EQ(out, std::vector<std::uint64_t>(3, 0));
}

INSTANTIATE_TEST_SUITE_P(Tables, PackedPass, testing::ValuesIn(nbrmapc_test::tablesUnderTest()),
                         [](const testing::TestParamInfo<LogicalTable>& param) {
                             std::string name;
                             for (const char ch : param.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

}  // namespace
