// One task of a trip: a band of rows by a strip of columns of one plane, every step of the trip
// streamed through it column by column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/tile_trip.hpp"
#include "footprint/column_ring.hpp"
#include "footprint/footprint_program.hpp"

namespace nbrmapc::passes {

// The core a task writes: rows [rowBegin, rowEnd) (rowBegin a multiple of 64) and columns
// [columnBegin, columnEnd) of one plane.
struct StreamTask {
    std::size_t plane;
    std::size_t rowBegin, rowEnd;
    std::size_t columnBegin, columnEnd;
};

// What every task of one trip shares. The trip reads the byte image or a packed stack and
// writes a packed stack or the byte output (rows x columns x planes, contiguous).
struct StreamTrip {
    std::vector<const FootprintStep*> steps;
    StepReach reach;  // the sum of the steps' reaches
    std::size_t longestShift = 0;
    bool outsideSet = false;
    const ByteStack* bytesIn = nullptr;  // exactly one of bytesIn and packedIn
    const PackedStack* packedIn = nullptr;
    std::uint8_t* bytesOut = nullptr;  // exactly one of bytesOut and packedOut
    const PackedStack* packedOut = nullptr;

    std::size_t rows() const { return bytesIn ? bytesIn->rows : packedIn->rows; }
    std::size_t columns() const { return bytesIn ? bytesIn->columns : packedIn->columns; }
};

// Padded columns a task of the trip keeps at once, whatever its band's height.
std::size_t streamColumns(const StreamTrip& trip);

// Runs the trip's steps over the task's core and its reach, in `arena`.
void runStreamTask(const StreamTask& task, const StreamTrip& trip, ColumnArena& arena);

}  // namespace nbrmapc::passes
