// The neighbourhood index: worked examples, every pattern, and the border rule on random images.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/neighbourhood_index.hpp"
#include "support/case_names.hpp"
#include "support/random_bytes.hpp"
#include "support/reference_lookup.hpp"

namespace {

using raskit::nbrmapc::Algo2by2;
using raskit::nbrmapc::Algo3by3;

using Grid = std::vector<std::vector<std::uint64_t>>;

// Checks how the pixels around a position are packed into a table index, for the 3-by-3 and the
// 2-by-2 neighbourhood. Images are stored column by column, and neighbours outside the image count
// as zero. Worked examples fix the weight of each neighbour, exhaustive patterns confirm that each
// one contributes its own bit, and small random images compare the border handling with a
// reference. Any non-zero byte counts as a set pixel.
struct IndexCase {
    const char* name;
    std::uint64_t M, N;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> setPixels;  // empty: every pixel is set
    std::uint8_t setByte;
    std::uint64_t row0, col0;  // top-left of the region the grids describe
    // The grid's own size also says how many rows and columns of the region are examined, starting
    // at row0, col0.
    Grid expected3by3;
    Grid expected2by2;
    friend void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }
};

// An empty pixel list fills the image with setByte, so an empty list with a setByte of 0 gives a
// clear image.
std::vector<std::uint8_t> imageOf(const IndexCase& c) {
    std::vector<std::uint8_t> image(c.M * c.N, c.setPixels.empty() ? c.setByte : 0);
    // Column-major offset: with two rows, (1, 0) is element 1 and (0, 1) is element 2.
    for (const auto& [r, col] : c.setPixels) image[col * c.M + r] = c.setByte;
    return image;
}

// The shape argument lends only its dimensions. Its values are copied and then each one is
// overwritten, so the expected numbers cannot leak into the result.
template <typename Algo>
Grid indicesOver(const IndexCase& c, const Grid& shape) {
    const std::vector<std::uint8_t> image = imageOf(c);
    Grid got = shape;
    for (std::uint64_t i = 0; i < shape.size(); ++i) {
        for (std::uint64_t j = 0; j < shape[i].size(); ++j) {
            got[i][j] = Algo::computeIndex(image.data(), c.M, c.N, c.row0 + i, c.col0 + j);
        }
    }
    return got;
}

class WorkedExamples : public ::testing::TestWithParam<IndexCase> {};

TEST_P(WorkedExamples, GiveTheStatedIndices) {
    EXPECT_EQ(indicesOver<Algo3by3>(GetParam(), GetParam().expected3by3), GetParam().expected3by3);
    EXPECT_EQ(indicesOver<Algo2by2>(GetParam(), GetParam().expected2by2), GetParam().expected2by2);
}

// The 3-by-3 weights run down the columns: 1, 2, 4 on the left, 8, 16, 32 in the middle and 64,
// 128, 256 on the right. The top-left pixel of a full image has neighbours only below and to the
// right, so it gives 16 + 32 + 128 + 256 = 432. The 2-by-2 window starts at the pixel itself, with
// 1 for it, 2 below, 4 to the right and 8 diagonally; the bottom-left pixel of a full image gives
// 1 + 4 = 5.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExamples,
    ::testing::Values(IndexCase{"OnePixelSet", 1, 1, {}, 1, 0, 0, {{16}}, {{1}}},
                      IndexCase{"OnePixelByte2", 1, 1, {}, 2, 0, 0, {{16}}, {{1}}},
                      IndexCase{"OnePixelByte255", 1, 1, {}, 255, 0, 0, {{16}}, {{1}}},
                      IndexCase{"OnePixelClear", 1, 1, {}, 0, 0, 0, {{0}}, {{0}}},
                      IndexCase{"AllSet3by3",
                                3,
                                3,
                                {},
                                1,
                                0,
                                0,
                                {{432, 438, 54}, {504, 511, 63}, {216, 219, 27}},
                                {{15, 15, 3}, {15, 15, 3}, {5, 5, 1}}},
                      IndexCase{"AllSet3by3Byte255",
                                3,
                                3,
                                {},
                                255,
                                0,
                                0,
                                {{432, 438, 54}, {504, 511, 63}, {216, 219, 27}},
                                {{15, 15, 3}, {15, 15, 3}, {5, 5, 1}}},
                      IndexCase{"OneRow", 1, 3, {}, 1, 0, 0, {{144, 146, 18}}, {{5, 5, 1}}},
                      IndexCase{"OneColumn", 3, 1, {}, 1, 0, 0, {{48}, {56}, {24}}, {{3}, {3}, {1}}},
                      IndexCase{"OnlyAboveCentre", 3, 3, {{0, 1}}, 1, 1, 1, {{8}}, {{0}}},
                      IndexCase{"OnlyLeftOfCentre", 3, 3, {{1, 0}}, 1, 1, 1, {{2}}, {{0}}},
                      IndexCase{"SinglePixelIn5by5",
                                5,
                                5,
                                {{2, 2}},
                                1,
                                1,
                                1,
                                {{256, 32, 4}, {128, 16, 2}, {64, 8, 1}},
                                {{8, 2, 0}, {4, 1, 0}, {0, 0, 0}}},
                      IndexCase{"Diagonal", 2, 2, {{0, 0}, {1, 1}}, 1, 0, 0, {{272}}, {{9}}},
                      IndexCase{"AntiDiagonal", 2, 2, {{1, 0}, {0, 1}}, 1, 0, 0, {{160}}, {{6}}}),
    nbrmapc_test::caseName<IndexCase>);

