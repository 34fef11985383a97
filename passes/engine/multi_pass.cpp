// The rounds of a run: a count of them, or until stable with the search for a cycle and its start.
#include "nbrmapc_passes/multi_pass.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <stdexcept>

#include "engine/round_walk.hpp"
#include "engine/threads_available.hpp"
#include "engine/tile_grid.hpp"
#include "engine/trip_schedule.hpp"

namespace nbrmapc::passes {
namespace {

void checkRound(const std::vector<const TableProgram*>& round) {
    if (round.empty()) throw std::invalid_argument("a round needs at least one table");
    for (const TableProgram* program : round) {
        if (!program || (program->entryCount() != 16 && program->entryCount() != 512)) {
            throw std::invalid_argument("every table of a round must have 16 or 512 entries");
        }
    }
}

void copyAsLogical(const ByteStack& image, std::uint8_t* out) {
    const std::size_t columns = image.planes * image.columns;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, columns), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const std::size_t plane = k / image.columns, c = k % image.columns;
                const std::uint8_t* from = image.data + plane * image.planeStride + c * image.columnStride;
                std::uint8_t* to = out + k * image.rows;
                for (std::size_t r = 0; r < image.rows; ++r) to[r] = from[r] != 0;
            }
        });
}

WalkPlan planWalk(const std::vector<const TableProgram*>& round, const ByteStack& image, bool untilStable,
                  const EngineOptions& options) {
    WalkPlan plan;
    plan.round = &round;
    for (const TableProgram* program : round) (program->entryCount() == 512 ? plan.wide : plan.narrow) += 1;
    plan.outsideSet = options.outsideSet;
    plan.skipStableTiles = options.skipStableTiles;
    plan.comparesStates = untilStable;
    plan.watching = options.watch.has_value();
    if (plan.watching) {
        plan.watch = *options.watch;
        plan.watch.rowEnd = std::min(plan.watch.rowEnd, image.rows);
        plan.watch.columnEnd = std::min(plan.watch.columnEnd, image.columns);
    }
    return plan;
}

// Counts a round into the outcome; returns whether it ends the run by changing nothing.
bool countRound(const WalkPlan& plan, const RoundFindings& round, RunOutcome& outcome,
                const std::function<void(std::size_t)>& progress) {
    ++outcome.rounds;
    if (plan.watching) outcome.watchChanges.push_back(round.watched);
    if (progress) progress(outcome.rounds);
    if (!round.changed) {
        outcome.stable = true;
        return true;
    }
    ++outcome.changingRounds;
    return false;
}

RunOutcome countedRounds(const WalkPlan& plan, const TripSchedule& schedule, const Tiles& tiles,
                         const ByteStack& image, std::uint8_t* out, std::size_t maxRounds,
                         const std::function<void(std::size_t)>& progress) {
    RunOutcome outcome;
    RoundWalk walk(plan, tiles, image, out, schedule.tripsFor(maxRounds) <= 1);
    const std::size_t perGroup = schedule.tripsPerGroup(tiles.count(), threadsAvailable());
    while (!outcome.stable && outcome.rounds < maxRounds) {
        // Trips the engine chooses run in groups with no wait for every tile between two;
        // rounds after the first that changes nothing change nothing either, and are not counted.
        std::vector<std::size_t> trips;
        for (std::size_t left = maxRounds - outcome.rounds; left > 0 && trips.size() < perGroup;) {
            trips.push_back(schedule.nextTrip(left));
            left -= trips.back();
        }
        for (const RoundFindings& round : walk.trips(trips)) {
            if (countRound(plan, round, outcome, progress)) break;
        }
    }
    walk.unpack();
    outcome.tileRounds = walk.tileRounds();
    outcome.skippedTileRounds = walk.skippedTileRounds();
    return outcome;
}

// A state of a walk, kept whole to start later walks from; until it holds one, the image itself.
class Snapshot {
public:
    explicit Snapshot(const ByteStack& image) : image_(&image) {}

