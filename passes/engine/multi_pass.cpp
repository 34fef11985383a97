// The rounds of a run: trips of fused rounds over every tile in parallel, change and cycle checks.
#include "nbrmapc_passes/multi_pass.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/round_walk.hpp"
#include "engine/tile_grid.hpp"

namespace nbrmapc::passes {
namespace {

constexpr std::size_t defaultMaxFusedPasses = 16;

// The threads a parallel loop here may use: the arena's, or fewer under a global limit.
std::size_t threadsAvailable() {
    const auto arena = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    return std::min(arena, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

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
    const std::size_t maxFused = options.maxFusedPasses ? options.maxFusedPasses : defaultMaxFusedPasses;
    plan.roundsPerTrip = std::max<std::size_t>(1, maxFused / round.size());
    plan.outsideSet = options.outsideSet;
    plan.skipStableTiles = options.skipStableTiles;
    plan.comparesStates = untilStable;
    plan.watch = options.watch;
    plan.watch.rowEnd = std::min(plan.watch.rowEnd, image.rows);
    plan.watch.columnEnd = std::min(plan.watch.columnEnd, image.columns);
    return plan;
}

// Counts a round into the outcome; returns whether it ends the run by changing nothing.
bool countRound(const RoundFindings& round, RunOutcome& outcome,
                const std::function<void(std::size_t)>& progress) {
    ++outcome.rounds;
    outcome.watchChanges.push_back(round.watched);
    if (progress) progress(outcome.rounds);
    if (!round.changed) {
        outcome.stable = true;
        return true;
    }
    ++outcome.changingRounds;
    return false;
}

RunOutcome countedRounds(const WalkPlan& plan, const Tiles& tiles, const ByteStack& image, std::uint8_t* out,
                         std::size_t maxRounds, const std::function<void(std::size_t)>& progress) {
    RunOutcome outcome;
    RoundWalk walk(plan, tiles, image, out, maxRounds <= plan.roundsPerTrip);
    while (!outcome.stable && outcome.rounds < maxRounds) {
        for (const RoundFindings& round :
             walk.trip(std::min(plan.roundsPerTrip, maxRounds - outcome.rounds))) {
            if (countRound(round, outcome, progress)) break;
        }
    }
    walk.unpack();
    outcome.tileRounds = walk.tileRounds();
    outcome.skippedTileRounds = walk.skippedTileRounds();
    return outcome;
}

// Whether state `later` is state `earlier`, word for word, walking the states from the image again
// in memory of its own.
bool sameStates(const WalkPlan& plan, const Tiles& tiles, const ByteStack& image, std::size_t earlier,
                std::size_t later) {
    RoundWalk walk(plan, tiles, image, nullptr, false);
    const auto keepEarlier = [earlier](std::size_t n) { return n == earlier; };
    for (;;) {
        const std::vector<RoundFindings> rounds =
            walk.trip(std::min(plan.roundsPerTrip, later - walk.roundsRun()), keepEarlier);
        if (walk.roundsRun() == later) return rounds.back().sameAsKept;
    }
}

// Until stable, the digest of every state, with the round after which it was first seen: a digest
// seen before suggests a cycle, which the states themselves confirm.
RunOutcome roundsUntilStable(const WalkPlan& plan, const Tiles& tiles, const ByteStack& image,
                             std::uint8_t* out, const std::function<void(std::size_t)>& progress) {
    RunOutcome outcome;
    RoundWalk walk(plan, tiles, image, out, false);
    std::map<Digest, std::size_t> seen;
    while (!outcome.stable && !outcome.cycle) {
        const std::vector<RoundFindings> rounds = walk.trip(plan.roundsPerTrip);
        if (seen.empty()) seen.emplace(walk.initialDigest(), 0);
        for (const RoundFindings& round : rounds) {
            if (countRound(round, outcome, progress)) break;
            const auto [where, fresh] = seen.emplace(round.digest, outcome.changingRounds);
            if (!fresh && sameStates(plan, tiles, image, where->second, outcome.changingRounds)) {
                outcome.cycle = true;
                outcome.cycleFirst = where->second;
                outcome.cyclePeriod = outcome.changingRounds - where->second;
                break;
            }
        }
    }
    if (!outcome.cycle) walk.unpack();
    outcome.tileRounds = walk.tileRounds();
    outcome.skippedTileRounds = walk.skippedTileRounds();
    return outcome;
}

}  // namespace

RunOutcome runRounds(const std::vector<const TableProgram*>& round, const ByteStack& image, std::uint8_t* out,
                     std::size_t maxRounds, bool untilStable, const EngineOptions& options,
                     const std::function<void(std::size_t)>& progress) {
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
        outcome.watchChanges.push_back(false);
        if (progress) progress(1);
        return outcome;
    }
    const WalkPlan plan = planWalk(round, image, untilStable, options);
    const Tiles tiles(makeTileGrid(image.rows, image.columns, image.planes, options.tileRows,
                                   options.tileColumns, threadsAvailable()),
                      image.planes);
    if (untilStable) return roundsUntilStable(plan, tiles, image, out, progress);
    return countedRounds(plan, tiles, image, out, maxRounds, progress);
}

}  // namespace nbrmapc::passes
