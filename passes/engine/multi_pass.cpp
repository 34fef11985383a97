// The rounds of a run: trips of fused rounds over every tile in parallel, change and cycle checks.
#include "nbrmapc_passes/multi_pass.hpp"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/bit_packing.hpp"
#include "engine/tile_grid.hpp"
#include "engine/tile_trip.hpp"

namespace nbrmapc::passes {
namespace {

constexpr std::size_t defaultMaxFusedPasses = 16;

// Every tile of every plane, numbered plane by plane, row of tiles by row of tiles.
class Tiles {
public:
    Tiles(TileGrid grid, std::size_t planes) : grid_(std::move(grid)), planes_(planes) {}

    std::size_t count() const { return planes_ * grid_.tilesPerPlane(); }
    const TileGrid& grid() const { return grid_; }

    TileCore core(std::size_t tile) const {
        const std::size_t inPlane = tile % grid_.tilesPerPlane();
        const std::size_t i = inPlane / grid_.tileColumns(), j = inPlane % grid_.tileColumns();
        return {tile / grid_.tilesPerPlane(), grid_.rowStarts[i], grid_.rowStarts[i + 1],
                grid_.columnStarts[j], grid_.columnStarts[j + 1]};
    }

    // Whether the tile and its eight neighbours in its plane are all unchanged.
    bool settled(std::size_t tile, const std::vector<char>& changed) const {
        const std::size_t perPlane = grid_.tilesPerPlane(), first = tile - tile % perPlane;
        const std::size_t inPlane = tile % perPlane;
        const long i = static_cast<long>(inPlane / grid_.tileColumns());
        const long j = static_cast<long>(inPlane % grid_.tileColumns());
        for (long di = -1; di <= 1; ++di) {
            for (long dj = -1; dj <= 1; ++dj) {
                const long ni = i + di, nj = j + dj;
                if (ni < 0 || nj < 0 || ni >= static_cast<long>(grid_.tileRows()) ||
                    nj >= static_cast<long>(grid_.tileColumns())) {
                    continue;
                }
                if (changed[first + static_cast<std::size_t>(ni) * grid_.tileColumns() +
                            static_cast<std::size_t>(nj)]) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    TileGrid grid_;
    std::size_t planes_;
};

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

void unpackColumns(const std::uint64_t* words, std::size_t first, std::size_t end, std::size_t wordsPerColumn,
                   std::size_t rows, std::uint8_t* out) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(first, end), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                bitPackingKernels().unpack(words + (k - first) * wordsPerColumn, rows, out + k * rows);
            }
        });
}

// The two packed states between trips. Where they fit, they lie at the end of the output's
// own memory, which holds nothing until the last unpack; otherwise they are allocated.
class PackedStates {
public:
    PackedStates(const ByteStack& image, std::uint8_t* out) : image_(image), out_(out) {
        const std::size_t wordsPerColumn = (image.rows + 63) / 64;
        const std::size_t words = wordsPerColumn * image.columns * image.planes;
        const std::size_t outBytes = image.rows * image.columns * image.planes;
        const auto address = reinterpret_cast<std::uintptr_t>(out);
        const std::size_t bytes = words * sizeof(std::uint64_t);
        std::uint64_t *first, *second;
        if (address % alignof(std::uint64_t) == 0 && 2 * bytes <= outBytes) {
            const std::size_t secondAt = (outBytes - bytes) / sizeof(std::uint64_t);
            second = reinterpret_cast<std::uint64_t*>(out) + secondAt;
            first = second - words;
        } else {
            owned_.resize(2 * words);
            first = owned_.data();
            second = first + words;
        }
        a_ = {first, image.rows, image.columns, image.planes, wordsPerColumn};
        b_ = {second, image.rows, image.columns, image.planes, wordsPerColumn};
    }

    PackedStack& source() { return a_; }
    PackedStack& target() { return b_; }
    void swap() { std::swap(a_, b_); }

    // The source state as bytes into the output, in place where it lies there: the columns
    // whose bytes end below the state first, then the rest from a copy of their bits.
    void unpackSource() {
        const std::size_t columns = image_.planes * image_.columns, rows = image_.rows;
        const std::size_t perColumn = a_.wordsPerColumn;
        const auto* state = reinterpret_cast<const std::uint8_t*>(a_.words);
        if (!owned_.empty() || state < out_) {
            unpackColumns(a_.words, 0, columns, perColumn, rows, out_);
            return;
        }
        const std::size_t clear = std::min(columns, static_cast<std::size_t>(state - out_) / rows);
        unpackColumns(a_.words, 0, clear, perColumn, rows, out_);
        // Left uninitialised: the parallel copy is its only write.
        const std::size_t restWords = (columns - clear) * perColumn;
        const std::unique_ptr<std::uint64_t[]> rest(new std::uint64_t[restWords]);
        const std::uint64_t* from = a_.words + clear * perColumn;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, restWords, 1 << 16),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              std::copy(from + range.begin(), from + range.end(), rest.get() + range.begin());
                          });
        unpackColumns(rest.get(), clear, columns, perColumn, rows, out_);
    }

