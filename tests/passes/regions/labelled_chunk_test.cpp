// LabelledChunk against labelRegions on every test image: the same count and table, its edges the
// label image's edge lines, and its paintings the label image looked up in a table.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "nbrmapc_passes/connected_regions.hpp"
#include "passes/regions/region_images.hpp"
#include "passes/regions/region_layouts.hpp"
#include "support/case_names.hpp"

namespace nbrmapc_test {
namespace {

namespace np = nbrmapc::passes;

// Checks LabelledChunk against the full label image that labelRegions or labelClearRegions makes
// of the same pixels. labelWhole builds that expected image with its count and table; the tests
// then compare the chunk's count, table and four edge lines, and look its paintings up through
// random tables. A second test gives the chunk a marker and compares the labels it marks with
// those found by scanning the marker over the joined image. The last one covers tables and markers
// of the wrong size.
struct Labelled {
    std::vector<std::int32_t> labels;
    std::size_t count;
    np::RegionTable table;
};

// Labels the set or the clear pixels, as the flag says, into rows packed without gaps. The vector
// gets its full size before its address is taken, and must not be resized while the call writes to
// it.
Labelled labelWhole(const np::ByteImage& image, bool clear, np::Connectivity connectivity) {
    Labelled found{std::vector<std::int32_t>(image.rows * image.columns), 0, {}};
    const np::LabelOutput out{found.labels.data(), static_cast<std::ptrdiff_t>(image.columns)};
    // Both functions share a signature, so one pointer serves for either. Default arguments do not
    // apply through a pointer, which is why the options are passed explicitly as {}.
    const auto label = clear ? np::labelClearRegions : np::labelRegions;
    found.count = label(image, connectivity, out, {}, &found.table);
    return found;
}

class LabelledChunks : public testing::TestWithParam<RegionImage> {};

TEST_P(LabelledChunks, EqualTheLabelImageInTableEdgesAndPaintings) {
    const RegionImage& image = GetParam();
    const std::size_t rows = image.rows, columns = image.columns;
    // A fixed seed makes runs repeatable, while sharing the generator across settings gives each
    // of them different tables.
    std::mt19937 gen(11);
    for (const Layout layout : {Layout::cOrder, Layout::fortranOrder}) {
        const LaidOutImage input(image, layout);
        for (const np::Connectivity connectivity : {np::Connectivity::four, np::Connectivity::eight}) {
            for (const bool clear : {false, true}) {
                SCOPED_TRACE(layoutName(layout) + (clear ? ", clear" : ", set") + ", " +
                             std::to_string(static_cast<int>(connectivity)));
                const Labelled want = labelWhole(input.view(), clear, connectivity);
                const np::LabelledChunk chunk(input.view(), clear, connectivity);
                ASSERT_EQ(chunk.count(), want.count);
                EXPECT_EQ(chunk.table().firstRows, want.table.firstRows);
                EXPECT_EQ(chunk.table().firstColumns, want.table.firstColumns);
                EXPECT_EQ(chunk.table().pixelCounts, want.table.pixelCounts);
                // Without a marker there is nothing to mark, not even a list of zeros.
                EXPECT_TRUE(chunk.marked().empty());
                // No label is -1, so an edge entry that was left unwritten is caught below.
                std::vector<std::int32_t> top(columns, -1), bottom(columns, -1), left(rows, -1), right(rows, -1);
                chunk.edges(top.data(), bottom.data(), left.data(), right.data());
                // The expected edges are read from the label image. A corner pixel belongs to two
                // lines and is checked in both.
                const auto at = [&](std::size_t r, std::size_t c) { return want.labels[r * columns + c]; };
                for (std::size_t c = 0; c < columns; ++c) {
                    EXPECT_EQ(top[c], at(0, c)) << "top, column " << c;
                    EXPECT_EQ(bottom[c], at(rows - 1, c)) << "bottom, column " << c;
                }
                for (std::size_t r = 0; r < rows; ++r) {
                    EXPECT_EQ(left[r], at(r, 0)) << "left, row " << r;
                    EXPECT_EQ(right[r], at(r, columns - 1)) << "right, row " << r;
                }
                // One entry for each label plus entry 0 for the background, which the inclusive
                // loop below fills at random too. Background pixels must therefore go through the
                // table like the others.
                std::vector<std::uint8_t> chosen(want.count + 1);
                std::vector<std::int32_t> numbers(want.count + 1);
                for (std::size_t k = 0; k <= want.count; ++k) {
                    chosen[k] = gen() % 2;
                    numbers[k] = static_cast<std::int32_t>(gen() % 1000);
                }
                // The tables hold 0 or 1 and 0 to 999, so 7 and -7 can remain only where nothing
                // was painted.
                std::vector<std::uint8_t> painted(rows * columns, 7);
                std::vector<std::int32_t> relabelled(rows * columns, -7);
                chunk.paint(chosen.data(), chosen.size(), {painted.data(), static_cast<std::ptrdiff_t>(columns)});
                chunk.paintLabels(numbers.data(), numbers.size(),
                                  {relabelled.data(), static_cast<std::ptrdiff_t>(columns)});
                for (std::size_t p = 0; p < rows * columns; ++p) {
                    ASSERT_EQ(painted[p], chosen[want.labels[p]]) << "pixel " << p;
                    // Painting must equal a lookup by label: if a pixel has label 3 and numbers[3]
                    // is 417, the pixel must become 417.
                    ASSERT_EQ(relabelled[p], numbers[want.labels[p]]) << "pixel " << p;
                }
            }
        }
    }
}

TEST_P(LabelledChunks, MarkTheComponentsOfImageOrMarkerThatHoldAMarkerPixel) {
    const RegionImage& mask = GetParam();
    // Drawn independently of the mask, so marker pixels may fall outside it; those have to count
    // as part of the image as well.
    const RegionImage marker = randomRegionImage(mask.rows, mask.columns, 0.03, 5);
    const LaidOutImage maskInput(mask, Layout::cOrder), markerInput(marker, Layout::fortranOrder);
    RegionImage joined = mask;
    // The expected labels come from this union, whereas the chunk below gets mask and marker
    // separately and has to join them itself.
    for (std::size_t p = 0; p < joined.pixels.size(); ++p) joined.pixels[p] |= marker.pixels[p];
    for (const np::Connectivity connectivity : {np::Connectivity::four, np::Connectivity::eight}) {
        const Labelled want = labelWhole(LaidOutImage(joined, Layout::cOrder).view(), false, connectivity);
        std::vector<std::uint8_t> marked(want.count + 1, 0);
        for (std::size_t p = 0; p < marker.pixels.size(); ++p) {
            // A marker pixel is set in the joined image and so has a label above 0. Entry 0, the
            // background, stays 0.
            if (marker.pixels[p]) marked[want.labels[p]] = 1;
        }
        // Needs a name because the chunk takes the marker by address; a temporary has none to
        // give.
        const np::ByteImage seeds = markerInput.view();
        const np::LabelledChunk chunk(maskInput.view(), false, connectivity, &seeds);
        ASSERT_EQ(chunk.count(), want.count);
        EXPECT_EQ(chunk.marked(), marked);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, LabelledChunks, testing::ValuesIn(regionImages()), caseName<RegionImage>);

TEST(LabelledChunk, RefusesATableOfAnotherLengthAndAMarkerOfAnotherSize) {
    const RegionImage image = randomRegionImage(9, 13, 0.5, 3);
    const LaidOutImage input(image, Layout::cOrder);
    const np::LabelledChunk chunk(input.view(), false, np::Connectivity::four);
    // One entry short: the labels are covered but the background is not.
    std::vector<std::uint8_t> table(chunk.count()), out(9 * 13);
    try {
        chunk.paint(table.data(), table.size(), {out.data(), 13});
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        // The message gives both the length received and the number of labels, which are equal
        // here because the missing entry is the background's.
        EXPECT_EQ(std::string(error.what()), "labelled chunk: a table of " + std::to_string(chunk.count()) +
                                                 " entries for " + std::to_string(chunk.count()) +
                                                 " labels and the background");
    }
    // Rows and columns swapped, so the pixel total is the same and only the shape can give the
    // marker away.
    const RegionImage other = randomRegionImage(13, 9, 0.5, 4);
    const LaidOutImage otherInput(other, Layout::cOrder);
    const np::ByteImage seeds = otherInput.view();
    EXPECT_THROW(np::LabelledChunk(input.view(), false, np::Connectivity::four, &seeds), std::invalid_argument);
}

}  // namespace
}  // namespace nbrmapc_test
