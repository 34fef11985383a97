// Small planes of a stack laid one below the other in one plane, a row of the outside between two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/packed_states.hpp"
#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc::passes {

// Plane p's row r is row p * (planeRows + 1) + r of the stacked plane, whose columns are the
// planes' columns; the row after each plane but the last is a gap that holds the outside's value.
// A pass over the stacked plane is a pass over every plane once its gaps are set back to the
// outside, so a tile holds many small planes, and no pixel reads another plane's.
struct StackedPlanes {
    std::size_t planeRows;
    std::size_t planes;
    bool outsideSet;

    std::size_t rows() const { return planes * (planeRows + 1) - 1; }
    // The shape of the stacked plane, for packed stacks and tile grids (no pixels of its own).
    ByteStack shape(std::size_t columns) const {
        return {nullptr, rows(), columns, 1, rows(), rows() * columns};
    }
};

// Whether a stack's planes are better stacked: many planes, each much smaller than a tile.
bool worthStacking(const ByteStack& image);

// Rows [rowBegin, rowBegin + count) of the stacked plane's column `column`, as bytes of the
// stack `in` (the gaps' bytes the outside's value).
void gatherStackedRows(const StackedPlanes& stacked, const ByteStack& in, std::size_t column,
                       std::size_t rowBegin, std::size_t count, std::uint8_t* bytes);

// The bytes of those rows into the output (planeRows x columns x planes, contiguous), gaps left out.
void scatterStackedRows(const StackedPlanes& stacked, const std::uint8_t* bytes, std::size_t column,
                        std::size_t rowBegin, std::size_t count, std::size_t columns, std::uint8_t* out);

// The bits of the gap rows among rows [rowBegin, rowBegin + count) of the stacked plane, in
// ceil(count / 64) words (rowBegin a multiple of 64).
void stackedGapMasks(const StackedPlanes& stacked, std::size_t rowBegin, std::size_t count,
                     std::uint64_t* masks);

// A packed state of the stacked plane as bytes into the output, in parallel over the planes.
void unpackStacked(const StackedPlanes& stacked, const PackedStack& state, std::uint8_t* out);

}  // namespace nbrmapc::passes
