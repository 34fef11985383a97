// Trips of fused rounds over every tile of a stack in parallel, and the fold of a trip's tiles.
#include "engine/round_walk.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace nbrmapc::passes {

// Carries a byte stack through its rounds while alternating between two packed states. A trip is
// planned from the walk's position, run tile by tile into the target state, and folded into one
// finding per round; the swap after it makes the target the next source. The changes and digests
// recorded per tile on one trip decide which tiles the next may copy instead of compute. `unpack`
// comes last, since the packed states may lie in the output's own memory.
RoundWalk::RoundWalk(const WalkPlan& plan, Tiles tiles, const ByteStack& image, std::uint8_t* out,
                     bool oneTrip)
    : plan_(plan),
      tiles_(std::move(tiles)),
      image_(image),
      shape_(plan.stacked ? plan.stacked->shape(image.columns) : image),
      out_(out),
      oneTrip_(oneTrip),
      lastChanged_(tiles_.count(), 1),
      lastDigest_(plan.comparesStates ? tiles_.count() : 0),
      keptDigest_(plan.comparesStates ? tiles_.count() : 0) {
    // The output's bytes of stacked planes are laid out apart from their packed plane's words.
    if (!oneTrip) states_.emplace(shape_, plan.stacked ? nullptr : out);
    // Two stacks, so that keeping a state overwrites the older one and the one kept before it
    // survives for `keptBefore`.
    if (plan.comparesStates) {
        for (auto& kept : kept_) kept.emplace(shape_);
    }
}

// Delegates with `oneTrip` false, so `states_` exists for the copy; `start` must have the shape of
// `shape_`.
RoundWalk::RoundWalk(const WalkPlan& plan, Tiles tiles, const ByteStack& image, std::uint8_t* out,
                     const PackedStack& start, std::size_t state)
    : RoundWalk(plan, std::move(tiles), image, out, false) {
    copyPackedStack(start, states_->source());
    fromBytes_ = false;
    // Equal counts mark the next trip as the first, which skips no tile: no changes or digests are
    // recorded yet.
    firstState_ = roundsRun_ = state;
}

// The first trip from the image reads its bytes, the others the packed state before them; a walk
// of one trip writes the output's bytes, the others the packed state after them.
TripPlan RoundWalk::planTrip(std::size_t rounds) const {
    const bool first = fromBytes_ && roundsRun_ == firstState_;
    TripPlan trip;
    trip.round = plan_.round;
    trip.rounds = rounds;
    // A 3-by-3 pass reads one pixel on both sides, a 2-by-2 pass only the one after: 4 rounds of
    // one wide and one narrow pass reach 4 before and 8 after.
    trip.reachBefore = rounds * plan_.wide;
    trip.reachAfter = rounds * (plan_.wide + plan_.narrow);
    trip.outsideSet = plan_.outsideSet;
    trip.bytesIn = first ? &image_ : nullptr;
    trip.packedIn = first ? nullptr : &states_->source();
    trip.bytesOut = oneTrip_ ? out_ : nullptr;
    trip.packedOut = oneTrip_ ? nullptr : &states_->target();
    trip.watch = plan_.watch;
    if (plan_.stacked) trip.stacked = &*plan_.stacked;
    if (plan_.comparesStates) {
        trip.kept[0] = &kept_[0]->stack();
        trip.kept[1] = &kept_[1]->stack();
        trip.keptCurrent = keptCurrent_;
        trip.keptBefore = keptHeld_;
    }
    return trip;
}

