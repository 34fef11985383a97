// One tile's trip through memory: load its core and halo, run fused rounds in cache, store the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core_digest.hpp"
#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc::passes {

// A whole stack in packed bits: column c of plane p is `wordsPerColumn` words at
// words + (p * columns + c) * wordsPerColumn.
struct PackedStack {
    std::uint64_t* words;
    std::size_t rows;
    std::size_t columns;
    std::size_t planes;
    std::size_t wordsPerColumn;

    std::uint64_t* column(std::size_t plane, std::size_t c) const {
        return words + (plane * columns + c) * wordsPerColumn;
    }
};

// A tile's core: rows [rowBegin, rowEnd), columns [columnBegin, columnEnd) of one plane.
struct TileCore {
    std::size_t plane;
    std::size_t rowBegin, rowEnd;
    std::size_t columnBegin, columnEnd;
};

// What every tile of one trip shares. The trip reads the byte image or a packed stack and
// writes a packed stack or the byte output (rows x columns x planes, contiguous).
struct TripPlan {
    const std::vector<const TableProgram*>* round = nullptr;
    std::size_t rounds = 0;
    std::size_t reachBefore = 0;  // rows above and columns left that the trip's passes read
    std::size_t reachAfter = 0;   // rows below and columns right
    bool outsideSet = false;
    const ByteStack* bytesIn;  // exactly one of bytesIn and packedIn
    const PackedStack* packedIn;
    std::uint8_t* bytesOut;  // exactly one of bytesOut and packedOut
    const PackedStack* packedOut;
    bool digests;          // whether to digest the core after every round
    WatchRectangle watch;  // cut at the image's edges
};

// Per round of the trip, whether the tile's core changed, whether its part inside the plan's
// watch rectangle changed, and its digest; `initial` (when not null) receives the digest of the
// core before the first round.
struct TileRounds {
    bool* changed;
    bool* watched;
    Digest* digests;
    Digest* initial;
};

// One thread's room for its tiles' planes, kept from tile to tile and grown as needed. It is
// never cleared: a trip writes every word of a plane before it reads it (the load fills the
// first, each pass writes the next whole), and clearing it cost a small image's call more than
// its lookups.
class TileScratch {
public:
    std::uint64_t* words(std::size_t count) {
        if (count > capacity_) {
            words_.reset(new std::uint64_t[count]);
            capacity_ = count;
        }
        return words_.get();
    }

private:
    std::unique_ptr<std::uint64_t[]> words_;
    std::size_t capacity_ = 0;
};

// Runs the trip's rounds on one tile in `scratch`; returns how many rounds were computed (a
// round that leaves the whole tile as it was ends the trip for it: every later one would too).
std::size_t runTileTrip(const TileCore& core, const TripPlan& plan, TileScratch& scratch,
                        const TileRounds& found);

// Copies a tile's core from the trip's input to its output unchanged, for a tile that is stable.
void copyTileCore(const TileCore& core, const TripPlan& plan);

}  // namespace nbrmapc::passes
