// Footprint steps over a stack: the steps compiled, cut into trips, each trip's tasks in parallel.
#include "nbrmapc_passes/footprint_steps.hpp"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <memory>

#include "engine/packed_states.hpp"
#include "engine/threads_available.hpp"
#include "footprint/stream_plan.hpp"

namespace nbrmapc::passes {
namespace {

// Steps fused while their reaches, summed on any side, stay within this (not measured): a halo of
// 256 rows and columns is small beside the whole columns of thousands of rows a task streams, and
// every further step adds its rings to each task's memory.
constexpr std::size_t defaultMaxFusedReach = 256;

void copyAsLogical(const ByteStack& image, std::uint8_t* out) {
    for (std::size_t k = 0; k < image.planes * image.columns; ++k) {
        const std::uint8_t* from =
            image.data + k / image.columns * image.planeStride + k % image.columns * image.columnStride;
        std::uint8_t* to = out + k * image.rows;
        for (std::size_t r = 0; r < image.rows; ++r) to[r] = from[r] != 0;
    }
}

}  // namespace

void runFootprintSteps(const std::vector<Morphology>& steps, const FootprintCells& footprint,
                       const ByteStack& image, std::uint8_t* out, const FootprintOptions& options) {
    const FootprintStep erosion = compileFootprintStep(footprint, Morphology::erosion);
    const FootprintStep dilation = compileFootprintStep(footprint, Morphology::dilation);
    if (steps.empty()) {
        copyAsLogical(image, out);
        return;
    }
    if (image.rows == 0 || image.columns == 0 || image.planes == 0) return;
    std::vector<const FootprintStep*> sequence;
    for (const Morphology m : steps) sequence.push_back(m == Morphology::erosion ? &erosion : &dilation);
    const auto trips =
        planTrips(sequence, options.maxFusedReach ? options.maxFusedReach : defaultMaxFusedReach);
    std::unique_ptr<PackedStates> states;
    if (trips.size() > 1) states = std::make_unique<PackedStates>(image, nullptr);

    tbb::enumerable_thread_specific<ColumnArena> arenas;
    for (std::size_t t = 0; t < trips.size(); ++t) {
        StreamTrip trip;
        trip.steps = trips[t];
        trip.reach = reachOf(trip.steps);
        trip.longestShift = longestShiftOf(trip.steps);
        trip.outsideSet = options.outsideSet;
        trip.bytesIn = t == 0 ? &image : nullptr;
        trip.packedIn = t == 0 ? nullptr : &states->source();
        trip.bytesOut = t + 1 == trips.size() ? out : nullptr;
        trip.packedOut = t + 1 == trips.size() ? nullptr : &states->target();
        const std::vector<StreamTask> tasks =
            planTasks(trip, image.planes, threadsAvailable(), options.bandRows, options.stripColumns);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks.size(), 1),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              ColumnArena& arena = arenas.local();
                              for (std::size_t k = range.begin(); k != range.end(); ++k) {
                                  runStreamTask(tasks[k], trip, arena);
                              }
                          });
        if (states) states->swap();
    }
}

}  // namespace nbrmapc::passes
