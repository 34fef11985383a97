// Trips of fused steps, and bands and strips sized for the cache, the threads and the halos.
#include "footprint/stream_plan.hpp"

#include <algorithm>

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

// A band's streamed columns may take this much memory before the columns are cut into bands.
// Measured on 16384-by-16384 blobs, one thread (Zen 3, 512 KiB L2): whole columns did best for an
// erosion and an opening by disk(31), whose columns take 1.6 MiB; bands of 4096 and 8192 rows
// took 13 % to 29 % longer. A band of a column is a few pages of it, which the prefetchers follow
// less well than a run down whole columns.
constexpr std::size_t kStreamedBytes = std::size_t{4} << 20;
constexpr std::size_t kShortestBand = 4096;

// Tasks a thread's share of the work is cut into, so that threads that finish early find more.
// Measured on 4096-by-4096 blobs, 15 threads, erosions and openings by disk(15) and disk(31):
// with 2 a thread each was within 30 % of the best of 1, 2, 3 and 6 a thread, and best once.
constexpr std::size_t kTasksPerThread = 2;

std::size_t bandsFor(const StreamTrip& trip, std::size_t rows) {
    const std::size_t padWords = 2 * (trip.longestShift / wordBits + 2);
    const std::size_t haloWords = ceilDiv(trip.reach.above, wordBits) + ceilDiv(trip.reach.below, wordBits);
    const std::size_t perWord = streamColumns(trip) * sizeof(std::uint64_t);
    const std::size_t most = std::max<std::size_t>(1, rows / kShortestBand);
    std::size_t bands = 1;
    while (bands < most &&
           (ceilDiv(rows, bands * wordBits) + haloWords + padWords) * perWord > kStreamedBytes) {
        ++bands;
    }
    return bands;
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
    const std::size_t bands =
        bandRows ? ceilDiv(rows, ceilDiv(bandRows, wordBits) * wordBits) : bandsFor(trip, rows);
    std::size_t strips = 1;
    if (stripColumns) {
        strips = ceilDiv(columns, stripColumns);
    } else if (threads > 1) {
        // Strips no narrower than their halo: at most as many columns computed again as in the core.
        const std::size_t halo = std::max<std::size_t>(8, trip.reach.left + trip.reach.right);
        strips = std::min(ceilDiv(kTasksPerThread * threads, planes * bands),
                          std::max<std::size_t>(1, columns / halo));
    }
    const std::vector<std::size_t> rowStarts = cut(rows, bands, wordBits);
    const std::vector<std::size_t> columnStarts = cut(columns, strips, 1);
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
