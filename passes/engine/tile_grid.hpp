// A plane's tiles (core rows in whole 64-bit words, sized from the L2 cache), and a stack's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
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

// A tile's core: rows [rowBegin, rowEnd), columns [columnBegin, columnEnd) of one plane.
struct TileCore {
    std::size_t plane;
    std::size_t rowBegin, rowEnd;
    std::size_t columnBegin, columnEnd;
};

// Every tile of every plane of a stack, numbered plane by plane, row of tiles by row of tiles.
class Tiles {
public:
    Tiles(TileGrid grid, std::size_t planes) : grid_(std::move(grid)), planes_(planes) {}

    std::size_t count() const { return planes_ * grid_.tilesPerPlane(); }
    const TileGrid& grid() const { return grid_; }
    TileCore core(std::size_t tile) const;
    // Whether the tile and its eight neighbours in its plane are all unchanged.
    bool settled(std::size_t tile, const std::vector<char>& changed) const;
    // Calls each(n) for the tile itself and every one of its eight neighbours in its plane.
    template <class Each>
    void forEachNeighbour(std::size_t tile, const Each& each) const {
        const std::size_t perPlane = grid_.tilesPerPlane(), first = tile - tile % perPlane;
        const std::size_t i = tile % perPlane / grid_.tileColumns(),
                          j = tile % perPlane % grid_.tileColumns();
        for (std::size_t ni = i ? i - 1 : 0; ni <= std::min(i + 1, grid_.tileRows() - 1); ++ni) {
            for (std::size_t nj = j ? j - 1 : 0; nj <= std::min(j + 1, grid_.tileColumns() - 1); ++nj) {
                each(first + ni * grid_.tileColumns() + nj);
            }
        }
    }

private:
    TileGrid grid_;
    std::size_t planes_;
};

// The L2 cache of one core in bytes, as the system reports it, or 512 KiB where it does not.
std::size_t l2CacheBytes();

// Cuts a rows x columns plane into tiles of about `coreRows` x `coreColumns` (zero: chosen so
// that the `tilePlanes` packed planes a tile's trip holds at once, 2 or 3, fit in L2 beside the
// pass's own scratch, whole columns where they fit, and a stack of `planes` planes cut into
// whole waves of `threads` tiles where that is fewer than eight waves, at least two on several
// threads).
TileGrid makeTileGrid(std::size_t rows, std::size_t columns, std::size_t planes, std::size_t coreRows,
                      std::size_t coreColumns, std::size_t threads, std::size_t tilePlanes = 3);

}  // namespace nbrmapc::passes
