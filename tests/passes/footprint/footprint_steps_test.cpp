// Footprint steps against erosions and dilations computed pixel by pixel: footprints of every
// usual shape and of odd, even and one-cell sides, images whose sides cut words, bands and
// strips, both outsides, iterations, several trips, every vector target and thread count.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <ostream>
#include <stdexcept>

#include "passes/footprint/footprint_reference.hpp"
#include "support/case_names.hpp"
#include "support/random_bytes.hpp"
#include "support/vector_targets.hpp"

namespace nbrmapc_test {
namespace {

using np::Morphology;

struct Shape {
    std::size_t rows, columns, planes;
};

struct Operation {
    const char* name;
    std::vector<Morphology> kinds;
};

const std::vector<Operation> kOperations = {{"erosion", {Morphology::erosion}},
                                            {"dilation", {Morphology::dilation}},
                                            {"opening", {Morphology::erosion, Morphology::dilation}},
                                            {"closing", {Morphology::dilation, Morphology::erosion}}};

// Narrow bands and strips, so that small images already cut them at every word and column.
np::FootprintOptions smallTasks(bool outsideSet) {
    np::FootprintOptions options;
    options.outsideSet = outsideSet;
    options.bandRows = 64;
    options.stripColumns = 7;
    return options;
}

void expectReference(const Bytes& stack, const Shape& shape, const std::vector<Morphology>& steps,
                     const Footprint& f, const np::FootprintOptions& options, std::size_t columnGap = 0) {
    const Bytes want =
        referenceSteps(stack, shape.rows, shape.columns, shape.planes, steps, f, options.outsideSet);
    const Bytes got =
        engineSteps(stack, shape.rows, shape.columns, shape.planes, steps, f, options, columnGap);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k] != want[k]) {
            const std::size_t plane = k / (shape.rows * shape.columns), at = k % (shape.rows * shape.columns);
            FAIL() << "pixel (" << at % shape.rows << ", " << at / shape.rows << ") of plane " << plane
                   << ": got " << int{got[k]} << ", want " << int{want[k]};
        }
    }
}

// Images with solid parts, so that erosions leave something and dilations do not fill all.
Bytes testStack(const Shape& shape, std::uint32_t seed) {
    return randomRuns(shape.rows * shape.columns * shape.planes, 40, seed);
}

const std::vector<Footprint>& footprints() {
    static const std::vector<Footprint> all = {
        rectangle(1, 1),
        rectangle(3, 3),
        rectangle(7, 7),
        rectangle(4, 4),  // even sides: the origin is past the middle
        rectangle(5, 12),
        rectangle(12, 5),
        rectangle(1, 9),  // one row
        rectangle(9, 1),  // one column
        rectangle(2, 6),
        rectangle(6, 1),
        diamond(1),
        diamond(4),
        disk(3),
        disk(6),
        octagon(3, 2),
        star(3),
        fromRows("off_centre", {"00000", "00000", "00000", "00011", "00110"}),
        fromRows("corner_even", {"1100", "1000", "0000", "0000"}),
        fromRows("ring_with_hole", {"01110", "10001", "10001", "10001", "01110"}),
        fromRows("long_gaps", {"1000000001", "0000000000", "1111011111"}),
        // Runs of columns whose order differs between the footprint and its reflection: a work
        // column of one step's kernel is another kind of column in the next step's.
        fromRows("uneven_runs", {"111110", "111110", "111100", "111100", "111100", "111100", "111100"}),
        randomFootprint("random7x9", 7, 9, 0.5, 11),
        randomFootprint("random8x6", 8, 6, 0.7, 12),
        randomFootprint("random_sparse9x9", 9, 9, 0.15, 13),
        footprintWhere("empty3x3", 3, 3, [](long, long) { return false; }),
        footprintWhere("empty2x1", 2, 1, [](long, long) { return false; }),
    };
    return all;
}

class EveryFootprint : public testing::TestWithParam<Footprint> {};

// 1 row, 1 column, around a word, over a band, several bands and strips, a stack of planes.
const std::vector<Shape> kShapes = {{1, 1, 1},  {1, 23, 1},  {23, 1, 1},   {63, 9, 1},
                                    {64, 8, 1}, {65, 15, 1}, {130, 19, 1}, {40, 13, 2}};

