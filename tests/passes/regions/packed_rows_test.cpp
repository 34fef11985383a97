// Packing images of every layout into rows of bits, and the 64-by-64 bit transpose it uses.
#include "regions/packed_rows.hpp"

#include <gtest/gtest.h>

#include <random>

#include "passes/regions/region_images.hpp"
#include "passes/regions/region_layouts.hpp"
#include "regions/bit_transpose.hpp"

namespace nbrmapc_test {
namespace {

namespace regions = nbrmapc::passes::regions;

// Checks the bit transpose on its own first, then row packing on a table of images. The transpose
// gets 64 random words and is compared bit by bit with an untouched copy. For packing, the
// expected words are built one pixel at a time from the image itself, so every layout and both
// polarities are held to the same plain reading of the pixels.
TEST(BitTranspose, MovesEveryBitToItsMirrorPlace) {
    std::mt19937_64 gen(11);
    std::uint64_t block[64], original[64];
    for (auto& word : original) word = gen();
    std::copy(original, original + 64, block);
    regions::transpose64(block);
    for (unsigned i = 0; i < 64; ++i) {
        for (unsigned j = 0; j < 64; ++j)
            ASSERT_EQ(block[j] >> i & 1, original[i] >> j & 1) << i << ", " << j;
    }
}

class PackedRowsOf : public testing::TestWithParam<RegionImage> {};

TEST_P(PackedRowsOf, EveryLayoutPacksToTheSameBitsWithClearPadding) {
    const RegionImage& image = GetParam();
    for (const Layout layout : kLayouts) {
        for (const bool clearPixels : {false, true}) {
            SCOPED_TRACE(layoutName(layout) + (clearPixels ? ", clear pixels" : ", set pixels"));
            // The LaidOutImage is a temporary that is gone after this statement, so the packed
            // bits read below must not depend on its bytes.
            const regions::PackedRows bits =
                regions::packRows(LaidOutImage(image, layout).view(), clearPixels);
            for (std::size_t r = 0; r < image.rows; ++r) {
                for (std::size_t w = 0; w < bits.wordsPerRow(); ++w) {
                    std::uint64_t want = 0;
                    for (std::size_t c = 64 * w; c < std::min(image.columns, 64 * w + 64); ++c) {
                        // Column c goes to bit c % 64, lowest bit first. With 200 columns, word 3
                        // covers columns 192 to 199, so bits 8 to 63 of the expected word stay 0,
                        // for clear pixels as well as for set ones.
                        want |= std::uint64_t{(image.at(r, c) != 0) != clearPixels} << (c % 64);
                    }
                    ASSERT_EQ(bits.row(r)[w], want) << "row " << r << ", word " << w;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PackedRowsOf,
                         testing::Values(randomRegionImage(1, 1, 0.5, 1), randomRegionImage(130, 200, 0.5, 2),
                                         randomRegionImage(64, 64, 0.5, 3), randomRegionImage(63, 1, 0.5, 4),
                                         filledImage(65, 129, 1)),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace nbrmapc_test
