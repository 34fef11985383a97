// The engine against chained plug-in calls: named and random tables, sizes that cut tiles and
// words anywhere, both outsides, stacks of planes, cycles, stable tiles that are skipped, and the
// per-round changes inside a watched rectangle.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "passes/engine/engine_support.hpp"
#include "support/named_tables.hpp"
#include "support/random_bytes.hpp"
#include "support/random_tables.hpp"
#include "support/vector_targets.hpp"

namespace nbrmapc_test {
namespace {

struct Shape {
    std::uint64_t rows, columns, planes;
};

// Small tiles, so that small images already cut tiles at every word and column offset.
np::EngineOptions smallTiles(bool outsideSet, std::size_t maxFused) {
    np::EngineOptions options;
    options.outsideSet = outsideSet;
    options.tileRows = 64;
    options.tileColumns = 16;
    options.maxFusedPasses = maxFused;
    return options;
}

// The tables of a named table or sequence ("thin" is "thin 1" then "thin 2"), in order.
std::vector<Bytes> named(const std::string& name) {
    std::vector<Bytes> tables;
    for (const NamedTableFixture& fixture : kNamedTables) {
        const std::string entry = fixture.name;
        if (entry == name || entry.rfind(name + " ", 0) == 0)
            tables.push_back(tableFromString(fixture.entries));
    }
    return tables;
}

// Every named table and sequence once.
std::vector<std::string> namedSequenceNames() {
    std::vector<std::string> names;
    for (const NamedTableFixture& fixture : kNamedTables) {
        const std::string name = std::string(fixture.name).substr(0, std::string(fixture.name).find(' '));
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// Runs both and compares everything a caller sees.
void expectChained(const Bytes& stack, const Shape& shape, const std::vector<Bytes>& tables,
                   std::uint64_t rounds, bool untilStable, const np::EngineOptions& options,
                   std::uint64_t columnGap = 0) {
    const ChainedRun want = chainedRounds(stack, shape.rows, shape.columns, shape.planes, tables, rounds,
                                          untilStable, options.outsideSet);
    const EngineRun got = engineRounds(stack, shape.rows, shape.columns, shape.planes, tables, rounds,
                                       untilStable, options, columnGap);
    ASSERT_EQ(got.outcome.cycle, want.cycle);
    EXPECT_EQ(got.outcome.rounds, want.rounds);
    EXPECT_EQ(got.outcome.changingRounds, want.changing);
    EXPECT_EQ(got.outcome.stable, want.rounds > want.changing);
    if (want.cycle) {
        EXPECT_EQ(got.outcome.cycleFirst, want.first);
        EXPECT_EQ(got.outcome.cyclePeriod, want.period);
        return;  // the result of a run that never settles is not defined
    }
    EXPECT_EQ(got.image, want.image);
    ASSERT_EQ(got.progress.size(), want.rounds);
    for (std::size_t k = 0; k < got.progress.size(); ++k) EXPECT_EQ(got.progress[k], k + 1);
}

// 1 row, 1 column, around a word, around the 64 x 16 tile, several tiles, stacks of planes (small
// ones share tiles, one below the other, across words and tiles).
const std::vector<Shape> kShapes = {{1, 1, 1},   {1, 70, 1},   {70, 1, 1},   {63, 17, 1},  {64, 16, 1},
                                    {65, 15, 1}, {127, 33, 1}, {129, 47, 1}, {200, 50, 1}, {70, 20, 3},
                                    {1, 30, 2},  {64, 1, 4},   {3, 5, 40},   {1, 1, 150},  {65, 2, 9}};

struct NamedCase {
    std::string name;
    bool outsideSet;
    std::size_t maxFused;
};

void PrintTo(const NamedCase& c, std::ostream* os) {
    *os << c.name << (c.outsideSet ? ", outside set" : ", outside clear") << ", " << c.maxFused << " fused";
}

class NamedTables : public testing::TestWithParam<NamedCase> {};

TEST_P(NamedTables, CountsAndUntilStableMatchChainedCalls) {
    const NamedCase& param = GetParam();
    const std::vector<Bytes> tables = named(param.name);
    ASSERT_FALSE(tables.empty());
    std::uint32_t seed = 1;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.rows << "x" << shape.columns << "x" << shape.planes);
        const Bytes stack = randomRuns(shape.rows * shape.columns * shape.planes, 9, seed++);
        expectChained(stack, shape, tables, 5, false, smallTiles(param.outsideSet, param.maxFused));
        expectChained(stack, shape, tables, 0, true, smallTiles(param.outsideSet, param.maxFused), 3);
    }
}

std::vector<NamedCase> namedCases() {
    std::vector<NamedCase> cases;
    for (const std::string& name : namedSequenceNames()) {
        for (const bool outsideSet : {false, true}) {
            // 0: the rounds per trip chosen from the tiles and the round.
            for (const std::size_t maxFused : {0, 1, 4, 16}) cases.push_back({name, outsideSet, maxFused});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Engine, NamedTables, testing::ValuesIn(namedCases()), [](const auto& caseInfo) {
    return caseInfo.param.name + (caseInfo.param.outsideSet ? "_set" : "_clear") + "_fused" +
           std::to_string(caseInfo.param.maxFused);
});

struct RandomCase {
    std::vector<std::uint64_t> lengths;  // the round's tables, by entry count
    TableKind kind;
    bool outsideSet;
};

// Printed field by field: gtest's default prints the struct's bytes, padding included, which
// memcheck rightly reports as uninitialised.
void PrintTo(const RandomCase& c, std::ostream* os) {
    for (const std::uint64_t length : c.lengths) *os << length << "-entry ";
    *os << "tables of kind " << static_cast<int>(c.kind)
        << (c.outsideSet ? ", outside set" : ", outside clear");
}

class RandomTables : public testing::TestWithParam<RandomCase> {};

TEST_P(RandomTables, MatchChainedCalls) {
    const RandomCase& param = GetParam();
    std::uint32_t seed = 100;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.rows << "x" << shape.columns << "x" << shape.planes);
        std::vector<Bytes> tables;
        for (const std::uint64_t length : param.lengths)
            tables.push_back(randomTable<bool>(length, param.kind, seed++));
        const Bytes stack = randomImage(shape.rows * shape.columns * shape.planes, seed++);
        for (const std::size_t maxFused : {0, 1, 3, 16}) {
            expectChained(stack, shape, tables, 4, false, smallTiles(param.outsideSet, maxFused),
                          maxFused % 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, RandomTables,
                         testing::Values(RandomCase{{512}, TableKind::arbitrary, false},
                                         RandomCase{{512}, TableKind::arbitrary, true},
                                         RandomCase{{512}, TableKind::centreOffFalse, false},
                                         RandomCase{{512}, TableKind::centreOnTrue, true},
                                         RandomCase{{16}, TableKind::arbitrary, false},
                                         RandomCase{{16}, TableKind::arbitrary, true},
                                         RandomCase{{16, 512}, TableKind::arbitrary, false},
                                         RandomCase{{512, 16, 16}, TableKind::arbitrary, true}));

Bytes lifeTable() { return named("life").at(0); }

Bytes withCells(std::uint64_t rows, std::uint64_t columns, const std::vector<std::pair<int, int>>& cells) {
    Bytes image(rows * columns, 0);
    for (const auto& [r, c] : cells) image[static_cast<std::uint64_t>(c) * rows + r] = 1;
    return image;
}

// A blinker and a lone pixel that dies first: from round 1 on, period 2. A pulsar: period 3 from the start.
TEST(EngineCycles, FirstAndPeriodAsChainedCalls) {
    const Bytes blinker = withCells(90, 40, {{70, 20}, {70, 21}, {70, 22}, {5, 5}});
    std::vector<std::pair<int, int>> pulsar;
    for (const int line : {0, 5, 7, 12}) {
        for (const int along : {2, 3, 4, 8, 9, 10}) {
            pulsar.emplace_back(60 + line, 10 + along);
            pulsar.emplace_back(60 + along, 10 + line);
        }
    }
    struct Case {
        Bytes image;
        std::uint64_t first, period;
    };
    for (const Case& c : {Case{blinker, 1, 2}, Case{withCells(90, 40, pulsar), 0, 3}}) {
        for (const std::size_t maxFused : {1, 2, 5, 16}) {
            const Shape shape{90, 40, 1};
            expectChained(c.image, shape, {lifeTable()}, 0, true, smallTiles(false, maxFused));
            const EngineRun got =
                engineRounds(c.image, 90, 40, 1, {lifeTable()}, 0, true, smallTiles(false, maxFused));
            EXPECT_TRUE(got.outcome.cycle);
            EXPECT_EQ(got.outcome.cycleFirst, c.first);
            EXPECT_EQ(got.outcome.cyclePeriod, c.period);
        }
    }
}

// Cycles that start late and repeat slowly, one image to a plane: a glider crosses its field and
// settles at the far corner, while a blinker, a pulsar and a row of ten cells that grows into a
// pentadecathlon repeat every 2, 3 and 15 rounds, so the stack repeats every 30 once the glider
// has settled.
TEST(EngineCycles, ALateStartAndALongPeriodAsChainedCalls) {
    constexpr int side = 48;
    std::vector<std::pair<int, int>> pulsar;
    for (const int line : {0, 5, 7, 12}) {
        for (const int along : {2, 3, 4, 8, 9, 10}) {
            pulsar.emplace_back(10 + line, 10 + along);
            pulsar.emplace_back(10 + along, 10 + line);
        }
    }
    std::vector<std::pair<int, int>> row;
    for (int c = 19; c < 29; ++c) row.emplace_back(24, c);
    Bytes stack;
    for (const Bytes& plane : {withCells(side, side, {{1, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}),
                               withCells(side, side, {{30, 20}, {30, 21}, {30, 22}}),
                               withCells(side, side, pulsar), withCells(side, side, row)}) {
        stack.insert(stack.end(), plane.begin(), plane.end());
    }
    const Shape shape{side, side, 4};
    const ChainedRun want = chainedRounds(stack, side, side, 4, {lifeTable()}, 0, true, false);
    ASSERT_TRUE(want.cycle);
    EXPECT_GT(want.first, 100u);
    EXPECT_EQ(want.period, 30u);
    for (const std::size_t maxFused : {1, 7, 16}) {
        SCOPED_TRACE(testing::Message() << maxFused << " fused");
        expectChained(stack, shape, {lifeTable()}, 0, true, smallTiles(false, maxFused));
    }
}

// Filling holes changes a few pixels once, and then nothing: rows 63 and 30 of neighbouring
// columns, or 63 and 94 of one column, are changes that a digest mixing each word by a multiply
// and a rotation alone lets the next word cancel, making the run a cycle of period 1.
TEST(EngineCycles, ARoundThatChangesAFewPixelsOnceIsNoCycle) {
    Bytes fillHoles(512);
    for (std::size_t i = 0; i < 512; ++i) fillHoles[i] = i >> 4 & 1;
    fillHoles[0b111101111] = 1;
    struct Case {
        Shape shape;
        std::vector<std::pair<int, int>> holes;
        bool outsideSet;
    };
    for (const Case& c :
         {Case{{64, 64, 1}, {{63, 1}, {30, 2}}, true}, Case{{64, 64, 1}, {{63, 5}, {30, 6}}, true},
          Case{{128, 64, 1}, {{63, 1}, {94, 1}}, false}}) {
        Bytes image(c.shape.rows * c.shape.columns, 1);
        for (const auto& [r, col] : c.holes) image[static_cast<std::uint64_t>(col) * c.shape.rows + r] = 0;
        np::EngineOptions chosen;
        chosen.outsideSet = c.outsideSet;
        for (const np::EngineOptions& options : {chosen, smallTiles(c.outsideSet, 16)}) {
            expectChained(image, c.shape, {fillHoles}, 0, true, options);
            const EngineRun got =
                engineRounds(image, c.shape.rows, c.shape.columns, 1, {fillHoles}, 0, true, options);
            EXPECT_FALSE(got.outcome.cycle);
            EXPECT_EQ(got.outcome.changingRounds, 1u);
        }
    }
}

// A dilation wave from one pixel crosses a field of tiles: tiles are skipped while they and
// their neighbours are stable, then computed again when the wave reaches them.
TEST(EngineSkipping, StableTilesAreSkippedAndResultsStayExact) {
    const Shape shape{640, 160, 1};
    const Bytes seed = withCells(640, 160, {{3, 3}});
    const Bytes dilate = named("dilate").at(0);
    for (const std::size_t maxFused : {1, 6}) {
        expectChained(seed, shape, {dilate}, 60, false, smallTiles(false, maxFused));
        const EngineRun got =
            engineRounds(seed, 640, 160, 1, {dilate}, 60, false, smallTiles(false, maxFused));
        EXPECT_GT(got.outcome.skippedTileRounds, 0u);
        EXPECT_LT(got.outcome.skippedTileRounds, got.outcome.tileRounds);
    }
    // Until stable, erosion of a blob in one corner: the rest is stable from the start.
    Bytes blob(640 * 160, 0);
    for (int c = 0; c < 30; ++c) {
        for (int r = 0; r < 40; ++r) blob[c * 640 + r] = 1;
    }
    const Bytes erode = named("erode").at(0);
    expectChained(blob, shape, {erode}, 0, true, smallTiles(false, 1));
    const EngineRun got = engineRounds(blob, 640, 160, 1, {erode}, 0, true, smallTiles(false, 1));
    EXPECT_GT(got.outcome.skippedTileRounds, got.outcome.tileRounds / 2);
}

// Trips the engine chooses run a few together, each tile going on once its neighbours are done,
// where tiles are even enough that a trip reaches no further than a neighbour's core: waves and a
// pixel that cross tiles skipped as stable until they arrive, soups, thinning and a round of two
// tables, on one thread and several.
TEST(EngineTripsTogether, TilesThatGoOnAtTheirOwnPaceGiveTheChainedResult) {
    struct Case {
        std::string name;
        Shape shape;
        Bytes image;
        std::vector<Bytes> tables;
    };
    Bytes shiftRight(512);  // each pixel takes its left neighbour's value: a pixel moves a column a round
    for (std::size_t i = 0; i < 512; ++i) shiftRight[i] = i >> 1 & 1;
    const std::vector<Case> cases = {
        {"dilation wave", {256, 96, 1}, withCells(256, 96, {{100, 40}}), named("dilate")},
        {"a pixel moving across stable tiles", {128, 96, 1}, withCells(128, 96, {{70, 1}}), {shiftRight}},
        {"life", {256, 96, 1}, randomRuns(256 * 96, 9, 41), named("life")},
        {"life on planes", {192, 64, 2}, randomRuns(192 * 64 * 2, 9, 42), named("life")},
        {"thin", {256, 96, 1}, randomRuns(256 * 96, 12, 43), named("thin")},
        {"random 16 then 512",
         {192, 80, 1},
         randomImage(192 * 80, 44),
         {randomTable<bool>(16, TableKind::arbitrary, 45), randomTable<bool>(512, TableKind::arbitrary, 46)}},
    };
    for (const Case& c : cases) {
        for (const bool outsideSet : {false, true}) {
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (outsideSet ? ", outside set, " : ", outside clear, ") << threads
                             << " threads");
                const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                // Tiles 8 columns wide take trips of two rounds, so that a wave crosses a
                // neighbour in one group of trips.
                for (const std::size_t columns : {16, 8}) {
                    np::EngineOptions options = smallTiles(outsideSet, 0);
                    options.tileColumns = columns;
                    for (const std::uint64_t rounds : {7, 30, 90}) {
                        expectChained(c.image, c.shape, c.tables, rounds, false, options);
                    }
                }
            }
        }
    }
}

// Groups of trips as long as the threads ask for: one thread takes several short groups, fifteen
// take one group of every trip of a short run, or a few of a long one. Soups, a stack of planes,
// an image whose last tiles are narrower and shorter than the others, tiles narrower than a trip's
// halo (which go trip by trip), until stable and a cycle, each as chained calls.
TEST(EngineTripsTogether, GroupsForEveryThreadCountGiveTheChainedResult) {
    struct Case {
        std::string name;
        Shape shape;
        Bytes image;
        std::vector<Bytes> tables;
        std::uint64_t rounds;     // zero: until stable
        std::size_t tileColumns;  // zero: the tiles the engine picks for the threads
        std::size_t maxFused = 0;
    };
    Bytes blinker(64 * 40, 0);  // a cycle of period 2 from the start, among a few tiles
    for (const std::uint64_t r : {30, 31, 32}) blinker[20 * 64 + r] = 1;
    const std::vector<Case> cases = {
        {"life, 76 tiles", {256, 300, 1}, randomRuns(256 * 300, 9, 51), named("life"), 90, 16},
        {"life, last tiles of 59 rows and 2 columns",
         {251, 146, 1},
         randomRuns(251 * 146, 9, 52),
         named("life"),
         61,
         16},
        {"life on planes", {130, 70, 3}, randomRuns(130 * 70 * 3, 9, 53), named("life"), 45, 16},
        {"dilation wave", {200, 120, 1}, withCells(200, 120, {{150, 100}}), named("dilate"), 80, 16},
        {"erosion, a trip of 5 across tiles of 2 columns",
         {128, 60, 1},
         randomRuns(128 * 60, 20, 54),
         named("erode"),
         9,
         2,
         5},
        {"erosion, tiles of 2 columns", {128, 60, 1}, randomRuns(128 * 60, 20, 54), named("erode"), 9, 2},
        {"thin until stable", {200, 110, 1}, randomRuns(200 * 110, 12, 55), named("thin"), 0, 16},
        {"a blinker", {64, 40, 1}, blinker, named("life"), 0, 8},
        {"life, the engine's tiles", {256, 300, 1}, randomRuns(256 * 300, 9, 56), named("life"), 40, 0},
        {"life on planes, the engine's tiles",
         {100, 90, 4},
         randomRuns(100 * 90 * 4, 9, 57),
         named("life"),
         40,
         0},
    };
    for (const Case& c : cases) {
        for (const bool outsideSet : {false, true}) {
            for (const int threads : {1, 2, 4, 15}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (outsideSet ? ", outside set, " : ", outside clear, ") << threads
                             << " threads");
                const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                np::EngineOptions options = smallTiles(outsideSet, c.maxFused);
                options.tileColumns = c.tileColumns;
                if (c.tileColumns == 0) options.tileRows = 0;
                expectChained(c.image, c.shape, c.tables, c.rounds, c.rounds == 0, options);
            }
        }
    }
}

// Per round, as chained plug-in calls: whether any pixel inside the rectangle, in any plane,
// changed; the rounds stop after the first that changes nothing anywhere, as the engine's do.
std::vector<bool> chainedWatch(const Bytes& stack, const Shape& shape, const std::vector<Bytes>& tables,
                               std::uint64_t maxRounds, bool outsideSet, const np::WatchRectangle& watch) {
    Bytes image =
        chainedRounds(stack, shape.rows, shape.columns, shape.planes, tables, 0, false, outsideSet).image;
    std::vector<bool> flags;
    for (std::uint64_t round = 0; round < maxRounds; ++round) {
        const Bytes next =
            chainedRounds(image, shape.rows, shape.columns, shape.planes, tables, 1, false, outsideSet).image;
        bool inside = false;
        for (std::uint64_t p = 0; p < shape.planes; ++p) {
            for (std::uint64_t c = watch.columnBegin; c < std::min(watch.columnEnd, shape.columns); ++c) {
                for (std::uint64_t r = watch.rowBegin; r < std::min(watch.rowEnd, shape.rows); ++r) {
                    const std::uint64_t at = (p * shape.columns + c) * shape.rows + r;
                    inside = inside || next[at] != image[at];
                }
            }
        }
        flags.push_back(inside);
        if (next == image) break;
        image = next;
    }
    return flags;
}

struct WatchCase {
    std::string name;
    Shape shape;
    Bytes image;
    std::vector<Bytes> tables;
    std::uint64_t rounds;
};

// Images whose change moves about: a wave that reaches a rectangle late, cells that die and are
// born again, thinning that settles in some places first.
std::vector<WatchCase> watchCases() {
    Bytes wave(300 * 100, 0);
    wave[3 * 300 + 3] = 1;
    return {
        {"dilation wave", {300, 100, 1}, wave, named("dilate"), 40},
        {"life", {200, 50, 1}, randomRuns(200 * 50, 9, 31), named("life"), 12},
        {"thin", {129, 47, 1}, randomRuns(129 * 47, 12, 32), named("thin"), 30},
        {"life on a stack", {70, 20, 3}, randomRuns(70 * 20 * 3, 9, 33), named("life"), 12},
        {"random 16 then 512",
         {130, 40, 1},
         randomImage(130 * 40, 34),
         {randomTable<bool>(16, TableKind::arbitrary, 35), randomTable<bool>(512, TableKind::arbitrary, 36)},
         6},
    };
}

// Rectangles that cut words (64 rows) and tiles (64 x 16) anywhere, whole planes, edges, single
// pixels, empty ones and ones reaching past the plane, which are cut at its edges.
const std::vector<np::WatchRectangle> kRectangles = {
    {10, 137, 5, 40},  {63, 65, 15, 17},   {0, 1000, 0, 1000}, {0, 1, 0, 1000}, {1000, 1001, 0, 5},
    {64, 128, 16, 32}, {60, 61, 33, 34},   {5, 5, 0, 50},      {0, 50, 20, 20}, {40, 2000, 30, 2000},
    {69, 70, 19, 20},  {250, 290, 80, 95}, {1, 63, 0, 3},      {128, 129, 0, 1}};

TEST(EngineWatch, ChangesInsideTheRectangleMatchChainedCalls) {
    for (const WatchCase& c : watchCases()) {
        for (const bool outsideSet : {false, true}) {
            for (const std::size_t maxFused : {1, 5, 16}) {
                for (const np::WatchRectangle& watch : kRectangles) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << (outsideSet ? ", outside set, " : ", outside clear, ")
                                 << maxFused << " fused, rows " << watch.rowBegin << "-" << watch.rowEnd
                                 << ", columns " << watch.columnBegin << "-" << watch.columnEnd);
                    np::EngineOptions options = smallTiles(outsideSet, maxFused);
                    options.watch = watch;
                    const std::vector<bool> want =
                        chainedWatch(c.image, c.shape, c.tables, c.rounds, outsideSet, watch);
                    const EngineRun got = engineRounds(c.image, c.shape.rows, c.shape.columns, c.shape.planes,
                                                       c.tables, c.rounds, false, options);
                    EXPECT_EQ(got.outcome.watchChanges, want);
                    if (watch.rowBegin == 0 && watch.columnBegin == 0 && watch.rowEnd >= c.shape.rows &&
                        watch.columnEnd >= c.shape.columns) {
                        // The whole plane: exactly the rounds that changed the image, and the result as ever.
                        expectChained(c.image, c.shape, c.tables, c.rounds, false, options);
                    }
                }
            }
        }
    }
}

// The wave reaches the far rectangle only after many rounds; until then its tiles are skipped.
TEST(EngineWatch, SkippedTilesAndUntilStableRecordEveryRound) {
    const Shape shape{640, 160, 1};
    const Bytes seed = withCells(640, 160, {{3, 3}});
    const std::vector<Bytes> dilate = named("dilate");
    const np::WatchRectangle far{300, 420, 70, 130};
    for (const std::size_t maxFused : {1, 6}) {
        np::EngineOptions options = smallTiles(false, maxFused);
        options.watch = far;
        const EngineRun got = engineRounds(seed, 640, 160, 1, dilate, 700, false, options);
        EXPECT_GT(got.outcome.skippedTileRounds, 0u);
        // Quiet, then changing while the wave crosses it, then quiet while it fills the rest.
        const auto& flags = got.outcome.watchChanges;
        const auto firstChange = std::find(flags.begin(), flags.end(), true);
        ASSERT_NE(firstChange, flags.end());
        EXPECT_GT(firstChange - flags.begin(), 200);
        EXPECT_FALSE(flags[flags.size() - 50]);
        EXPECT_EQ(got.outcome.watchChanges, chainedWatch(seed, shape, dilate, 700, false, far));
        // Until stable, the same rounds: dilation settles when the plane is full, well within 700.
        const EngineRun stable = engineRounds(seed, 640, 160, 1, dilate, 0, true, options);
        EXPECT_EQ(stable.outcome.watchChanges, got.outcome.watchChanges);
        EXPECT_EQ(stable.outcome.watchChanges.size(), stable.outcome.rounds);
    }
}

// A caller ends a long run by throwing from the call between trips: the run stops there, however
// many rounds are left. A pixel that moves down a row a round takes 2000 rounds to leave.
TEST(EngineStops, WhatTheCallBetweenTripsThrowsEndsTheRun) {
    struct Stop {};
    std::unique_ptr<bool[]> shiftDown(new bool[512]);
    for (std::size_t i = 0; i < 512; ++i) shiftDown[i] = (i >> 3 & 1) != 0;
    const np::TableProgram program = np::TableProgram::compile(shiftDown.get(), 512);
    Bytes column(2000, 0), out(2000);
    column[0] = 1;
    const np::ByteStack image{column.data(), 2000, 1, 1, 2000, 2000};
    for (const bool untilStable : {false, true}) {
        std::size_t trips = 0, rounds = 0, roundsAtStop = 0;
        const auto third = [&] {
            if (++trips < 3) return;
            roundsAtStop = rounds;
            throw Stop{};
        };
        EXPECT_THROW(np::runRounds(
                         {&program}, image, out.data(), 5000, untilStable, smallTiles(false, 4),
                         [&](std::size_t) { ++rounds; }, third),
                     Stop);
        EXPECT_EQ(trips, 3u);
        EXPECT_EQ(rounds, roundsAtStop);  // no round ran after it
        EXPECT_GT(rounds, 0u);
        EXPECT_LE(rounds, 8u);  // the two trips before it, of at most four rounds each
    }
}

// The tiles the engine picks for itself, on every vector target and one thread or all.
TEST(EngineTargets, EveryTargetAndThreadCountGivesTheChainedResult) {
    const Shape shape{300, 700, 1};
    const Bytes stack = randomRuns(shape.rows * shape.columns, 12, 7);
    const std::vector<Bytes> thin = named("thin");
    const ChainedRun want = chainedRounds(stack, shape.rows, shape.columns, 1, thin, 0, true, false);
    for (const VectorTarget& target : vectorTargets()) {
        SCOPED_TRACE(target.name);
        const ForcedTarget forced(target.bits);
        for (const int threads : {1, 4}) {
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            for (const std::uint64_t gap : {0, 5}) {
                const EngineRun got =
                    engineRounds(stack, shape.rows, shape.columns, 1, thin, 0, true, {}, gap);
                EXPECT_EQ(got.image, want.image);
                EXPECT_EQ(got.outcome.changingRounds, want.changing);
            }
        }
    }
}

}  // namespace
}  // namespace nbrmapc_test
