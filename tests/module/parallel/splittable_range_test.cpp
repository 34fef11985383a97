// The column ranges: the split and divisibility arithmetic, and random splits that keep the pair aligned.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parallel/splittable_array_wrapper.hpp"
#include "parallel/splittable_pair.hpp"
#include "support/case_names.hpp"
#include "support/host_arrays.hpp"
#include "support/random_pieces.hpp"

namespace {

using nbrmapc_test::makeArray;
using rkit::SplittableArrayWrapper;
using rkit::SplittablePair;

// Checks how a range of whole columns splits in two, first alone and then as the input half of an
// input and output pair. Splitting changes the source in place: it keeps the low columns and the
// new range takes the rest, so checks on the source after a split see the smaller piece. A table
// fixes the arithmetic around this grain, random splits show that the pieces tile the array with
// both sides in step, and logging probes show how the pair combines its two members.
constexpr std::uint64_t kGrain = 10000;

struct SplitCase {
    const char* name;
    std::uint64_t rows, cols;
    bool divisible;
    std::uint64_t lowerCols, upperCols;  // after one split, when divisible
    bool halvesDivisible;
    // gtest finds this through the argument's type and prints the case's name instead of the
    // struct's raw bytes.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class OneSplit : public ::testing::TestWithParam<SplitCase> {};

// The output side is 8 bytes per element, so a split that counted bytes
// instead of elements would show in its piece start.
TEST_P(OneSplit, FollowsTheColumnArithmetic) {
    const SplitCase& c = GetParam();
    const hv::ArrayPtr array = makeArray(hvUINT64_CLASS, {c.rows, c.cols});
    SplittableArrayWrapper<std::uint64_t> lower(array.get(), kGrain);
    EXPECT_EQ(lower.numel, c.rows * c.cols);
    ASSERT_EQ(lower.is_divisible(), c.divisible);
    // Cases that may not be split carry zeros as their expected column counts, so they must leave
    // before the comparisons.
    if (!c.divisible) return;

    const SplittableArrayWrapper<std::uint64_t> upper(lower, tbb::split());
    const auto* data = static_cast<std::uint64_t*>(array->get_pdata());
    EXPECT_EQ(lower.cols, c.lowerCols);
    EXPECT_EQ(upper.cols, c.upperCols);
    EXPECT_EQ(lower.numel, c.rows * c.lowerCols);
    EXPECT_EQ(upper.numel, c.rows * c.upperCols);
    EXPECT_EQ(lower.firstColumn(), 0u);
    EXPECT_EQ(upper.firstColumn(), c.lowerCols);
    EXPECT_EQ(lower.pieceBegin, data);
    // The offset counts elements: with 100 rows and 301 columns the upper piece starts at column
    // 151, which is element 15100.
    EXPECT_EQ(upper.pieceBegin, data + c.rows * c.lowerCols);
    EXPECT_EQ(upper.base, data);
    EXPECT_EQ(upper.rows, c.rows);
    EXPECT_EQ(upper.grainSize, kGrain);
    // The source answered true before the split and is asked again as the smaller piece: 100 by
    // 250 drops from 25000 elements to 12500 a side, less than two grains.
    EXPECT_EQ(lower.is_divisible(), c.halvesDivisible);
    EXPECT_EQ(upper.is_divisible(), c.halvesDivisible);
}

// 19999 and 20000 elements in one row lie on either side of two grains. The tall column holds a
// hundred grains but stays whole, since a column is the smallest unit of a split.
INSTANTIATE_TEST_SUITE_P(Table, OneSplit,
                         ::testing::Values(SplitCase{"EvenColumns", 100, 250, true, 125, 125, false},
                                           SplitCase{"OddColumnsExtraStaysLow", 100, 301, true, 151, 150,
                                                     false},
                                           SplitCase{"OneTallColumn", 1000000, 1, false, 0, 0, false},
                                           SplitCase{"OneRowJustShort", 1, 19999, false, 0, 0, false},
                                           SplitCase{"OneRowJustEnough", 1, 20000, true, 10000, 10000, false},
                                           SplitCase{"ThreeRows", 3, 7000, true, 3500, 3500, false},
                                           SplitCase{"NoRows", 0, 50000, false, 0, 0, false},
                                           SplitCase{"NoColumns", 50000, 0, false, 0, 0, false}),
                         nbrmapc_test::caseName<SplitCase>);

TEST(EmptyRanges, HaveNoElementsAndPairsWithThemAreEmpty) {
    const hv::ArrayPtr noRows = makeArray(hvLOGICAL_CLASS, {0, 5});
    const hv::ArrayPtr noCols = makeArray(hvDOUBLE_CLASS, {5, 0});
    const hv::ArrayPtr full = makeArray(hvDOUBLE_CLASS, {5, 5});
    const SplittableArrayWrapper<bool> emptyInput(noRows.get(), kGrain);
    EXPECT_TRUE(emptyInput.empty());
    // Without rows, a column index cannot come from dividing an offset by the row count, yet the
    // answer must still be 0.
    EXPECT_EQ(emptyInput.firstColumn(), 0u);
    EXPECT_TRUE(SplittableArrayWrapper<double>(noCols.get(), kGrain).empty());
    EXPECT_FALSE(SplittableArrayWrapper<double>(full.get(), kGrain).empty());
    // One empty side is enough, even beside a full one. The extra parentheses keep the macro from
    // taking the commas between template arguments as its own.
    EXPECT_TRUE((SplittablePair<SplittableArrayWrapper<bool>, SplittableArrayWrapper<double>>(
                     emptyInput, SplittableArrayWrapper<double>(full.get(), kGrain))
                     .empty()));
}

// Where every piece of a split sequence lies, checked against the whole array.
template <typename T>
void expectColumnsCoveredOnceAndAligned(
    const std::vector<SplittablePair<SplittableArrayWrapper<bool>, SplittableArrayWrapper<T>>>& pieces,
    const hvArray& input, const hvArray& output, std::uint64_t rows, std::uint64_t cols) {
    // Counts the pieces that claim each column; a column past the last makes at() throw.
    std::vector<int> owners(cols, 0);
    for (const auto& p : pieces) {
        ASSERT_EQ(p.first.firstColumn(), p.second.firstColumn());
        ASSERT_EQ(p.first.cols, p.second.cols);
        ASSERT_GE(p.first.cols, 1u);
        ASSERT_EQ(p.first.numel, rows * p.first.cols);
        ASSERT_EQ(p.second.numel, rows * p.second.cols);
        const std::uint64_t c0 = p.first.firstColumn();
        // Both sides use the same column offset, each scaled by its own element type, so a pair
        // that drifted apart fails here.
        ASSERT_EQ(p.first.pieceBegin, static_cast<bool*>(input.get_pdata()) + rows * c0);
        ASSERT_EQ(p.second.pieceBegin, static_cast<T*>(output.get_pdata()) + rows * c0);
        for (std::uint64_t c = c0; c < c0 + p.first.cols; ++c) ++owners.at(c);
    }
    // All counts being exactly 1 rules out both gaps and overlaps.
    EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), static_cast<long>(cols));
}

