// One tile's trip through memory: load its core and halo, run fused rounds in cache, store the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core_digest.hpp"
#include "engine/packed_states.hpp"
#include "engine/stacked_planes.hpp"
#include "engine/tile_grid.hpp"
#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc::passes {

// What every tile of one trip shares. The trip reads the byte image or a packed stack and
// writes a packed stack or the byte output (rows x columns x planes, contiguous).
struct TripPlan {
    const std::vector<const TableProgram*>* round = nullptr;
    std::size_t rounds = 0;
    std::size_t reachBefore = 0;  // rows above and columns left that the trip's passes read
    std::size_t reachAfter = 0;   // rows below and columns right
    bool outsideSet = false;
    const ByteStack* bytesIn = nullptr;  // exactly one of bytesIn and packedIn
    const PackedStack* packedIn = nullptr;
    std::uint8_t* bytesOut = nullptr;  // exactly one of bytesOut and packedOut
    const PackedStack* packedOut = nullptr;
    WatchRectangle watch;  // cut at the image's edges
    // Small planes stacked into one (null: each plane its own): a trip's bytes are gathered from
    // and scattered to the stack's planes, and the gap rows are set back after every pass.
    const StackedPlanes* stacked = nullptr;
    // Two kept states, for comparisons (null: none): every round's core is compared with
    // kept[keptCurrent], and per state of the trip (0: before its first round, k: after its k-th)
    // `keepAt` says whether the core is kept there, after that state's comparison, into the other
    // one, which then becomes the current one; the one it takes over from stays as it was.
    const PackedStack* kept[2] = {nullptr, nullptr};
    std::size_t keptCurrent = 0;
    const bool* keepAt = nullptr;  // rounds + 1 flags
    bool keptBefore = false;       // whether the current kept state holds one before the trip

    bool comparing() const { return kept[0] != nullptr; }
};

// Per round of the trip, whether the tile's core changed, whether its part inside the plan's
// watch rectangle changed, and, with a kept state, whether the core equals the kept state's
// (compared word for word wherever the digests agree). With a kept state, `digest` is the core's
// digest after the trip, and `keptDigest` the kept core's, which the tile reads and replaces.
struct TileRounds {
    bool* changed;
    bool* watched;
    bool* sameAsKept;
    Digest* digest;
    Digest* keptDigest;
};

// One thread's room for its tiles' planes, kept from tile to tile and grown as needed. It is
// never cleared: a trip writes every word of a plane before it reads it (the load fills the
// first whole, each pass writes the part of the next that the passes after it read), and
// clearing it cost a small image's call more than its lookups.
class TileScratch {
public:
    std::uint64_t* words(std::size_t count) { return grown(words_, wordCapacity_, count); }
    std::uint8_t* bytes(std::size_t count) { return grown(bytes_, byteCapacity_, count); }

private:
    template <class T>
    static T* grown(std::unique_ptr<T[]>& room, std::size_t& capacity, std::size_t count) {
        if (count > capacity) {
            room.reset(new T[count]);
            capacity = count;
        }
        return room.get();
    }

    std::unique_ptr<std::uint64_t[]> words_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t wordCapacity_ = 0, byteCapacity_ = 0;
};

// Runs the trip's rounds on one tile in `scratch`; returns how many rounds were computed (a
// round that leaves the whole tile as it was ends the trip for it: every later one would too).
std::size_t runTileTrip(const TileCore& core, const TripPlan& plan, TileScratch& scratch,
                        const TileRounds& found);

// A tile that is stable on a trip after the first: its core copied from the trip's input to its
// output unchanged, and its rounds' findings, `found.digest` holding the core's digest on entry.
void copyStableTile(const TileCore& core, const TripPlan& plan, const TileRounds& found);

}  // namespace nbrmapc::passes
