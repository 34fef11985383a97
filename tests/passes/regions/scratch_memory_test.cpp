// Scratch arrays: large ones kept and handed out again, and labellings that share them from many threads.
#include "regions/scratch_memory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "nbrmapc_passes/connected_regions.hpp"
#include "passes/regions/region_images.hpp"
#include "passes/regions/region_reference.hpp"

namespace nbrmapc_test {
namespace {

namespace regions = nbrmapc::passes::regions;
namespace np = nbrmapc::passes;

// Checks the store of released scratch arrays, which outlives each test, and then labelling from
// several threads that draw on it. Tests that count kept mappings first call takeEverythingKept,
// which empties the store by allocating arrays until nothing is left in it. The counts are then
// read as arrays go out of scope, so the inner blocks decide when memory is given back.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Whatever earlier tests left kept (512 MiB at most a mapping) is taken out first, so that each
// test starts from nothing kept.
void takeEverythingKept(std::vector<regions::ScratchArray<std::uint8_t>>& holder) {
    // Sizes are tried from large to small, and each is repeated for as long as it lowers the
    // count. A request that leaves the count unchanged got fresh memory, so the next smaller size
    // is tried. The holder keeps these arrays too.
    for (std::size_t bytes = 512 * kMiB; regions::detail::keptScratch().first > 0 && bytes >= 8 * kMiB;
         bytes /= 2) {
        while (regions::detail::keptScratch().first > 0) {
            const auto before = regions::detail::keptScratch().first;
            holder.emplace_back(bytes);
            if (regions::detail::keptScratch().first == before) break;  // nothing of this size was kept
        }
    }
}

TEST(ScratchMemory, AReleasedLargeArrayIsKeptForTheNextOneOfAboutItsSize) {
    // Must live to the end of the test: destroying these arrays earlier would release their memory
    // and upset the counts below.
    std::vector<regions::ScratchArray<std::uint8_t>> held;
    takeEverythingKept(held);
    ASSERT_EQ(regions::detail::keptScratch().first, 0u);
    const std::uint8_t* first = nullptr;
    {
        const regions::ScratchArray<std::uint8_t> array(12 * kMiB);
        first = array.get();
        array[12 * kMiB - 1] = 1;
    }
    EXPECT_EQ(regions::detail::keptScratch(), std::make_pair(std::size_t{1}, 12 * kMiB));
    {
        // More than twice its size is no match.
        const regions::ScratchArray<std::uint8_t> larger(25 * kMiB);
        // The count is read while the larger array is alive: still 1, so the kept 12 MiB mapping
        // was not used for it.
        EXPECT_EQ(regions::detail::keptScratch().first, 1u);
    }
    EXPECT_EQ(regions::detail::keptScratch().first, 2u);
    const regions::ScratchArray<std::uint8_t> again(10 * kMiB);
    EXPECT_EQ(again.get(), first);
    // The request for 10 MiB took the 12 MiB mapping and left the other one, which was asked for
    // as 25 MiB and is counted as 26.
    EXPECT_EQ(regions::detail::keptScratch(), std::make_pair(std::size_t{1}, 26 * kMiB));
}

TEST(ScratchMemory, AtMostEightMappingsAnd512MiBAreKept) {
    std::vector<regions::ScratchArray<std::uint8_t>> held;
    takeEverythingKept(held);
    {
        // Mappings that are never touched cost no memory.
        std::vector<regions::ScratchArray<std::uint8_t>> many;
        // Ten arrays of 8 to 17 MiB are alive together, so none can reuse another's memory, and
        // all are released when the block ends.
        for (std::size_t k = 0; k < 10; ++k) many.emplace_back((8 + k) * kMiB);
    }
    EXPECT_EQ(regions::detail::keptScratch().first, 8u);
    { const regions::ScratchArray<std::uint8_t> huge(600 * kMiB); }
    EXPECT_LE(regions::detail::keptScratch().second, 512 * kMiB);
    { const regions::ScratchArray<std::uint8_t> big(400 * kMiB); }
    EXPECT_LE(regions::detail::keptScratch().second, 512 * kMiB);
    // The ten small arrays asked for 125 MiB in total, so reaching 400 shows that the big array
    // itself was kept, within both limits.
    EXPECT_GE(regions::detail::keptScratch().second, 400 * kMiB);
}

TEST(ScratchMemory, MovedArraysKeepTheirMemory) {
    // The size counts elements, not bytes: 2 * kMiB elements of 8 bytes make 16 MiB.
    regions::ScratchArray<std::uint64_t> array(2 * kMiB);
    array[2 * kMiB - 1] = 5;
    regions::ScratchArray<std::uint64_t> moved(std::move(array));
    EXPECT_EQ(moved[2 * kMiB - 1], 5u);
    EXPECT_EQ(array.get(), nullptr);
    // The target already owns an array of its own, so this covers move assignment over existing
    // memory.
    regions::ScratchArray<std::uint64_t> small(3);
    small = std::move(moved);
    EXPECT_EQ(small[2 * kMiB - 1], 5u);
}

// Images of over a million runs: each labelling takes and gives back mappings while the others do.
TEST(ScratchMemory, ConcurrentLabellingsOfLargeImagesGetTheirOwnResults) {
    std::vector<RegionImage> images;
    for (std::uint32_t seed = 0; seed < 4; ++seed)
        images.push_back(randomRegionImage(1500, 1500 + seed, 0.5, seed));
    std::vector<std::future<bool>> results;
    // The tasks hold references into `images`, so the vector is filled completely before the first
    // one starts; growing it later could move the images.
    for (const RegionImage& image : images) {
        results.push_back(std::async(std::launch::async, [&image] {
            const std::vector<std::int32_t> want = setComponents(image, true).labels;
            std::vector<std::int32_t> labels(image.pixels.size());
            for (int round = 0; round < 3; ++round) {
                np::labelRegions({image.pixels.data(), image.rows, image.columns,
                                  static_cast<std::ptrdiff_t>(image.columns), 1},
                                 np::Connectivity::eight,
                                 {labels.data(), static_cast<std::ptrdiff_t>(image.columns)});
                // Exact equality also fixes the numbering: components must be numbered by their
                // first pixel in C order, as the flood fill does.
                if (labels != want) return false;
            }
            return true;
        }));
    }
    for (auto& result : results) {
        ASSERT_EQ(result.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        EXPECT_TRUE(result.get());
    }
}

}  // namespace
}  // namespace nbrmapc_test
