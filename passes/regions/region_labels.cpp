// labelRegions and labelClearRegions: the forest's roots numbered in C order, then every run painted.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/component_values.hpp"
#include "regions/packed_rows.hpp"
#include "regions/root_labels.hpp"
#include "regions/run_forest.hpp"

namespace nbrmapc::passes {
namespace regions {
namespace {

// Calls body(s, i0, i1) with the half-open range of runs in strip s. Strips run concurrently and
// in no fixed order, so a body may write only what belongs to its own strip.
template <class Body>
void forEachStrip(const RunForest& forest, const Body& body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.stripCount(), 1),
                      [&](const tbb::blocked_range<std::size_t>& strips) {
                          for (std::size_t s = strips.begin(); s < strips.end(); ++s) {
                              body(s, forest.rowStart(forest.stripStarts()[s]),
                                   forest.rowStart(forest.stripStarts()[s + 1]));
                          }
                      });
}

}  // namespace

// Roots are the first runs of their components, so numbering them in run order numbers the
// components by their first pixels. Each strip numbers its own from the count of the strips
// before it. labels[root] is the root's label; other entries are left as they were.
std::size_t numberRoots(const RunForest& forest, std::int32_t* labels) {
    // Strip s stores its count at s + 1, so that the sum below turns entry s into the number of
    // roots in the strips before it. Counts of 3, 0 and 2 give 0, 3, 3, 5, and the last entry is
    // the total.
    std::vector<std::size_t> before(forest.stripCount() + 1, 0);
    forEachStrip(forest, [&](std::size_t s, std::uint32_t i0, std::uint32_t i1) {
        std::size_t roots = 0;
        for (std::uint32_t i = i0; i < i1; ++i) roots += forest.isRoot(i);
        before[s + 1] = roots;
    });
    for (std::size_t s = 0; s < forest.stripCount(); ++s) before[s + 1] += before[s];
    // Checked before the second pass, so on failure no label has been written and the int32
    // counters there cannot overflow.
    if (before.back() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("connected regions: more components than an int32 label counts");
    }
    forEachStrip(forest, [&](std::size_t s, std::uint32_t i0, std::uint32_t i1) {
        auto next = static_cast<std::int32_t>(before[s]);
        for (std::uint32_t i = i0; i < i1; ++i) {
            // Counting up before storing makes the labels start at 1 and leaves 0 to mean no
            // component. With counts of 3, 0 and 2, the third strip hands out 4 and 5.
            if (forest.isRoot(i)) labels[i] = ++next;
        }
    });
    return before.back();
}

// Must follow numberRoots on the same forest, with the labels it wrote and the count it returned,
// since the labels serve as indices into columns of exactly that length.
void fillTable(const RunForest& forest, const std::int32_t* labels, std::size_t count, RegionTable& table) {
    // The columns get their full size before the parallel loop, which then only stores into
    // existing entries. Each root has a label of its own, so no two tasks write the same entry.
    table.firstRows.assign(count, 0);
    table.firstColumns.assign(count, 0);
    table.pixelCounts.assign(count, 0);
    const auto sizes = regions::pixelCounts(forest);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.rows(), 64),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                          for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
                              for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
                                  if (!forest.isRoot(i)) continue;
                                  // Labels start at 1 and the table at 0, so label 1 fills entry
                                  // 0.
                                  const auto k = static_cast<std::size_t>(labels[i] - 1);
                                  table.firstRows[k] = r;
                                  // A root is the first run of its component in row order, so its
                                  // row and its begin are the component's first pixel.
                                  table.firstColumns[k] = forest.runBegin(i);
                                  table.pixelCounts[k] = sizes[i];
                              }
                          }
                      });
}

}  // namespace regions

namespace {

using regions::RunForest;


// Where the output already holds zeros, only the runs are written: memory fresh from the system
// that no run reaches is never touched.
void paintLabels(const RunForest& forest, const std::int32_t* labels, const LabelOutput& out) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.rows(), 8),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                          for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
                              // The stride counts int32 labels, not bytes, because it is added to
                              // a pointer to them.
                              std::int32_t* row = out.data + static_cast<std::ptrdiff_t>(r) * out.rowStride;
                              // The end of the last run painted, from which the next gap is
                              // zeroed. With runs [2, 5) and [7, 8) in 10 columns, zeros go to
                              // 0-1, 5-6 and 8-9, the last of these after the loop.
                              std::size_t column = 0;
                              for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
                                  if (!out.zeroed) std::fill(row + column, row + forest.runBegin(i), 0);
                                  // Only root entries of `labels` were ever written, so a run has
                                  // to take its label through its root.
                                  std::fill(row + forest.runBegin(i), row + forest.runEnd(i),
                                            labels[forest.root(i)]);
                                  column = forest.runEnd(i);
                              }
                              if (!out.zeroed) std::fill(row + column, row + forest.columns(), 0);
                          }
                      });
}

// The steps depend on each other: the forest is built from the packed bits, the labels from the
// forest, and the table and the output from both. The output is painted last, so a length_error
// from the forest or from numberRoots leaves it untouched.
std::size_t labelComponents(const ByteImage& image, bool clearPixels, Connectivity connectivity,
                            const LabelOutput& out, const RegionOptions& options, RegionTable* table) {
    const regions::PackedRows bits = regions::packRows(image, clearPixels);
    const RunForest forest(bits, connectivity, options.stripRows);
    // One entry per run, though only the roots' entries get a value; the rest must not be read.
    regions::ScratchArray<std::int32_t> labels(forest.runCount());
    const std::size_t count = numberRoots(forest, labels.get());
    // The table is optional, and a null pointer also skips counting the pixels of the components.
    if (table) fillTable(forest, labels.get(), count, *table);
    paintLabels(forest, labels.get(), out);
    return count;
}

}  // namespace

std::size_t labelRegions(const ByteImage& image, Connectivity connectivity, const LabelOutput& out,
                         const RegionOptions& options, RegionTable* table) {
    return labelComponents(image, false, connectivity, out, options, table);
}

// Here the components are made of the clear pixels, and it is the set pixels that get 0. The
// connectivity likewise applies to the clear pixels.
std::size_t labelClearRegions(const ByteImage& image, Connectivity connectivity, const LabelOutput& out,
                              const RegionOptions& options, RegionTable* table) {
    return labelComponents(image, true, connectivity, out, options, table);
}

}  // namespace nbrmapc::passes
