// Rounds from a byte stack, trip after trip over every tile in parallel, each trip folded into its rounds.
#pragma once

#include <tbb/enumerable_thread_specific.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core_digest.hpp"
#include "engine/packed_states.hpp"
#include "engine/stacked_planes.hpp"
#include "engine/tile_grid.hpp"
#include "engine/tile_trip.hpp"
#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc::passes {

// What a walk fixes before its first trip.
struct WalkPlan {
    const std::vector<const TableProgram*>* round = nullptr;
    std::size_t wide = 0, narrow = 0;  // 3-by-3 and 2-by-2 passes of a round
    std::size_t roundsPerTrip = 0;
    bool outsideSet = false;
    bool skipStableTiles = true;
    bool comparesStates = false;           // compares every state with a kept one
    bool watching = false;                 // whether the options name a watch rectangle
    WatchRectangle watch;                  // cut at the image's edges; empty without one
    std::function<void()> betweenTrips;    // called before every trip; may be empty
    std::optional<StackedPlanes> stacked;  // the stack's planes stacked into one, or each its own
};

// One round of a trip, over the whole stack.
struct RoundFindings {
    bool changed = false;     // some pixel changed
    bool watched = false;     // some pixel inside the watch rectangle changed
    bool sameAsKept = false;  // the state after it is the kept state, word for word
};

// The states from a byte stack, state n being the one after n rounds (state 0 the stack). The
// states between trips are packed, in the output's memory where they fit (which then holds no
// image until `unpack`); a walk of one trip only (`oneTrip`) writes the output's bytes directly.
// `tiles` cut the plane of stacked planes where the plan stacks them, else the stack's planes.
class RoundWalk {
public:
    RoundWalk(const WalkPlan& plan, Tiles tiles, const ByteStack& image, std::uint8_t* out, bool oneTrip);
    // A walk on from state `state` of the image's, packed in `start`.
    RoundWalk(const WalkPlan& plan, Tiles tiles, const ByteStack& image, std::uint8_t* out,
              const PackedStack& start, std::size_t state);

    // Runs the next `rounds` rounds in one trip and returns them in order. When comparing states,
    // each round's state is compared with the kept one, and then kept in its place where keep(n)
    // for its number n. The trip's last state has its turn as the next trip's first: a walk that
    // stops after a trip keeps what it had kept before.
    std::vector<RoundFindings> trip(std::size_t rounds, const std::function<bool(std::size_t)>& keep = {});
    // Runs trips of rounds[0], rounds[1], ... rounds with no wait for every tile between two: a
    // tile starts a trip as soon as it and its eight neighbours, whose cores its halo reads and
    // whose halos read its core, have ended the one before. Returns their rounds in order, as
    // one trip after another would. Trips that reach past a neighbour's core, walks that compare
    // states and walks of one trip take the trips one by one. `betweenTrips` is called once,
    // before them all.
    std::vector<RoundFindings> trips(const std::vector<std::size_t>& rounds);
    // The state after the last trip, as bytes into the output.
    void unpack();

    std::size_t roundsRun() const { return roundsRun_; }            // the number of the state it is at
    const PackedStack& state() const { return states_->source(); }  // after a trip or from a start
    const PackedStack& keptBefore() const { return kept_[keptCurrent_ ^ 1]->stack(); }  // the kept one before
    std::size_t tileRounds() const { return tileRounds_; }
    std::size_t skippedTileRounds() const { return skippedTileRounds_; }

private:
    struct TileFlags;
    TripPlan planTrip(std::size_t rounds) const;
    // The trip on every tile in parallel (a stable one copied); returns the tile-rounds skipped.
    std::size_t runTiles(const TripPlan& plan, const TileFlags& flags);
    // The tiles' flags into the trip's rounds, and each tile's last change for the next trip.
    std::vector<RoundFindings> fold(const TileFlags& flags, std::size_t rounds);
    // trips() where every tile goes on at its own pace.
    std::vector<RoundFindings> tripsTogether(const std::vector<std::size_t>& rounds);

    WalkPlan plan_;
    Tiles tiles_;
    const ByteStack& image_;
    ByteStack shape_;  // of the packed states: the stacked plane, or the image
    std::uint8_t* out_;
    bool oneTrip_;
    bool fromBytes_ = true;       // whether the first trip reads the image's bytes
    std::size_t firstState_ = 0;  // the state the walk starts at
    std::optional<PackedStates> states_;
    std::optional<OwnedPackedStack> kept_[2];
    std::size_t keptCurrent_ = 0;  // the one states are compared with
    bool keptHeld_ = false;
    std::vector<char> lastChanged_;   // per tile, whether the last round changed it
    std::vector<Digest> lastDigest_;  // per tile, its core's digest after the last round
    std::vector<Digest> keptDigest_;  // per tile, the kept core's digest
    tbb::enumerable_thread_specific<TileScratch> scratch_;
    std::size_t roundsRun_ = 0, tileRounds_ = 0, skippedTileRounds_ = 0;
};

// What every tile found on a trip, round by round: [tile * rounds + k].
struct RoundWalk::TileFlags {
    TileFlags(std::size_t tiles, std::size_t rounds, bool comparing)
        : changed(new bool[tiles * rounds]),
          watched(new bool[tiles * rounds]),
          same(comparing ? new bool[tiles * rounds] : nullptr) {}
    std::unique_ptr<bool[]> changed, watched, same;
};

}  // namespace nbrmapc::passes
