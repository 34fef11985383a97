// The tiles a plane is cut into: core rows in whole 64-bit words, sized from the CPU's L2 cache.
#pragma once

#include <cstddef>
#include <vector>

namespace nbrmapc::passes {

// Tile (i, j) of a plane has core rows [rowStarts[i], rowStarts[i + 1]) and core columns
// [columnStarts[j], columnStarts[j + 1]). Every row start is a multiple of 64.
struct TileGrid {
    std::vector<std::size_t> rowStarts;
    std::vector<std::size_t> columnStarts;

    std::size_t tileRows() const { return rowStarts.size() - 1; }
    std::size_t tileColumns() const { return columnStarts.size() - 1; }
    std::size_t tilesPerPlane() const { return tileRows() * tileColumns(); }
    // The smallest core side of any tile: a fused run whose reach stays below it only ever
    // reads the cores of a tile's eight neighbours.
    std::size_t smallestSide() const;
};

// The L2 cache of one core in bytes, as the system reports it, or 512 KiB where it does not.
std::size_t l2CacheBytes();

// Cuts a rows x columns plane into tiles of about `coreRows` x `coreColumns` (zero: chosen so
// that three packed tiles fit in L2, whole columns where they fit, and a stack of `planes`
// planes cut into whole waves of `threads` tiles where that is fewer than eight waves).
TileGrid makeTileGrid(std::size_t rows, std::size_t columns, std::size_t planes, std::size_t coreRows,
                      std::size_t coreColumns, std::size_t threads);

}  // namespace nbrmapc::passes
