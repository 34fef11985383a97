// Connected regions against a flood fill: labels, their table, and the operations built on them,
// on every test image, both connectivities, every layout, strips of several heights and threads.
#include "nbrmapc_passes/connected_regions.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <random>

#include "passes/regions/region_images.hpp"
#include "passes/regions/region_layouts.hpp"
#include "passes/regions/region_reference.hpp"
#include "support/case_names.hpp"

namespace nbrmapc_test {
namespace {

// Compares region labelling, and the hole, border, size and propagation operations, with reference
// results for the same image. Each parameterised test computes the expected result per
// connectivity and then repeats the library call over strip heights, usually over memory layouts
// and in one test over thread limits, since none of these may change the answer. Operations that
// write bytes share expectEverywhere, which takes the call as a function. Guarded output buffers
// show writes outside the image, and the trace text names the setting that failed.
const np::Connectivity kConnectivities[] = {np::Connectivity::four, np::Connectivity::eight};
// Automatic strips, then strips short enough that most of them meet other strips.
const std::size_t kStripRows[] = {0, 1, 3, 64};
// Upper limits on parallelism, used by the first labelling test; the other tests leave the limit
// alone.
const std::size_t kThreads[] = {1, 3, 8};

// Text for SCOPED_TRACE. Connectivity appears as its enumerator's value, and "strips of 0 rows"
// stands for automatic strips.
std::string setting(np::Connectivity connectivity, Layout layout, std::size_t stripRows) {
    return std::to_string(static_cast<int>(connectivity)) + "-connected, " + layoutName(layout) +
           ", strips of " + std::to_string(stripRows) + " rows";
}

class Regions : public testing::TestWithParam<RegionImage> {};

TEST_P(Regions, LabelsNumberComponentsByTheirFirstPixels) {
    const RegionImage& image = GetParam();
    for (const np::Connectivity connectivity : kConnectivities) {
        // Computed outside the inner loops, because layout, strips and threads must not affect it.
        const ReferenceLabels want = setComponents(image, connectivity == np::Connectivity::eight);
        for (const Layout layout : kLayouts) {
            const LaidOutImage input(image, layout);
            for (const std::size_t stripRows : kStripRows) {
                for (const std::size_t threads : kThreads) {
                    SCOPED_TRACE(setting(connectivity, layout, stripRows) + ", " + std::to_string(threads) +
                                 " threads");
                    // The limit holds as long as this object lives. Declaring it inside the loop
                    // ends it before the next one is set; with several alive at once, the smallest
                    // limit would apply.
                    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                    // A new buffer for each run, so labels left by an earlier run cannot make a
                    // later one pass.
                    GuardedOutput<std::int32_t> out(image.rows, image.columns);
                    const std::size_t count =
                        np::labelRegions(input.view(), connectivity, {out.data(), out.rowStride()},
                                         np::RegionOptions{stripRows});
                    // The count is compared first and a failure ends the test, so one wrong
                    // setting does not flood the log with those that follow.
                    ASSERT_EQ(count, want.count);
                    ASSERT_EQ(out.image(), want.labels);
                    ASSERT_TRUE(out.guardsIntact());
                }
            }
        }
    }
}

TEST_P(Regions, ClearLabelsNumberTheClearComponents) {
    const RegionImage& image = GetParam();
    for (const np::Connectivity connectivity : kConnectivities) {
        // The connectivity given here is that of the clear pixels themselves, and the library call
        // below receives the same one.
        const ReferenceLabels want = clearComponents(image, connectivity == np::Connectivity::eight);
        for (const Layout layout : kLayouts) {
            for (const std::size_t stripRows : kStripRows) {
                SCOPED_TRACE(setting(connectivity, layout, stripRows));
                GuardedOutput<std::int32_t> out(image.rows, image.columns);
                np::RegionTable table;
                // The temporary image lasts until the end of this statement, which covers the
                // whole call; its view must not be kept beyond that.
                const std::size_t count = np::labelClearRegions(LaidOutImage(image, layout).view(),
                                                                connectivity, {out.data(), out.rowStride()},
                                                                np::RegionOptions{stripRows}, &table);
                ASSERT_EQ(count, want.count);
                ASSERT_EQ(out.image(), want.labels);
                // The reference sizes are copied into the table's element type because vectors of
                // different types do not compare.
                ASSERT_EQ(table.pixelCounts,
                          std::vector<std::uint64_t>(want.sizes.begin(), want.sizes.end()));
            }
        }
    }
}

TEST_P(Regions, LabelsIntoZerosWriteOnlyTheComponents) {
    const RegionImage& image = GetParam();
    for (const np::Connectivity connectivity : kConnectivities) {
        SCOPED_TRACE(static_cast<int>(connectivity));
        // The buffer starts at 0 to match the third member of the output passed below, which is
        // set to true. Clear pixels are expected to be 0 afterwards, whether the call wrote them
        // or left them.
        GuardedOutput<std::int32_t> out(image.rows, image.columns, 0);
        np::labelRegions(LaidOutImage(image, Layout::cOrder).view(), connectivity,
                         {out.data(), out.rowStride(), true}, np::RegionOptions{3});
        EXPECT_EQ(out.image(), setComponents(image, connectivity == np::Connectivity::eight).labels);
        EXPECT_TRUE(out.guardsIntact());
    }
}

TEST_P(Regions, TableHoldsFirstPixelsAndSizes) {
    const RegionImage& image = GetParam();
    for (const np::Connectivity connectivity : kConnectivities) {
        const ReferenceLabels want = setComponents(image, connectivity == np::Connectivity::eight);
        std::vector<std::uint64_t> firstRows(want.count), firstColumns(want.count);
        // Walks backwards so that the last write for a label comes from its first pixel in scan
        // order. The decrement inside the condition lets the unsigned index reach 0 without
        // wrapping in the body.
        for (std::size_t k = want.labels.size(); k-- > 0;) {
            if (want.labels[k] == 0) continue;
            // Labels start at 1 and table entries at 0. In an image five columns wide, pixel 13 is
            // row 2, column 3.
            firstRows[static_cast<std::size_t>(want.labels[k] - 1)] = k / image.columns;
            firstColumns[static_cast<std::size_t>(want.labels[k] - 1)] = k % image.columns;
        }
        const std::vector<std::uint64_t> sizes(want.sizes.begin(), want.sizes.end());
        for (const std::size_t stripRows : kStripRows) {
            SCOPED_TRACE(setting(connectivity, Layout::cOrder, stripRows));
            GuardedOutput<std::int32_t> out(image.rows, image.columns);
            np::RegionTable table;
            np::labelRegions(LaidOutImage(image, Layout::cOrder).view(), connectivity,
                             {out.data(), out.rowStride()}, np::RegionOptions{stripRows}, &table);
            // The three table columns run in parallel, with entry k describing label k + 1, so the
            // order is checked along with the values.
            EXPECT_EQ(table.firstRows, firstRows);
            EXPECT_EQ(table.firstColumns, firstColumns);
            EXPECT_EQ(table.pixelCounts, sizes);
        }
    }
}

// Runs one operation writing bytes in every setting and compares it with `want`.
template <class Operation>
void expectEverywhere(const RegionImage& image, np::Connectivity connectivity,
                      const std::vector<std::uint8_t>& want, const Operation& operation) {
    // The assertions below return from this helper only, not from the test that called it, so the
    // caller goes on with its next connectivity or size. They also require the return type to stay
    // void.
    for (const Layout layout : kLayouts) {
        const LaidOutImage input(image, layout);
        for (const std::size_t stripRows : kStripRows) {
            SCOPED_TRACE(setting(connectivity, layout, stripRows));
            GuardedOutput<std::uint8_t> out(image.rows, image.columns);
            operation(input.view(), np::ByteOutput{out.data(), out.rowStride()},
                      np::RegionOptions{stripRows});
            ASSERT_EQ(out.image(), want);
            ASSERT_TRUE(out.guardsIntact());
        }
    }
}

TEST_P(Regions, FillHolesFillsTheClearComponentsOffTheEdge) {
    for (const np::Connectivity connectivity : kConnectivities) {
        const auto want = referenceFillHoles(GetParam(), connectivity == np::Connectivity::eight);
        // The lambda captures by reference, which is sound because expectEverywhere calls it
        // before returning and does not keep it.
        expectEverywhere(GetParam(), connectivity, want,
                         [&](const auto& in, const auto& out, const auto& options) {
                             np::fillHoles(in, connectivity, out, options);
                         });
    }
}

TEST_P(Regions, ClearBorderDropsTheComponentsOnTheEdge) {
    for (const np::Connectivity connectivity : kConnectivities) {
        // The expected image uses the same connectivity as the call, since a diagonal link can tie
        // an inner component to one on the edge.
        const auto want = referenceClearBorder(GetParam(), connectivity == np::Connectivity::eight);
        expectEverywhere(GetParam(), connectivity, want,
                         [&](const auto& in, const auto& out, const auto& options) {
                             np::clearBorder(in, connectivity, out, options);
                         });
    }
}

TEST_P(Regions, RemoveSmallObjectsKeepsComponentsOfAtLeastTheSize) {
    for (const np::Connectivity connectivity : kConnectivities) {
        // Each component has at least one pixel, so minimum sizes 0 and 1 both keep everything.
        // From 2 on single pixels go, and 60 removes larger components too.
        for (const std::size_t minSize : {0, 1, 2, 5, 60}) {
            SCOPED_TRACE("min size " + std::to_string(minSize));
            const auto want =
                referenceRemoveSmallObjects(GetParam(), minSize, connectivity == np::Connectivity::eight);
            expectEverywhere(GetParam(), connectivity, want,
                             [&](const auto& in, const auto& out, const auto& options) {
                                 np::removeSmallObjects(in, minSize, connectivity, out, options);
                             });
        }
    }
}

TEST_P(Regions, RemoveSmallHolesFillsClearComponentsBelowTheThreshold) {
    for (const np::Connectivity connectivity : kConnectivities) {
        // Again 0 and 1 are the values at which nothing is small enough to change; 2 is the first
        // that reaches single clear pixels.
        for (const std::size_t threshold : {0, 1, 2, 5, 60}) {
            SCOPED_TRACE("threshold " + std::to_string(threshold));
            const auto want =
                referenceRemoveSmallHoles(GetParam(), threshold, connectivity == np::Connectivity::eight);
            expectEverywhere(GetParam(), connectivity, want,
                             [&](const auto& in, const auto& out, const auto& options) {
                                 np::removeSmallHoles(in, threshold, connectivity, out, options);
                             });
        }
    }
}

// Markers: none, a few pixels anywhere (inside the mask or not), the first pixel alone (the
// spiral's far end is the last pixel its propagation reaches), and everything.
std::vector<RegionImage> markersFor(const RegionImage& mask) {
    std::vector<RegionImage> markers{
        filledImage(mask.rows, mask.columns, 0), randomRegionImage(mask.rows, mask.columns, 0.02, 7),
        filledImage(mask.rows, mask.columns, 0), filledImage(mask.rows, mask.columns, 1)};
    // Turns the second blank marker into the one with a single pixel, so the index depends on the
    // order of the list above. The mask must have at least one pixel.
    markers[2].pixels[0] = 1;
    return markers;
}

TEST_P(Regions, PropagationFillsTheComponentsOfMaskOrMarkerThatHoldAMarker) {
    const RegionImage& mask = GetParam();
    for (const RegionImage& marker : markersFor(mask)) {
        for (const np::Connectivity connectivity : kConnectivities) {
            SCOPED_TRACE("marker " + marker.name);
            const auto want = referencePropagate(marker, mask, connectivity == np::Connectivity::eight);
            // The marker keeps one layout while the mask goes through all of them, so a call often
            // gets two inputs with different strides. It lives outside the lambda because its view
            // is taken again on each call.
            const LaidOutImage markerInput(marker, Layout::fortranOrder);
            expectEverywhere(mask, connectivity, want,
                             [&](const auto& in, const auto& out, const auto& options) {
                                 np::propagateRegions(markerInput.view(), in, connectivity, out, options);
                             });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Regions, testing::ValuesIn(regionImages()), caseName<RegionImage>);

TEST(RegionsShapes, PropagationRefusesAMarkerOfAnotherSize) {
    // Both images have 20 pixels, so comparing totals would not tell them apart; rows and columns
    // have to be compared separately.
    const RegionImage marker = filledImage(4, 5, 1), mask = filledImage(5, 4, 1);
    std::vector<std::uint8_t> out(20);
    EXPECT_THROW(np::propagateRegions(LaidOutImage(marker, Layout::cOrder).view(),
                                      LaidOutImage(mask, Layout::cOrder).view(), np::Connectivity::four,
                                      {out.data(), 4}),
                 std::invalid_argument);
}

TEST(RegionsShapes, EmptyImagesHaveNoComponents) {
    for (const auto& [rows, columns] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 5}, {5, 0}}) {
        // The image points at a single set byte although it has no pixels. Were that byte taken
        // for a pixel, it would show up as a component or as a 1 in the output.
        const std::uint8_t byte = 1;
        const np::ByteImage image{&byte, rows, columns, static_cast<std::ptrdiff_t>(columns), 1};
        std::int32_t label = 0;
        np::RegionTable table;
        EXPECT_EQ(np::labelRegions(image, np::Connectivity::eight, {&label, 0}, {}, &table), 0u);
        EXPECT_TRUE(table.firstRows.empty());
        std::uint8_t out = 0;
        // Row strides of 0 do no harm here, as there is no row to step to.
        np::fillHoles(image, np::Connectivity::four, {&out, 0});
        np::propagateRegions(image, image, np::Connectivity::four, {&out, 0});
        // Checked after both operations, so a write by either one would show.
        EXPECT_EQ(out, 0);
    }
}

}  // namespace
}  // namespace nbrmapc_test
