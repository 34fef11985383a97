// The tile grid keeps each core side that is given and chooses only the ones left at zero.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/tile_grid.hpp"

namespace nbrmapc::passes {
namespace {

std::vector<std::size_t> startsEvery(std::size_t step, std::size_t size) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < size; at += step) starts.push_back(at);
    starts.push_back(size);
    return starts;
}

TEST(TileGrid, KeepsTheRowsGivenWhenTheColumnsAreChosen) {
    const TileGrid grid = makeTileGrid(1000, 5000, 1, 128, 0, 4);
    EXPECT_EQ(grid.rowStarts, startsEvery(128, 1000));
}

TEST(TileGrid, KeepsTheColumnsGivenWhenTheRowsAreChosen) {
    const TileGrid grid = makeTileGrid(1000, 5000, 1, 0, 100, 4);
    EXPECT_EQ(grid.columnStarts, startsEvery(100, 5000));
}

TEST(TileGrid, KeepsBothSidesGiven) {
    const TileGrid grid = makeTileGrid(300, 70, 2, 64, 7, 4);
    EXPECT_EQ(grid.rowStarts, startsEvery(64, 300));
    EXPECT_EQ(grid.columnStarts, startsEvery(7, 70));
}

}  // namespace
}  // namespace nbrmapc::passes
