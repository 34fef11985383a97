// Trips run together: each tile takes its next trip once its eight neighbours ended theirs.
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "engine/round_walk.hpp"

namespace nbrmapc::passes {

std::vector<RoundFindings> RoundWalk::trips(const std::vector<std::size_t>& rounds) {
    std::size_t longest = 0;
    for (const std::size_t r : rounds) longest = std::max(longest, r);
    const bool neighboursOnly = longest * (plan_.wide + plan_.narrow) <= tiles_.grid().smallestSide();
    if (rounds.size() > 1 && neighboursOnly && !oneTrip_ && !plan_.comparesStates)
        return tripsTogether(rounds);
    std::vector<RoundFindings> findings;
    for (const std::size_t r : rounds) {
        const std::vector<RoundFindings> more = trip(r);
        findings.insert(findings.end(), more.begin(), more.end());
    }
    return findings;
}

// Trip k of a tile reads state k of its neighbours' cores from one packed stack and writes state
// k + 1 of its own core to the other, which held state k - 1: so it waits for trip k - 1 of every
// neighbour, which wrote state k there and read state k - 1 from where it writes. No neighbour
// gets further ahead than that, as each waits for it in turn. Stable tiles are known per trip from
// the last round of their neighbours' trip before.
std::vector<RoundFindings> RoundWalk::tripsTogether(const std::vector<std::size_t>& rounds) {
    if (plan_.betweenTrips) plan_.betweenTrips();
    const std::size_t count = tiles_.count(), trips = rounds.size();
    // The trips' plans, each with its own copies of the packed stacks it reads and writes, as the
    // walk's states swap from trip to trip.
    std::vector<TripPlan> plans(trips);
    std::vector<PackedStack> stacks(2 * trips);
    std::vector<char> skipping(trips);
    std::vector<TileFlags> flags;
    flags.reserve(trips);
    for (std::size_t k = 0; k < trips; ++k) {
        plans[k] = planTrip(rounds[k]);
        if (plans[k].packedIn) plans[k].packedIn = &(stacks[2 * k] = *plans[k].packedIn);
        plans[k].packedOut = &(stacks[2 * k + 1] = *plans[k].packedOut);
        skipping[k] = plan_.skipStableTiles && roundsRun_ > firstState_;
        flags.emplace_back(count, rounds[k], false);
        states_->swap();
        roundsRun_ += rounds[k];
        tileRounds_ += count * rounds[k];
    }
    // Per trip, each tile's change in its last round, for the next trip's skipping; before the
    // first, as the trip before left it.
    std::vector<std::vector<char>> lastChanged(trips + 1, std::vector<char>(count));
    lastChanged[0] = lastChanged_;
    // Per trip after the first, how many of each tile's neighbours (itself included) have yet to
    // end the trip before.
    std::unique_ptr<std::atomic<std::size_t>[]> waiting(new std::atomic<std::size_t>[trips * count]);
    for (std::size_t t = 0; t < count; ++t) {
        std::size_t neighbours = 0;
        tiles_.forEachNeighbour(t, [&](std::size_t) { ++neighbours; });
        for (std::size_t k = 0; k < trips; ++k)
            waiting[k * count + t].store(neighbours, std::memory_order_relaxed);
    }
    std::atomic<std::size_t> skipped{0};
    tbb::task_group group;
    std::function<void(std::size_t, std::size_t)> run = [&](std::size_t k, std::size_t t) {
        const TripPlan& plan = plans[k];
        const std::size_t r = rounds[k];
        const TileRounds found{flags[k].changed.get() + t * r, flags[k].watched.get() + t * r, nullptr,
                               nullptr, nullptr};
        if (skipping[k] && tiles_.settled(t, lastChanged[k])) {
            copyStableTile(tiles_.core(t), plan, found);
            skipped += r;
        } else {
            skipped += r - runTileTrip(tiles_.core(t), plan, scratch_.local(), found);
        }
        lastChanged[k + 1][t] = found.changed[r - 1];
        if (k + 1 == trips) return;
        tiles_.forEachNeighbour(t, [&](std::size_t n) {
            // The release of the last to finish makes every neighbour's writes seen by the next trip.
            if (waiting[(k + 1) * count + n].fetch_sub(1, std::memory_order_acq_rel) == 1) {
                group.run([&run, k, n] { run(k + 1, n); });
            }
        });
    };
    for (std::size_t t = 0; t < count; ++t) group.run([&run, t] { run(0, t); });
    group.wait();
    skippedTileRounds_ += skipped;
    std::vector<RoundFindings> findings;
    for (std::size_t k = 0; k < trips; ++k) {
        const std::vector<RoundFindings> more = fold(flags[k], rounds[k]);
        findings.insert(findings.end(), more.begin(), more.end());
    }
    return findings;
}

}  // namespace nbrmapc::passes