    void take(const PackedStack& words, std::size_t state) {
        if (!words_) words_.emplace(words);
        copyPackedStack(words, words_->stack());
        state_ = state;
    }
    std::size_t state() const { return state_; }
    // A walk from the snapshot's state.
    RoundWalk walk(const WalkPlan& plan, const Tiles& tiles, std::uint8_t* out) const {
        if (!words_) return RoundWalk(plan, tiles, *image_, out, false);
        return RoundWalk(plan, tiles, *image_, out, words_->stack(), state_);
    }

private:
    const ByteStack* image_;
    std::optional<OwnedPackedStack> words_;
    std::size_t state_ = 0;
};

// Walks the states on from `start`, keeping those that `keep` names, up to state `limit`; returns
// the first state that equals the kept one, or 0 where none does. `afterTrip` (may be empty) sees
// the walk after every trip that found none.
std::size_t firstReturn(const WalkPlan& plan, const Tiles& tiles, std::uint8_t* out, const Snapshot& start,
                        const std::function<bool(std::size_t)>& keep, std::size_t limit,
                        const std::function<void(const RoundWalk&)>& afterTrip = {}) {
    RoundWalk walk = start.walk(plan, tiles, out);
    while (walk.roundsRun() < limit) {
        const std::size_t before = walk.roundsRun();
        const std::vector<RoundFindings> rounds =
            walk.trip(std::min(plan.roundsPerTrip, limit - before), keep);
        for (std::size_t k = 0; k < rounds.size(); ++k) {
            if (rounds[k].sameAsKept) return before + k + 1;
        }
        if (afterTrip) afterTrip(walk);
    }
    return 0;
}

