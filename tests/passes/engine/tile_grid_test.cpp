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

// Chosen columns give several threads whole waves of at least two tiles each (one tile a thread
// would wait on the slowest), where the plane is wide enough for tiles of eight columns; one
// thread keeps the tiles the cache asks for.
TEST(TileGrid, SeveralThreadsGetWholeWavesOfAtLeastTwoTilesEach) {
    struct Case {
        std::size_t rows, columns, planes, threads;
    };
    for (const Case c : {Case{4096, 4096, 1, 15}, Case{2048, 2048, 1, 8}, Case{8192, 8192, 1, 15},
                         Case{1000, 300, 3, 4}, Case{256, 300, 1, 2}, Case{70, 5000, 2, 15}}) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " x " << c.columns << " x " << c.planes << ", " << c.threads << " threads");
        const TileGrid grid = makeTileGrid(c.rows, c.columns, c.planes, 0, 0, c.threads, 2);
        const std::size_t tiles = grid.tilesPerPlane() * c.planes;
        // A stack's planes are cut alike, so its waves are whole only where the planes divide them.
        if (c.planes == 1) {
            EXPECT_EQ(tiles % c.threads, 0u);
        }
        EXPECT_GE(tiles, 2 * c.threads);
    }
    // Too narrow for two tiles a thread: tiles of eight columns at least.
    const TileGrid narrow = makeTileGrid(500, 100, 1, 0, 0, 15);
    EXPECT_EQ(narrow.tileColumns(), 12u);
    EXPECT_EQ(narrow.tileRows(), 1u);
    // One thread: one tile where the plane fits in one, and the cache's tiles (a quarter of L2
    // each) otherwise.
    EXPECT_EQ(makeTileGrid(256, 300, 1, 0, 0, 1).tilesPerPlane(), 1u);
    const std::size_t columnsInL2 = l2CacheBytes() * 8 / 4 / 4096;
    EXPECT_EQ(makeTileGrid(4096, 4096, 1, 0, 0, 1).tilesPerPlane(), (4096 + columnsInL2 - 1) / columnsInL2);
}

}  // namespace
}  // namespace nbrmapc::passes