private:
    ByteStack image_;
    std::uint8_t* out_;
    std::vector<std::uint64_t> owned_;
    PackedStack a_{}, b_{};
};

// What a run fixes before its first trip.
struct RunPlan {
    const std::vector<const TableProgram*>* round = nullptr;
    std::size_t maxRounds = 0;
    bool untilStable = false;
    std::size_t wide = 0, narrow = 0;  // 3-by-3 and 2-by-2 passes of a round
    std::size_t roundsPerTrip = 0;
    bool oneTrip = false;  // all rounds in one trip, from the image's bytes straight to the output's
    bool outsideSet = false;
    bool skipStableTiles = true;
    WatchRectangle watch;  // cut at the image's edges
};

RunPlan planRun(const std::vector<const TableProgram*>& round, const ByteStack& image, std::size_t maxRounds,
                bool untilStable, const EngineOptions& options) {
    RunPlan plan;
    plan.round = &round;
    plan.maxRounds = maxRounds;
    plan.untilStable = untilStable;
    for (const TableProgram* program : round) (program->entryCount() == 512 ? plan.wide : plan.narrow) += 1;
    const std::size_t maxFused = options.maxFusedPasses ? options.maxFusedPasses : defaultMaxFusedPasses;
    plan.roundsPerTrip = std::max<std::size_t>(1, maxFused / round.size());
    plan.oneTrip = !untilStable && maxRounds <= plan.roundsPerTrip;
    plan.outsideSet = options.outsideSet;
    plan.skipStableTiles = options.skipStableTiles;
    plan.watch = options.watch;
    plan.watch.rowEnd = std::min(plan.watch.rowEnd, image.rows);
    plan.watch.columnEnd = std::min(plan.watch.columnEnd, image.columns);
    return plan;
}

// What one trip shares with the next: per tile, whether the last round changed it and its digest
// after it; the digests of the states seen so far, each with the round after which it was first
// seen; each thread's tile planes.
struct RunState {
    explicit RunState(std::size_t tiles) : lastChanged(tiles, 1), lastDigest(tiles) {}
    std::vector<char> lastChanged;
    std::vector<Digest> lastDigest;
    std::map<Digest, std::size_t> seen;
    tbb::enumerable_thread_specific<TileScratch> scratch;
};

// The flags and digests of one trip, tile by tile and round by round.
struct TripFindings {
    TripFindings(std::size_t tiles, std::size_t roundCount, bool digesting, bool first)
        : rounds(roundCount), changed(new bool[tiles * roundCount]), watched(new bool[tiles * roundCount]) {
        if (digesting) digests.resize(tiles * roundCount);
        if (digesting && first) initial.resize(tiles);
    }
    std::size_t rounds;
    std::unique_ptr<bool[]> changed;  // [tile * rounds + k]
    std::unique_ptr<bool[]> watched;  // [tile * rounds + k]
    std::vector<Digest> digests;      // [tile * rounds + k], only when digesting
    std::vector<Digest> initial;      // [tile], the first trip of a run until stable
    std::atomic<std::size_t> skipped{0};
};

// The trip's layout: the first reads the image's bytes, the others the packed state before them;
// a run of one trip writes the output's bytes, the others the packed state after them.
TripPlan planTrip(const RunPlan& run, std::size_t trip, std::size_t rounds, const ByteStack& image,
                  std::uint8_t* out, std::optional<PackedStates>& states) {
    TripPlan plan;
    plan.round = run.round;
    plan.rounds = rounds;
    plan.reachBefore = rounds * run.wide;
    plan.reachAfter = rounds * (run.wide + run.narrow);
    plan.outsideSet = run.outsideSet;
    plan.bytesIn = trip == 0 ? &image : nullptr;
    plan.packedIn = trip == 0 ? nullptr : &states->source();
    plan.bytesOut = run.oneTrip ? out : nullptr;
    plan.packedOut = run.oneTrip ? nullptr : &states->target();
    plan.digests = run.untilStable;
    plan.watch = run.watch;
    return plan;
}

