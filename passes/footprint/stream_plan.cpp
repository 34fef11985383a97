// Trips of fused steps, and bands and strips sized for the cache, the threads and the halos.
#include "footprint/stream_plan.hpp"

#include <algorithm>

#include "engine/tile_grid.hpp"

namespace nbrmapc::passes {
namespace {

constexpr std::size_t wordBits = 64;

std::size_t ceilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

StepReach plus(StepReach a, const StepReach& b) {
    a.above += b.above;
    a.below += b.below;
    a.left += b.left;
    a.right += b.right;
    return a;
}

bool within(const StepReach& reach, std::size_t most) {
    return reach.above <= most && reach.below <= most && reach.left <= most && reach.right <= most;
}

// Starts of `pieces` near-equal pieces of [0, size), each but the last a multiple of `unit`.
std::vector<std::size_t> cut(std::size_t size, std::size_t pieces, std::size_t unit) {
    const std::size_t piece = std::max(unit, ceilDiv(ceilDiv(size, pieces), unit) * unit);
    std::vector<std::size_t> starts;
    for (std::size_t start = 0; start < size; start += piece) starts.push_back(start);
    starts.push_back(size);
    return starts;
}

// The words a task streams per column for a band of `bandRows` core rows.
std::size_t planeWords(std::size_t bandRows, const StepReach& reach) {
    return ceilDiv(reach.above, wordBits) + ceilDiv(bandRows + reach.below, wordBits);
}

}  // namespace

StepReach reachOf(const std::vector<const FootprintStep*>& steps) {
    StepReach reach;
    for (const FootprintStep* step : steps) reach = plus(reach, step->reach);
    return reach;
}

std::size_t longestShiftOf(const std::vector<const FootprintStep*>& steps) {
    std::size_t longest = 0;
    for (const FootprintStep* step : steps) longest = std::max(longest, step->longestShift);
    return longest;
}

std::vector<std::vector<const FootprintStep*>> planTrips(const std::vector<const FootprintStep*>& steps,
                                                         std::size_t maxReach) {
    std::vector<std::vector<const FootprintStep*>> trips;
    StepReach reach;
    for (const FootprintStep* step : steps) {
        const StepReach grown = plus(reach, step->reach);
        if (trips.empty() || !within(grown, maxReach)) {
            trips.emplace_back();
            reach = step->reach;
        } else {
            reach = grown;
        }
        trips.back().push_back(step);
    }
    return trips;
}

std::vector<StreamTask> planTasks(const StreamTrip& trip, std::size_t planes, std::size_t threads,
                                  std::size_t bandRows, std::size_t stripColumns) {
    const std::size_t rows = trip.rows(), columns = trip.columns();
    const StepReach& reach = trip.reach;
    const std::size_t wordRows = ceilDiv(rows, wordBits);
    const std::size_t wanted = threads > 1 ? 3 * threads : 1;
    // Half the L2 cache for the columns a band keeps at once, with their pads.
    const std::size_t padWords = 2 * (trip.longestShift / wordBits + 2);
    const std::size_t budgetWords = l2CacheBytes() / 2 / sizeof(std::uint64_t) / streamColumns(trip);

    std::size_t bestBands = 1, bestStrips = 1;
    double bestCost = -1;
    const std::size_t mostBands = bandRows ? 1 : std::min<std::size_t>(wordRows, 256);
    for (std::size_t bands = 1; bands <= mostBands; ++bands) {
        const std::size_t band =
            bandRows ? ceilDiv(bandRows, wordBits) * wordBits : ceilDiv(wordRows, bands) * wordBits;
        const std::size_t realBands = ceilDiv(rows, band);
        const std::size_t words = planeWords(band, reach);
        // Bands too tall for the cache are passed over while shorter ones remain to try.
        const bool fits = words + padWords <= budgetWords || band == wordBits || bands == mostBands;
        if (!fits && !bandRows) continue;
        const std::size_t strips =
            stripColumns ? ceilDiv(columns, stripColumns)
                         : std::min(columns, std::max<std::size_t>(1, ceilDiv(wanted, planes * realBands)));
        const double cost = static_cast<double>(realBands * words) *
                            static_cast<double>(columns + strips * (reach.left + reach.right));
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            bestBands = realBands;
            bestStrips = strips;
        }
        if (bandRows) break;
    }
    const std::vector<std::size_t> rowStarts = cut(rows, bestBands, wordBits);
    const std::vector<std::size_t> columnStarts = cut(columns, bestStrips, 1);
    std::vector<StreamTask> tasks;
    for (std::size_t p = 0; p < planes; ++p) {
        for (std::size_t i = 0; i + 1 < rowStarts.size(); ++i) {
            for (std::size_t j = 0; j + 1 < columnStarts.size(); ++j) {
                tasks.push_back({p, rowStarts[i], rowStarts[i + 1], columnStarts[j], columnStarts[j + 1]});
            }
        }
    }
    return tasks;
}

}  // namespace nbrmapc::passes