TEST_P(EveryFootprint, EqualsShiftAndCombine) {
    const Footprint& f = GetParam();
    std::uint32_t seed = 1;
    for (const Shape& shape : kShapes) {
        const Bytes stack = testStack(shape, seed++);
        for (const bool outsideSet : {false, true}) {
            for (const Operation& op : kOperations) {
                for (std::size_t iterations = 1; iterations <= 3; ++iterations) {
                    SCOPED_TRACE(testing::Message()
                                 << shape.rows << " x " << shape.columns << " x " << shape.planes << ", "
                                 << op.name << " x" << iterations << ", outside " << outsideSet);
                    expectReference(stack, shape, repeated(op.kinds, iterations), f, smallTasks(outsideSet));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Footprints, EveryFootprint, testing::ValuesIn(footprints()), caseName<Footprint>);

// Footprints that reach past a whole word of rows or many columns, and long runs of both.
const std::vector<Footprint>& largeFootprints() {
    static const std::vector<Footprint> all = {disk(15),
                                               rectangle(31, 31),
                                               rectangle(130, 1),
                                               rectangle(1, 70),
                                               rectangle(66, 3),
                                               octagon(10, 7),
                                               randomFootprint("random70x20", 70, 20, 0.9, 5)};
    return all;
}

class LargeFootprint : public testing::TestWithParam<Footprint> {};

TEST_P(LargeFootprint, EqualsShiftAndCombine) {
    const Footprint& f = GetParam();
    const Shape shape{300, 90, 1};
    const Bytes stack = randomRuns(shape.rows * shape.columns, 120, 77);
    for (const bool outsideSet : {false, true}) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(testing::Message() << op.name << ", outside " << outsideSet);
            expectReference(stack, shape, op.kinds, f, smallTasks(outsideSet));
            np::FootprintOptions chosen;
            chosen.outsideSet = outsideSet;
            expectReference(stack, shape, op.kinds, f, chosen);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Footprints, LargeFootprint, testing::ValuesIn(largeFootprints()),
                         caseName<Footprint>);

struct Layout {
    std::string name;
    np::FootprintOptions options;
};
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// The ways a run is cut: chosen, one task, narrow bands and strips, a trip per step.
std::vector<Layout> layouts() {
    std::vector<Layout> all;
    all.push_back({"chosen", {}});
    all.push_back({"one_task", {false, 1 << 20, 1 << 20, 0}});
    all.push_back({"one_column_strips", {false, 128, 1, 0}});
    all.push_back({"band_of_a_word", {false, 64, 0, 0}});
    all.push_back({"trip_per_step", {false, 0, 0, 1}});
    all.push_back({"trip_per_step_small_tasks", {false, 64, 5, 1}});
    all.push_back({"two_steps_a_trip", {false, 64, 11, 6}});
    return all;
}

class EveryLayout : public testing::TestWithParam<Layout> {};

TEST_P(EveryLayout, EqualsShiftAndCombine) {
    const Shape shape{200, 41, 3};
    const Bytes stack = testStack(shape, 5);
    for (const Footprint& f : {disk(3), rectangle(4, 6), octagon(3, 2)}) {
        for (const bool outsideSet : {false, true}) {
            np::FootprintOptions options = GetParam().options;
            options.outsideSet = outsideSet;
            SCOPED_TRACE(testing::Message() << f.name << ", outside " << outsideSet);
            expectReference(stack, shape, repeated({Morphology::erosion, Morphology::dilation}, 3), f,
                            options);
            expectReference(stack, shape, repeated({Morphology::dilation, Morphology::erosion}, 2), f,
                            options);
            expectReference(stack, shape, {Morphology::dilation, Morphology::dilation, Morphology::erosion},
                            f, options);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, testing::ValuesIn(layouts()), caseName<Layout>);

// Every vector target gives the same bits: columns of whole vectors of 1, 2, 4 or 8 words.
TEST(FootprintTargets, EveryTargetEqualsShiftAndCombine) {
    const Shape shape{300, 23, 1};
    const Bytes stack = testStack(shape, 9);
    for (const VectorTarget& target : vectorTargets()) {
        const ForcedTarget forced(target.bits);
        for (const Footprint& f :
             {disk(6), rectangle(70, 3), fromRows("off_centre", {"0001", "0011", "0000"})}) {
            for (const bool outsideSet : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << target.name << ", " << f.name << ", outside " << outsideSet);
                expectReference(stack, shape, {Morphology::erosion, Morphology::dilation}, f,
                                smallTasks(outsideSet));
            }
        }
    }
}

// Each thread count gives the one-thread result, with the tasks chosen for it.
TEST(FootprintThreads, EveryThreadCountEqualsShiftAndCombine) {
    const Shape shape{520, 160, 2};
    const Bytes stack = testStack(shape, 21);
    for (const std::size_t threads : {1, 2, 3, 8}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        for (const bool outsideSet : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, outside " << outsideSet);
            np::FootprintOptions options;
            options.outsideSet = outsideSet;
            expectReference(stack, shape, repeated({Morphology::erosion, Morphology::dilation}, 2), disk(5),
                            options);
        }
    }
}

// Columns lie apart in memory with set bytes between them, and set bytes of any value count.
TEST(FootprintInput, ColumnGapsAndSetBytesOfAnyValue) {
    const Shape shape{77, 30, 2};
    const Bytes stack = randomImage(shape.rows * shape.columns * shape.planes, 3);
    for (const bool outsideSet : {false, true}) {
        expectReference(stack, shape, {Morphology::erosion}, disk(2), smallTasks(outsideSet), 13);
        expectReference(stack, shape, {Morphology::dilation}, rectangle(3, 4), smallTasks(outsideSet), 13);
    }
}

TEST(FootprintInput, NoStepsCopiesTheImageAsZeroAndOne) {
    const Shape shape{70, 5, 1};
    const Bytes stack = randomImage(shape.rows * shape.columns, 4);
    expectReference(stack, shape, {}, disk(2), {}, 3);
}

TEST(FootprintInput, EmptyImagesGiveEmptyResults) {
    for (const Shape& shape : {Shape{0, 5, 1}, Shape{5, 0, 1}, Shape{5, 5, 0}}) {
        expectReference(Bytes{}, shape, {Morphology::erosion, Morphology::dilation}, disk(2), {});
    }
}

TEST(FootprintInput, AFootprintWithAnEmptySideIsRefused) {
    const Bytes image(16, 1);
    Bytes out(16);
    const np::ByteStack stack{image.data(), 4, 4, 1, 4, 16};
    const std::uint8_t cell = 1;
    EXPECT_THROW(np::runFootprintSteps({Morphology::erosion}, {&cell, 0, 3}, stack, out.data(), {}),
                 std::invalid_argument);
    EXPECT_THROW(np::runFootprintSteps({Morphology::dilation}, {&cell, 3, 0}, stack, out.data(), {}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace nbrmapc_test
