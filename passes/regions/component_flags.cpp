// Component flags: each strip clears its runs' flags and raises its strip roots', then the joins fold.
#include "regions/component_flags.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace nbrmapc::passes::regions {
namespace {

// `raise(row, flag)` calls flag(run) for the runs of row `row` that raise their component's flag.
template <class Raise>
ScratchArray<std::uint8_t> componentFlags(const RunForest& forest, const Raise& raise) {
    // One entry per run, so a run's index is also its flag's index; after the fold only the
    // entries at roots are meaningful.
    ScratchArray<std::uint8_t> flags(forest.runCount());
    std::uint8_t* const f = flags.get();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.stripCount(), 1),
                      [&](const tbb::blocked_range<std::size_t>& strips) {
                          for (std::size_t s = strips.begin(); s < strips.end(); ++s) {
                              const std::size_t r0 = forest.stripStarts()[s],
                                                r1 = forest.stripStarts()[s + 1];
                              // Cleared inside the strip's own task and before any raise. Strip
                              // roots lie within their strip, so parallel tasks write disjoint
                              // ranges.
                              std::fill(f + forest.rowStart(r0), f + forest.rowStart(r1), 0);
                              for (std::size_t r = r0; r < r1; ++r) {
                                  raise(r, [&](std::uint32_t run) { f[forest.stripRoot(run)] = 1; });
                              }
                          }
                      });
    // Runs serially once all strips are done. The OR keeps a flag raised in any strip: if joined
    // root 90 has root 4, f[4] ends as 1 when either was 1.
    for (const std::uint32_t joined : forest.joinedRoots()) f[forest.root(joined)] |= f[joined];
    return flags;
}

}  // namespace

ScratchArray<std::uint8_t> edgeComponents(const RunForest& forest) {
    return componentFlags(forest, [&](std::size_t r, const auto& flag) {
        const std::uint32_t first = forest.rowStart(r), end = forest.rowStart(r + 1);
        if (first == end) return;
        if (r == 0 || r + 1 == forest.rows()) {
            for (std::uint32_t i = first; i < end; ++i) flag(i);
            return;
        }
        if (forest.runBegin(first) == 0) flag(first);
        if (forest.runEnd(end - 1) == forest.columns()) flag(end - 1);
    });
}

ScratchArray<std::uint8_t> markedComponents(const RunForest& forest, const PackedRows& marker) {
    return componentFlags(forest, [&](std::size_t r, const auto& flag) {
        const std::uint64_t* const words = marker.row(r);
        std::uint32_t run = forest.rowStart(r);
        std::size_t pastRun = 0;  // the marker pixels before this column are in flagged runs
        for (std::size_t w = 0; w < marker.wordsPerRow(); ++w) {
            if (words[w] == 0 || 64 * (w + 1) <= pastRun) continue;
            // Drops the pixels inside the run already flagged. With pastRun 70 and w 1 the shift
            // is 6, which clears columns 64 to 69; the skip above keeps the shift below 64.
            std::uint64_t pixels =
                words[w] & (pastRun > 64 * w ? ~std::uint64_t{0} << (pastRun - 64 * w) : ~std::uint64_t{0});
            while (pixels != 0) {
                // The advance below has no bound of its own: it ends because the marker's pixels
                // must lie in the row's runs.
                const std::size_t column = 64 * w + static_cast<std::size_t>(__builtin_ctzll(pixels));
                while (forest.runEnd(run) <= column) ++run;
                flag(run);
                pastRun = forest.runEnd(run);
                // The run reaches this word's end, so no pixel is left here, and shifting by 64 or
                // more would be undefined. The next word's mask starts from pastRun.
                if (pastRun >= 64 * (w + 1)) break;
                pixels &= ~std::uint64_t{0} << (pastRun - 64 * w);
            }
        }
    });
}

}  // namespace nbrmapc::passes::regions
