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

// Two planes a tile (a round of one pass) leave room for wider tiles than three, in the same
// cache; sides that are given stay as they are.
TEST(TileGrid, TwoPlanesATileGiveWiderTilesThanThree) {
    const std::size_t rows = 8192, columns = 8192;
    const TileGrid two = makeTileGrid(rows, columns, 1, 0, 0, 1, 2);
    const TileGrid three = makeTileGrid(rows, columns, 1, 0, 0, 1, 3);
    EXPECT_EQ(two.rowStarts, three.rowStarts);
    EXPECT_GT(two.columnStarts[1], three.columnStarts[1]);
    EXPECT_LT(two.tileColumns(), three.tileColumns());
    EXPECT_EQ(makeTileGrid(300, 70, 2, 64, 7, 4, 2).columnStarts, startsEvery(7, 70));
}

}  // namespace
}  // namespace nbrmapc::passes
