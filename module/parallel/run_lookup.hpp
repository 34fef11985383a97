// The typed run: one parallel loop of the lookup functor over the image's columns.
#pragma once

#include <cstdint>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "host/hv_array.hpp"
#include "kernels/nbrmapc_ftor.hpp"
#include "parallel/splittable_array_wrapper.hpp"
#include "parallel/splittable_pair.hpp"

namespace raskit::nbrmapc {

// Fewest elements each side of a split keeps, so that a task's work outweighs its overhead.
constexpr std::uint64_t kGrainSize = 10000;

// Returns when every column is written. The loop runs under the context that
// parallel_for makes for itself and on the scheduler's default threads; an
// exception from a piece comes back here after the others are cancelled.
template <typename T, typename Algo>
void runLookup(hvArray* output, const hvArray* input, const hvArray* lut) {
    const rkit::SplittableArrayWrapper<bool> first(input, kGrainSize);
    const rkit::SplittableArrayWrapper<T> second(output, kGrainSize);
    const LookupPieces<T> pieces(first, second);
    const NbrmapcFtor<T, Algo> body(output, input, lut);
    tbb::parallel_for(pieces, body, tbb::auto_partitioner());
}

}  // namespace raskit::nbrmapc
