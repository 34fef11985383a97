// Rounds of logical tables over a byte image, fused in cache on packed-bit tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"

namespace nbrmapc::passes {

// A stack of column-major byte images, any non-zero byte set. Plane p's element (r, c) is at
// data[p * planeStride + c * columnStride + r]; each plane is an image of its own.
struct ByteStack {
    const std::uint8_t* data;
    std::size_t rows;
    std::size_t columns;
    std::size_t planes;
    std::size_t columnStride;
    std::size_t planeStride;
};

// Rows [rowBegin, rowEnd) x columns [columnBegin, columnEnd) of every plane, cut at the plane's
// edges; an empty rectangle watches nothing.
struct WatchRectangle {
    std::size_t rowBegin = 0, rowEnd = 0;
    std::size_t columnBegin = 0, columnEnd = 0;
};

// How a run of rounds is laid out; zeros mean "choose for this machine".
struct EngineOptions {
    bool outsideSet = false;      // the outside of every plane, in every pass
    std::size_t tileRows = 0;     // core rows of a tile (rounded up to whole 64-bit words)
    std::size_t tileColumns = 0;  // core columns of a tile
    // Passes a tile runs per trip through memory, at most; zero: rounds per trip chosen from the
    // tile's size and the round's cost, the trips of a run as even as they go.
    std::size_t maxFusedPasses = 0;
    bool skipStableTiles = true;
    // The part of every plane whose change per round is recorded; none, nothing is recorded.
    std::optional<WatchRectangle> watch;
};

// What happened. `rounds` is how many rounds ran (each round once, in order, stopped at the
// first that changed nothing); `changingRounds` how many of them changed the image.
struct RunOutcome {
    std::size_t rounds = 0;
    std::size_t changingRounds = 0;
    bool stable = false;         // a round changed nothing
    bool cycle = false;          // until stable only: a state came back
    std::size_t cycleFirst = 0;  // the round the repeated state was first seen after (0: input)
    std::size_t cyclePeriod = 0;
    std::size_t tileRounds = 0;  // tile-rounds of the run, computed or skipped
    std::size_t skippedTileRounds = 0;
    // With a watch rectangle in the options, per round that ran, in order: whether any pixel
    // inside it, in any plane, changed in that round.
    std::vector<bool> watchChanges;
};

// One round is `round`'s programs in order, each over the result of the one before.
// Runs up to `maxRounds` rounds, stopping after the first round that changes nothing; with
// `untilStable` it runs until then and watches for a state that comes back (a cycle), in memory
// that does not grow with the rounds: digests of the states suggest a repeat, and the states
// themselves, compared word for word, decide it. After a cycle `rounds` and `changingRounds` are
// `cycleFirst + cyclePeriod`, the rounds up to the first state seen before, although the search
// ran more, and `out` holds no image. The result goes to `out`: rows x columns x planes bytes of
// 0 or 1, column-major and contiguous. `progress` (may be empty) is called with every round's
// number once its round is known to have run, in order, outside any parallel region.
// `betweenTrips` (may be empty) is called on the calling thread before every trip through memory,
// or before every group of trips that run together where the engine chooses the trips (no
// maxFusedPasses; a group gives each thread a few dozen tiles' trips), outside any parallel
// region, so that a caller can end a long run: whatever it throws leaves the call, with `out`
// holding no image.
RunOutcome runRounds(const std::vector<const TableProgram*>& round, const ByteStack& image, std::uint8_t* out,
                     std::size_t maxRounds, bool untilStable, const EngineOptions& options,
                     const std::function<void(std::size_t)>& progress,
                     const std::function<void()>& betweenTrips = {});

}  // namespace nbrmapc::passes