// The first state of a cycle of `period` rounds that starts after `start` (or at it, where it is
// the image) and no later than state `bound`: the least m whose state comes back `period` rounds
// on, as every later one does. A walk from `start` keeps every period-th state, and the first of
// them that comes back brackets m to the period before it; walks from a snapshot taken on the way
// then halve the bracket, each keeping the state in its middle only. Two snapshots at least two
// periods and a trip apart leave one before the bracket within a few periods and trips of it.
std::size_t cycleStart(const WalkPlan& plan, const Tiles& tiles, const ByteStack& image, std::uint8_t* out,
                       std::size_t period, const Snapshot& start, std::size_t bound) {
    const std::size_t first = start.state(), spacing = 2 * period + plan.roundsPerTrip;
    Snapshot buffers[2] = {Snapshot(image), Snapshot(image)};
    const Snapshot *older = &start, *newer = &start;
    std::size_t free = 0;  // the buffer that holds neither
    const auto snap = [&](const RoundWalk& walk) {
        if (walk.roundsRun() - newer->state() < spacing) return;
        buffers[free].take(walk.state(), walk.roundsRun());
        older = newer;
        newer = &buffers[free];
        free ^= 1;
    };
    const auto everyPeriod = [first, period](std::size_t n) { return (n - first) % period == 0; };
    const std::size_t high =
        firstReturn(plan, tiles, out, start, everyPeriod, bound + 2 * period, snap) - period;
    std::size_t low = high >= first + period ? high - period + 1 : first, top = high;
    const Snapshot& from = newer->state() <= low ? *newer : *older;
    while (low < top) {
        const std::size_t middle = low + (top - low) / 2;
        const auto onlyMiddle = [middle](std::size_t n) { return n == middle; };
        if (firstReturn(plan, tiles, out, from, onlyMiddle, middle + period) != 0) {
            top = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Until stable, with a search for a cycle after Brent's method: a kept state is compared with
// every later one for a window of rounds, after which the state reached takes its place with a
// window about a quarter longer (Brent's doubling finds a cycle that starts late only later), in
// whole trips, from one trip on, so a run that settles soon takes the trips it took. The first
// state equal to the kept one closes a cycle whose period is the rounds since the kept state,
// which lies on the cycle, so the cycle starts no later; and where the window of the state kept
// before it was a whole period long, the cycle starts after that one.
RunOutcome roundsUntilStable(const WalkPlan& plan, const Tiles& tiles, const ByteStack& image,
                             std::uint8_t* out, const std::function<void(std::size_t)>& progress) {
    RunOutcome outcome;
    const std::size_t trip = plan.roundsPerTrip;
    std::size_t period = 0, keptAt = 0, window = trip, keptBefore = 0, windowBefore = 0;
    Snapshot start(image);
    {
        RoundWalk walk(plan, tiles, image, out, false);
        while (!outcome.stable && period == 0) {
            // A state is kept only as a trip begins, so that a search that ends in a trip finds
            // the kept states as they were.
            const std::size_t at = outcome.changingRounds;
            if (at == keptAt + window) {
                keptBefore = keptAt, windowBefore = window, keptAt = at;
                window = (window + window / 4 + trip) / trip * trip;
            }
            const auto keepHere = [at, keptAt](std::size_t n) { return n == at && at == keptAt; };
            for (const RoundFindings& round :
                 walk.trip(std::min(plan.roundsPerTrip, keptAt + window - at), keepHere)) {
                if (countRound(plan, round, outcome, progress)) break;
                if (round.sameAsKept) {
                    period = outcome.changingRounds - keptAt;
                    break;
                }
            }
        }
        if (outcome.stable) walk.unpack();
        if (period && windowBefore >= period) start.take(walk.keptBefore(), keptBefore);
        outcome.tileRounds = walk.tileRounds();
        outcome.skippedTileRounds = walk.skippedTileRounds();
    }
    if (outcome.stable) return outcome;
    // The walks again take the output's memory, which holds no image after a cycle.
    outcome.cycle = true;
    outcome.cyclePeriod = period;
    outcome.cycleFirst = cycleStart(plan, tiles, image, out, period, start, keptAt);
    outcome.rounds = outcome.changingRounds = outcome.cycleFirst + period;
    if (plan.watching) outcome.watchChanges.resize(outcome.rounds);
    return outcome;
}

}  // namespace

RunOutcome runRounds(const std::vector<const TableProgram*>& round, const ByteStack& image, std::uint8_t* out,
                     std::size_t maxRounds, bool untilStable, const EngineOptions& options,
                     const std::function<void(std::size_t)>& progress,
                     const std::function<void()>& betweenTrips) {
    checkRound(round);
    if (!untilStable && maxRounds == 0) {
        copyAsLogical(image, out);
        return {};
    }
    if (image.rows == 0 || image.columns == 0 || image.planes == 0) {
        // Nothing to change: the first round changes nothing.
        RunOutcome outcome;
        outcome.rounds = 1;
        outcome.stable = true;
        if (options.watch) outcome.watchChanges.push_back(false);
        if (progress) progress(1);
        return outcome;
    }
    WalkPlan plan = planWalk(round, image, untilStable, options);
    plan.betweenTrips = betweenTrips;
    // A watch rectangle is a rectangle of every plane, which stacked planes would not keep.
    if (worthStacking(image) && !options.watch)
        plan.stacked = StackedPlanes{image.rows, image.planes, options.outsideSet};
    const ByteStack shape = plan.stacked ? plan.stacked->shape(image.columns) : image;
    // A round of one pass holds two planes per tile, its input and output; one of several
    // keeps its start as well.
    const Tiles tiles(makeTileGrid(shape.rows, shape.columns, shape.planes, options.tileRows,
                                   options.tileColumns, threadsAvailable(), round.size() > 1 ? 3 : 2),
                      shape.planes);
    const TileGrid& grid = tiles.grid();
    const std::size_t given =
        options.maxFusedPasses ? std::max<std::size_t>(1, options.maxFusedPasses / round.size()) : 0;
    const TripSchedule schedule(
        round, given,
        std::min(grid.rowStarts[1] - grid.rowStarts[0], grid.columnStarts[1] - grid.columnStarts[0]));
    plan.roundsPerTrip = schedule.roundsPerTrip();
    if (untilStable) return roundsUntilStable(plan, tiles, image, out, progress);
    return countedRounds(plan, schedule, tiles, image, out, maxRounds, progress);
}

}  // namespace nbrmapc::passes