TEST(RandomSplits, CoverEveryColumnOnceWithAlignedPairs) {
    for (const std::uint64_t rows : {1u, 3u, 17u}) {
        for (const std::uint64_t cols : {2u, 3u, 64u, 1001u}) {
            const hv::ArrayPtr input = makeArray(hvLOGICAL_CLASS, {rows, cols});
            const hv::ArrayPtr output = makeArray(hvINT16_CLASS, {rows, cols});
            // With the row count as the grain, a single column already makes a full grain, so even
            // two columns hold two.
            const SplittablePair<SplittableArrayWrapper<bool>, SplittableArrayWrapper<std::int16_t>> whole(
                SplittableArrayWrapper<bool>(input.get(), rows),
                SplittableArrayWrapper<std::int16_t>(output.get(), rows));
            for (std::uint32_t seed = 0; seed < 10; ++seed) {
                expectColumnsCoveredOnceAndAligned(nbrmapc_test::splitRandomly(whole, seed, 40), *input,
                                                   *output, rows, cols);
            }
        }
    }
}

// A probe that records which member was asked, to show how the pair combines them.
struct ProbeRange {
    ProbeRange(bool reply, std::vector<char>* calls, char id) : answer(reply), log(calls), name(id) {}
    // A split logs the capital letter ('a' gives 'A'), so one string shows questions and splits in
    // order. Plain copies log nothing.
    ProbeRange(ProbeRange& source, tbb::split) : answer(source.answer), log(source.log), name(source.name) {
        log->push_back(static_cast<char>(name - 'a' + 'A'));
    }
    bool empty() const { return log->push_back(name), answer; }
    bool is_divisible() const { return log->push_back(name), answer; }
    bool answer;
    std::vector<char>* log;
    char name;
};

TEST(PairOfRanges, AsksFirstThenSecondOnlyWhenNeeded) {
    std::vector<char> log;
    using Probes = SplittablePair<ProbeRange, ProbeRange>;
    // The second probe holds the opposite answer, so joining the two the wrong way would change
    // the result as well as the log.
    EXPECT_FALSE(Probes(ProbeRange(false, &log, 'a'), ProbeRange(true, &log, 'b')).is_divisible());
    EXPECT_TRUE(Probes(ProbeRange(true, &log, 'a'), ProbeRange(false, &log, 'b')).empty());
    EXPECT_EQ(std::string(log.begin(), log.end()), "aa");

    log.clear();
    // Both answer true, so the second has to be asked too; the split must then take the first
    // member before the second.
    Probes source(ProbeRange(true, &log, 'a'), ProbeRange(true, &log, 'b'));
    EXPECT_TRUE(source.is_divisible());
    const Probes upper(source, tbb::split());
    EXPECT_EQ(std::string(log.begin(), log.end()), "abAB");
}

}  // namespace
