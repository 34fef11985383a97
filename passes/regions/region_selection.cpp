// The operations that keep or drop whole components: each a value per component and a rule on it.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <stdexcept>
#include <vector>

#include "engine/bit_packing.hpp"
#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/component_values.hpp"
#include "regions/packed_rows.hpp"
#include "regions/run_forest.hpp"

namespace nbrmapc::passes {
namespace {

using regions::PackedRows;
using regions::RunForest;

// Sets columns [begin, end) of a row of words.
void setColumns(std::uint64_t* row, std::size_t begin, std::size_t end) {
    const std::size_t first = begin / 64, last = (end - 1) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (begin % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    for (std::size_t w = first + 1; w < last; ++w) row[w] = ~std::uint64_t{0};
    row[last] |= tail;
}

// Whether any of columns [begin, end) of a row of words is set.
bool anyColumn(const std::uint64_t* row, std::size_t begin, std::size_t end) {
    const std::size_t first = begin / 64, last = (end - 1) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (begin % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
    if (first == last) return (row[first] & head & tail) != 0;
    if ((row[first] & head) != 0 || (row[last] & tail) != 0) return true;
    for (std::size_t w = first + 1; w < last; ++w) {
        if (row[w] != 0) return true;
    }
    return false;
}

// Writes the runs of the components `keep(root)` chooses as set bytes, every other pixel clear;
// with `inverted`, the other way round.
template <class Keep>
void paintKept(const RunForest& forest, const Keep& keep, bool inverted, const ByteOutput& out) {
    const std::size_t words = (forest.columns() + 63) / 64;
    if (words == 0) return;
    const std::uint64_t lastMask = PackedRows(0, forest.columns()).lastWordMask();
    const BitPackingKernels& kernels = bitPackingKernels();
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> rowWords(words);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.rows(), 8),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                          std::uint64_t* row = rowWords.local().data();
                          for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
                              std::fill(row, row + words, 0);
                              for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
                                  if (keep(forest.root(i)))
                                      setColumns(row, forest.runBegin(i), forest.runEnd(i));
                              }
                              if (inverted) {
                                  for (std::size_t w = 0; w < words; ++w) row[w] = ~row[w];
                                  row[words - 1] &= lastMask;
                              }
                              kernels.unpack(row, forest.columns(),
                                             out.data + static_cast<std::ptrdiff_t>(r) * out.rowStride);
                          }
                      });
}

bool isEmpty(const ByteImage& image) { return image.rows == 0 || image.columns == 0; }

}  // namespace

void propagateRegions(const ByteImage& marker, const ByteImage& mask, Connectivity connectivity,
                      const ByteOutput& out, const RegionOptions& options) {
    if (marker.rows != mask.rows || marker.columns != mask.columns) {
        throw std::invalid_argument("propagation: the marker and the mask differ in size");
    }
    if (isEmpty(mask)) return;
    const PackedRows markerBits = regions::packRows(marker, false);
    PackedRows reach = regions::packRows(mask, false);
    regions::orRows(reach, markerBits);
    const RunForest forest(reach, connectivity, options.stripRows);
    const auto marked = regions::componentValues<std::uint8_t>(
        forest,
        [&](std::uint32_t i, std::size_t r) -> std::uint8_t {
            return anyColumn(markerBits.row(r), forest.runBegin(i), forest.runEnd(i));
        },
        [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return a | b; });
    paintKept(
        forest, [&](std::uint32_t root) { return marked[root] != 0; }, false, out);
}

void fillHoles(const ByteImage& image, Connectivity connectivity, const ByteOutput& out,
               const RegionOptions& options) {
    if (isEmpty(image)) return;
    const RunForest forest(regions::packRows(image, true), connectivity, options.stripRows);
    const auto edge = regions::touchesEdge(forest);
    // Only the clear components that reach the edge stay clear.
    paintKept(
        forest, [&](std::uint32_t root) { return edge[root] != 0; }, true, out);
}

void clearBorder(const ByteImage& image, Connectivity connectivity, const ByteOutput& out,
                 const RegionOptions& options) {
    if (isEmpty(image)) return;
    const RunForest forest(regions::packRows(image, false), connectivity, options.stripRows);
    const auto edge = regions::touchesEdge(forest);
    paintKept(
        forest, [&](std::uint32_t root) { return edge[root] == 0; }, false, out);
}

void removeSmallObjects(const ByteImage& image, std::uint64_t minSize, Connectivity connectivity,
                        const ByteOutput& out, const RegionOptions& options) {
    if (isEmpty(image)) return;
    const RunForest forest(regions::packRows(image, false), connectivity, options.stripRows);
    const auto sizes = regions::pixelCounts(forest);
    paintKept(
        forest, [&](std::uint32_t root) { return sizes[root] >= minSize; }, false, out);
}

void removeSmallHoles(const ByteImage& image, std::uint64_t areaThreshold, Connectivity connectivity,
                      const ByteOutput& out, const RegionOptions& options) {
    if (isEmpty(image)) return;
    const RunForest forest(regions::packRows(image, true), connectivity, options.stripRows);
    const auto sizes = regions::pixelCounts(forest);
    // The clear components of at least the threshold stay clear; the smaller ones are filled.
    paintKept(
        forest, [&](std::uint32_t root) { return sizes[root] >= areaThreshold; }, true, out);
}

}  // namespace nbrmapc::passes
