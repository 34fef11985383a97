// Erosions and dilations by a footprint of any size and shape, fused on packed-bit columns in cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc::passes {

// A footprint laid out like the images: rows x columns cells, column-major, cell (i, j) at
// cells[j * rows + i], any non-zero byte set. Both sides must be at least 1.
//
// Its origin is cell (rows / 2, columns / 2) on each axis, odd or even: erosion of pixel p reads
// p + (i - rows / 2, j - columns / 2) for every set cell (i, j), dilation reads p minus that
// offset (the footprint reflected through its origin). These are scipy.ndimage's placements for
// binary_erosion and binary_dilation with their default origin, even sizes included.
//
// A footprint with no set cell is accepted and does what scipy.ndimage does with one: an
// erosion by it sets every pixel (the AND of nothing), a dilation clears every pixel.
struct FootprintCells {
    const std::uint8_t* cells;
    std::size_t rows;
    std::size_t columns;
};

enum class Morphology : std::uint8_t { erosion, dilation };

// How a run of steps is laid out; zeros mean "choose for this machine".
struct FootprintOptions {
    bool outsideSet = false;       // the value of every pixel outside the image, in every step
    std::size_t bandRows = 0;      // core rows of a band of columns (rounded up to whole 64-bit words)
    std::size_t stripColumns = 0;  // core columns of a strip that one task streams through
    // Steps fused in one trip through memory while the sum of their reaches, in rows or in
    // columns on one side, stays at most this; a step that reaches further has a trip of its own.
    std::size_t maxFusedReach = 0;
};

// Runs `steps` in order over every plane of `image`, each step one erosion or dilation by
// `footprint` of the result of the one before (so k iterations of an opening are k erosions,
// then k dilations). The result goes to `out`: rows x columns x planes bytes of 0 or 1,
// column-major and contiguous. No steps copy the image as 0 and 1.
// Throws std::invalid_argument for a footprint with an empty side.
void runFootprintSteps(const std::vector<Morphology>& steps, const FootprintCells& footprint,
                       const ByteStack& image, std::uint8_t* out, const FootprintOptions& options);

}  // namespace nbrmapc::passes
