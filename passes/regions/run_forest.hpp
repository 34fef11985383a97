// The runs of set bits of packed rows, joined into components by a union-find over the runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/packed_rows.hpp"
#include "regions/scratch_memory.hpp"

namespace nbrmapc::passes::regions {

// Runs are numbered in C order (row by row, left to right), so a component's run of least
// number holds its first pixel: the union-find always links the larger root under the smaller,
// and that run is the component's root.
//
// Built in strips of rows, each on its own (links inside the strip, then every run of it pointed
// straight at its strip root: its component's least run inside the strip), then the strips
// joined along their borders, linking only strip roots, each straight to its final root. So
// every run reaches its root in two steps, and a value gathered per strip root folds into the
// roots through `joinedRoots` alone.
class RunForest {
public:
    RunForest(const PackedRows& bits, Connectivity connectivity, std::size_t stripRows);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    bool eight() const { return eight_; }
    std::size_t runCount() const { return rowStarts_.back(); }
    // Runs [rowStart(r), rowStart(r + 1)) are row r's, left to right.
    std::uint32_t rowStart(std::size_t r) const { return rowStarts_[r]; }
    // Run i covers columns [runBegin(i), runEnd(i)).
    std::uint32_t runBegin(std::uint32_t i) const { return edges_[2 * std::size_t{i}]; }
    std::uint32_t runEnd(std::uint32_t i) const { return edges_[2 * std::size_t{i} + 1]; }

    std::uint32_t root(std::uint32_t i) const { return parent_[parent_[i]]; }
    bool isRoot(std::uint32_t i) const { return parent_[i] == i; }
    // The least run of i's component inside i's strip; i itself for the first.
    std::uint32_t stripRoot(std::uint32_t i) const { return wasJoined(i) ? i : parent_[i]; }
    // Strip roots that the joins along strip borders linked under another root.
    const std::vector<std::uint32_t>& joinedRoots() const { return joined_; }

    // The strips' first rows, then the row count.
    const std::vector<std::size_t>& stripStarts() const { return stripStarts_; }
    std::size_t stripCount() const { return stripStarts_.size() - 1; }

private:
    void countRuns(const PackedRows& bits);
    void buildStrip(const PackedRows& bits, std::size_t strip);
    void linkToRowAbove(std::size_t r);
    void joinStrips();
    bool wasJoined(std::uint32_t i) const { return joinedBits_[i / 64] >> (i % 64) & 1; }

    std::size_t rows_, columns_;
    bool eight_;
    std::vector<std::size_t> stripStarts_;
    std::vector<std::uint32_t> rowStarts_;
    ScratchArray<std::uint32_t> edges_;   // run i's begin at 2 i, its end at 2 i + 1
    ScratchArray<std::uint32_t> parent_;  // never above its own index
    std::vector<std::uint32_t> joined_;
    std::vector<std::uint64_t> joinedBits_;  // bit i: run i is in joined_
};

// Strips of about `stripRows` rows (zero: four per thread the arena and any thread limit allow,
// none under 32 rows).
std::vector<std::size_t> stripStartsFor(std::size_t rows, std::size_t stripRows);

}  // namespace nbrmapc::passes::regions
