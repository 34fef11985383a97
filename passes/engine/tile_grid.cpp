// Tile sizes from the cache and the thread count, and the cut of a plane into tiles.
#include "engine/tile_grid.hpp"

#include <unistd.h>

#include <algorithm>

namespace nbrmapc::passes {
namespace {

constexpr std::size_t wordBits = 64;

// Starts of pieces of about `piece` (a multiple of `unit`) covering [0, size), the last one
// taking the remainder, so every start but 0 is a multiple of `unit`.
std::vector<std::size_t> cut(std::size_t size, std::size_t piece, std::size_t unit) {
    piece = std::max(unit, piece / unit * unit);
    std::vector<std::size_t> starts;
    for (std::size_t start = 0; start < size; start += piece) starts.push_back(start);
    if (starts.empty()) starts.push_back(0);
    starts.push_back(size);
    return starts;
}

std::size_t count(std::size_t size, std::size_t piece) {
    return (size + piece - 1) / std::max<std::size_t>(piece, 1);
}

}  // namespace

std::size_t TileGrid::smallestSide() const {
    std::size_t smallest = rowStarts.back() - rowStarts.front();
    for (std::size_t i = 0; i + 1 < rowStarts.size(); ++i)
        smallest = std::min(smallest, rowStarts[i + 1] - rowStarts[i]);
    for (std::size_t j = 0; j + 1 < columnStarts.size(); ++j) {
        smallest = std::min(smallest, columnStarts[j + 1] - columnStarts[j]);
    }
    return smallest;
}

TileCore Tiles::core(std::size_t tile) const {
    const std::size_t inPlane = tile % grid_.tilesPerPlane();
    const std::size_t i = inPlane / grid_.tileColumns(), j = inPlane % grid_.tileColumns();
    return {tile / grid_.tilesPerPlane(), grid_.rowStarts[i], grid_.rowStarts[i + 1], grid_.columnStarts[j],
            grid_.columnStarts[j + 1]};
}

bool Tiles::settled(std::size_t tile, const std::vector<char>& changed) const {
    bool settled = true;
    forEachNeighbour(tile, [&](std::size_t n) { settled = settled && !changed[n]; });
    return settled;
}

std::size_t l2CacheBytes() {
    const long reported = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{512} << 10;
}

TileGrid makeTileGrid(std::size_t rows, std::size_t columns, std::size_t planes, std::size_t coreRows,
                      std::size_t coreColumns, std::size_t threads, std::size_t tilePlanes) {
    // The tile's planes at a time (a pass's input and output, and a round's start where a round
    // has several passes) in L2, with one share more left for the pass's scratch and the halo:
    // with three planes a quarter of it each, 2 bits per byte of cache per tile; with two, a
    // third. Each side given is kept; zero is chosen.
    const std::size_t budget = l2CacheBytes() * 8 / (std::max<std::size_t>(tilePlanes, 1) + 1);
    if (coreRows == 0) {
        coreRows = (count(rows, count(rows, budget / wordBits)) + wordBits - 1) / wordBits * wordBits;
    }
    if (coreColumns == 0) {
        // Whole columns where they fit at least 64 columns wide, so a tile streams long runs of
        // memory.
        const std::size_t rowPieces = count(rows, coreRows);
        std::size_t columnPieces =
            count(columns, std::max<std::size_t>(8, budget / std::max<std::size_t>(coreRows, 1)));
        // Tiles in whole waves of the threads, while a wave is a large part of the work, and on
        // several threads at least two waves: trips of one tile a thread go at the pace of the
        // slowest thread, as each tile waits for its neighbours' trips before its next (measured,
        // a further `life` generation at 4096 x 4096 on 15 threads, the machine shared, medians
        // of two runs: 15 tiles 71 and 75 G/s, 30 tiles 96 and 98, 60 tiles 92 and 96).
        const std::size_t lanes = std::max<std::size_t>(threads, 1), perColumn = planes * rowPieces;
        const std::size_t tiles = perColumn * columnPieces;
        if (tiles < 8 * lanes) {
            const std::size_t fewestWaves = lanes > 1 ? 2 : 1;
            const std::size_t waves = std::max(count(tiles, lanes), fewestWaves) * lanes;
            columnPieces = std::min(count(waves, perColumn), std::max<std::size_t>(1, columns / 8));
        }
        coreColumns = count(columns, columnPieces);
    }
    return TileGrid{cut(rows, coreRows + wordBits - 1, wordBits), cut(columns, coreColumns, 1)};
}

}  // namespace nbrmapc::passes