std::vector<RoundFindings> RoundWalk::trip(std::size_t rounds, const std::function<bool(std::size_t)>& keep) {
    if (plan_.betweenTrips) plan_.betweenTrips();
    // Planned before the loop below moves `keptCurrent_` and `keptHeld_`, as the tiles start from
    // the values before the trip and make the same flips themselves.
    TripPlan plan = planTrip(rounds);
    const std::unique_ptr<bool[]> keepAt(new bool[rounds + 1]);
    for (std::size_t k = 0; k <= rounds; ++k) {
        // From state 8, a trip of 4 rounds asks `keep` about 8 to 11; entry 4 stays false, and
        // state 12 is asked about as the next trip's entry 0.
        keepAt[k] = plan_.comparesStates && keep && k < rounds && keep(roundsRun_ + k);
        keptHeld_ = keptHeld_ || keepAt[k];
        keptCurrent_ ^= keepAt[k] ? 1 : 0;
    }
    plan.keepAt = keepAt.get();
    const TileFlags flags(tiles_.count(), rounds, plan_.comparesStates);
    skippedTileRounds_ += runTiles(plan, flags);
    roundsRun_ += rounds;
    tileRounds_ += tiles_.count() * rounds;
    if (states_) states_->swap();
    return fold(flags, rounds);
}

std::size_t RoundWalk::runTiles(const TripPlan& plan, const TileFlags& flags) {
    // `roundsRun_` still excludes this trip, so on the first one it equals `firstState_`.
    const std::size_t rounds = plan.rounds;
    // A stable tile's own rounds can be skipped only while the trip's reach stays within its
    // neighbours' cores, whose changes the last round recorded.
    const bool skipping =
        plan_.skipStableTiles && roundsRun_ > firstState_ && plan.reachAfter <= tiles_.grid().smallestSide();
    std::atomic<std::size_t> skipped{0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tiles_.count(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          auto& buffer = scratch_.local();
                          for (std::size_t t = range.begin(); t != range.end(); ++t) {
                              // Each tile writes only its own run of flags, so the tasks need no
                              // lock: with 4 rounds, tile 2 has entries 8 to 11.
                              const TileRounds found{flags.changed.get() + t * rounds,
                                                     flags.watched.get() + t * rounds,
                                                     flags.same ? flags.same.get() + t * rounds : nullptr,
                                                     plan_.comparesStates ? &lastDigest_[t] : nullptr,
                                                     plan_.comparesStates ? &keptDigest_[t] : nullptr};
                              if (skipping && tiles_.settled(t, lastChanged_)) {
                                  // Even an unchanged core must be copied, because the target
                                  // still holds an older state.
                                  copyStableTile(tiles_.core(t), plan, found);
                                  skipped += rounds;
                                  continue;
                              }
                              // A tile that settles during its trip computes fewer rounds than
                              // asked; the rest count as skipped.
                              skipped += rounds - runTileTrip(tiles_.core(t), plan, buffer, found);
                          }
                      });
    return skipped;
}

std::vector<RoundFindings> RoundWalk::fold(const TileFlags& flags, std::size_t rounds) {
    const std::size_t count = tiles_.count();
    std::vector<RoundFindings> findings(rounds);
    for (std::size_t k = 0; k < rounds; ++k) {
        RoundFindings& round = findings[k];
        // Starts true when comparing, so that one differing tile clears it.
        round.sameAsKept = flags.same != nullptr;
        for (std::size_t t = 0; t < count; ++t) {
            round.changed = round.changed || flags.changed[t * rounds + k];
            round.watched = round.watched || flags.watched[t * rounds + k];
            if (flags.same) round.sameAsKept = round.sameAsKept && flags.same[t * rounds + k];
        }
    }
    // Only the last round matters: if a tile and its neighbours kept still through it, the next
    // round reads the same pixels again. Needs `rounds` of at least 1.
    for (std::size_t t = 0; t < count; ++t) lastChanged_[t] = flags.changed[t * rounds + rounds - 1];
    return findings;
}

void RoundWalk::unpack() {
    // A walk of one trip has already written its bytes.
    if (!states_) return;
    if (plan_.stacked) {
        unpackStacked(*plan_.stacked, states_->source(), out_);
    } else {
        states_->unpackSource();
    }
}

}  // namespace nbrmapc::passes