// Pattern p sets element k of the image exactly when bit k of p is set, with a
// different non-zero byte at every position.
std::vector<std::uint8_t> patternImage(unsigned pattern, unsigned positions) {
    std::vector<std::uint8_t> image(positions);
    for (unsigned k = 0; k < positions; ++k) {
        // The cast wraps for the last two of nine positions: 1 + 37 * 7 = 260 becomes 4, and 297
        // becomes 41. More positions would need a new check that none wraps to zero.
        if (pattern & (1u << k)) image[k] = static_cast<std::uint8_t>(1 + 37 * k);
    }
    return image;
}

TEST(EveryPattern, OfA3by3ImageIsTheCentresIndex) {
    for (unsigned pattern = 0; pattern < 512; ++pattern) {
        const std::vector<std::uint8_t> image = patternImage(pattern, 9);
        // Around the centre of a 3-by-3 image the window is the image itself, so element k carries
        // weight 2^k. Pattern 8 sets element 3, the pixel above the centre, and the index is 8.
        ASSERT_EQ(Algo3by3::computeIndex(image.data(), 3, 3, 1, 1), pattern);
    }
}

TEST(EveryPattern, OfA2by2ImageIsTheTopLeftIndex) {
    for (unsigned pattern = 0; pattern < 16; ++pattern) {
        const std::vector<std::uint8_t> image = patternImage(pattern, 4);
        // From the top-left pixel the window covers the four elements in storage order: pattern 6
        // sets the pixels below and to the right, 2 + 4.
        ASSERT_EQ(Algo2by2::computeIndex(image.data(), 2, 2, 0, 0), pattern);
    }
}

// Every pixel of small random images, where most pixels lie on some border.
TEST(BorderRule, EveryPixelOfSmallImagesMatchesTheRule) {
    std::uint32_t seed = 1;
    // Sizes start at 1, so some images have no neighbour at all in one or both directions, and a
    // pixel may lie on opposite borders at once.
    for (std::uint64_t M = 1; M <= 6; ++M) {
        for (std::uint64_t N = 1; N <= 6; ++N) {
            const std::vector<std::uint8_t> image = nbrmapc_test::randomImage(M * N, seed++);
            for (std::uint64_t c = 0; c < N; ++c) {
                for (std::uint64_t r = 0; r < M; ++r) {
                    // The last argument of the reference is the window's side length, 3 here and 2
                    // in the check that follows.
                    ASSERT_EQ(Algo3by3::computeIndex(image.data(), M, N, r, c),
                              nbrmapc_test::referenceIndex(image, M, N, r, c, 3))
                        << M << "x" << N << " at (" << r << ", " << c << ")";
                    ASSERT_EQ(Algo2by2::computeIndex(image.data(), M, N, r, c),
                              nbrmapc_test::referenceIndex(image, M, N, r, c, 2))
                        << M << "x" << N << " at (" << r << ", " << c << ")";
                }
            }
        }
    }
}

}  // namespace
