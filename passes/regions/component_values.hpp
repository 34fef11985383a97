// A value per component gathered from its runs: gathered per strip in parallel, then folded.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <cstdint>

#include "regions/run_forest.hpp"

namespace nbrmapc::passes::regions {

// values[root] for every root of the forest is `combine` over the component's runs of
// `valueOf(run, row)`; the entries of other runs mean nothing. `combine` must be associative and
// commutative. Each strip gathers into its own strip roots, which no other strip touches; the few
// strip roots the border joins linked elsewhere then fold into their roots.
template <class Value, class ValueOf, class Combine>
ScratchArray<Value> componentValues(const RunForest& forest, const ValueOf& valueOf, const Combine& combine) {
    ScratchArray<Value> values(forest.runCount());
    Value* const v = values.get();
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, forest.stripCount(), 1),
        [&](const tbb::blocked_range<std::size_t>& strips) {
            for (std::size_t s = strips.begin(); s < strips.end(); ++s) {
                const std::size_t r0 = forest.stripStarts()[s], r1 = forest.stripStarts()[s + 1];
                for (std::size_t r = r0; r < r1; ++r) {
                    for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
                        const std::uint32_t to = forest.stripRoot(i);
                        // A strip root comes before the rest of its runs.
                        v[to] = to == i ? valueOf(i, r) : combine(v[to], valueOf(i, r));
                    }
                }
            }
        });
    for (const std::uint32_t joined : forest.joinedRoots()) {
        const std::uint32_t to = forest.root(joined);
        v[to] = combine(v[to], v[joined]);
    }
    return values;
}

// How many pixels each component has.
inline ScratchArray<std::uint64_t> pixelCounts(const RunForest& forest) {
    return componentValues<std::uint64_t>(
        forest,
        [&](std::uint32_t i, std::size_t) { return std::uint64_t{forest.runEnd(i) - forest.runBegin(i)}; },
        [](std::uint64_t a, std::uint64_t b) { return a + b; });
}

}  // namespace nbrmapc::passes::regions