// Runs the trip on every tile in parallel. A tile that is stable, with its neighbours, is copied
// instead, when `skipping`.
void runTrip(const Tiles& tiles, const TripPlan& plan, bool skipping, RunState& state, TripFindings& found) {
    const std::size_t rounds = plan.rounds;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tiles.count(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          auto& buffer = state.scratch.local();
                          for (std::size_t t = range.begin(); t != range.end(); ++t) {
                              bool* changed = found.changed.get() + t * rounds;
                              bool* watched = found.watched.get() + t * rounds;
                              Digest* digests = plan.digests ? found.digests.data() + t * rounds : nullptr;
                              if (skipping && tiles.settled(t, state.lastChanged)) {
                                  copyTileCore(tiles.core(t), plan);
                                  std::fill(changed, changed + rounds, false);
                                  std::fill(watched, watched + rounds, false);
                                  if (digests) std::fill(digests, digests + rounds, state.lastDigest[t]);
                                  found.skipped += rounds;
                                  continue;
                              }
                              Digest* initial = found.initial.empty() ? nullptr : &found.initial[t];
                              found.skipped += rounds - runTileTrip(tiles.core(t), plan, buffer,
                                                                    {changed, watched, digests, initial});
                          }
                      });
}

// Folds the trip's tiles into its rounds, in order, into the outcome: a round that changed nothing
// ends the run, and so, until stable, does a state seen before. Returns whether the run is done.
bool foldTrip(const TripFindings& found, const RunPlan& plan, RunState& state, RunOutcome& outcome,
              const std::function<void(std::size_t)>& progress) {
    const std::size_t tileCount = state.lastChanged.size(), rounds = found.rounds;
    if (!found.initial.empty()) {
        DigestFold fold;
        for (const Digest& digest : found.initial) fold.add(digest);
        state.seen.emplace(fold.finish(), 0);
    }
    bool done = false;
    for (std::size_t k = 0; k < rounds && !done; ++k) {
        bool anyChanged = false, anyWatched = false;
        DigestFold fold;
        for (std::size_t t = 0; t < tileCount; ++t) {
            anyChanged = anyChanged || found.changed[t * rounds + k];
            anyWatched = anyWatched || found.watched[t * rounds + k];
            if (plan.untilStable) fold.add(found.digests[t * rounds + k]);
        }
        ++outcome.rounds;
        outcome.watchChanges.push_back(anyWatched);
        if (progress) progress(outcome.rounds);
        if (!anyChanged) {
            outcome.stable = done = true;
            break;
        }
        ++outcome.changingRounds;
        if (plan.untilStable) {
            const auto [where, fresh] = state.seen.emplace(fold.finish(), outcome.changingRounds);
            if (!fresh) {
                outcome.cycle = done = true;
                outcome.cycleFirst = where->second;
                outcome.cyclePeriod = outcome.changingRounds - where->second;
            }
        }
    }
    if (!plan.untilStable && outcome.rounds == plan.maxRounds) done = true;
    for (std::size_t t = 0; t < tileCount; ++t) {
        state.lastChanged[t] = found.changed[t * rounds + rounds - 1];
        if (plan.untilStable) state.lastDigest[t] = found.digests[t * rounds + rounds - 1];
    }
    return done;
}

}  // namespace

RunOutcome runRounds(const std::vector<const TableProgram*>& round, const ByteStack& image, std::uint8_t* out,
                     std::size_t maxRounds, bool untilStable, const EngineOptions& options,
                     const std::function<void(std::size_t)>& progress) {
    checkRound(round);
    RunOutcome outcome;
    if (!untilStable && maxRounds == 0) {
        copyAsLogical(image, out);
        return outcome;
    }
    if (image.rows == 0 || image.columns == 0 || image.planes == 0) {
        // Nothing to change: the first round changes nothing.
        outcome.rounds = 1;
        outcome.stable = true;
        outcome.watchChanges.push_back(false);
        if (progress) progress(1);
        return outcome;
    }
    const RunPlan plan = planRun(round, image, maxRounds, untilStable, options);
    const Tiles tiles(makeTileGrid(image.rows, image.columns, image.planes, options.tileRows,
                                   options.tileColumns, threadsAvailable()),
                      image.planes);
    std::optional<PackedStates> states;
    if (!plan.oneTrip) states.emplace(image, out);
    RunState state(tiles.count());
    bool done = false;
    for (std::size_t trip = 0; !done; ++trip) {
        const std::size_t rounds =
            untilStable ? plan.roundsPerTrip : std::min(plan.roundsPerTrip, maxRounds - outcome.rounds);
        const TripPlan tripPlan = planTrip(plan, trip, rounds, image, out, states);
        // A stable tile's own rounds can be skipped only while the trip's reach stays within
        // its neighbours' cores, whose changes the last round recorded.
        const bool skipping =
            plan.skipStableTiles && trip > 0 && tripPlan.reachAfter <= tiles.grid().smallestSide();
        TripFindings found(tiles.count(), rounds, untilStable, trip == 0);
        runTrip(tiles, tripPlan, skipping, state, found);
        outcome.tileRounds += tiles.count() * rounds;
        outcome.skippedTileRounds += found.skipped;
        done = foldTrip(found, plan, state, outcome, progress);
        if (states) states->swap();
    }
    if (states && !outcome.cycle) states->unpackSource();
    return outcome;
}

}  // namespace nbrmapc::passes
