// The operations that keep or drop whole components: each a value per component and a rule on it.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <stdexcept>
#include <vector>

#include "engine/bit_packing.hpp"
#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/component_flags.hpp"
#include "regions/component_values.hpp"
#include "regions/packed_rows.hpp"
#include "regions/run_forest.hpp"

namespace nbrmapc::passes {
namespace {

using regions::PackedRows;
using regions::RunForest;

// Clears columns [begin, end) of a row of words.
void clearColumns(std::uint64_t* row, std::size_t begin, std::size_t end) {
    // Needs begin < end, as the runs of a forest have; an end of 0 would wrap. Using end - 1 keeps
    // an end on a word boundary in its own word: [60, 64) touches word 0 only.
    const std::size_t first = begin / 64, last = (end - 1) / 64;
    // `head` covers the bits from begin upward and `tail` those up to end - 1. For [3, 6) they are
    // bits 3 to 63 and 0 to 5, whose overlap, 3 to 5, is the run.
    const std::uint64_t head = ~std::uint64_t{0} << (begin % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
    if (first == last) {
        row[first] &= ~(head & tail);
        return;
    }
    row[first] &= ~head;
    // Words strictly between the two ends are cleared whole. For [60, 130), word 0 loses bits 60
    // to 63, word 1 everything and word 2 bits 0 and 1.
    std::fill(row + first + 1, row + last, 0);
    row[last] &= ~tail;
}

// Writes the runs of the components `keep(root)` chooses as set bytes, every other pixel clear;
// with `inverted`, the other way round. `bits` are the forest's own rows: each row starts as
// all its runs and loses those not kept, which are the few in most uses.
template <class Keep>
void paintKept(const PackedRows& bits, const RunForest& forest, const Keep& keep, bool inverted,
               const ByteOutput& out) {
    const std::size_t words = bits.wordsPerRow();
    // Without columns there is nothing to write, and words - 1 below would wrap around.
    if (words == 0) return;
    const BitPackingKernels& kernels = bitPackingKernels();
    // One spare row per thread, built with `words` elements on its first use, so that `bits` stays
    // unchanged and threads do not share a buffer.
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> rowWords(words);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.rows(), 8),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                          std::uint64_t* row = rowWords.local().data();
                          for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
                              // Overwrites the whole buffer, so nothing is left over from the row
                              // this thread handled before.
                              std::copy(bits.row(r), bits.row(r) + words, row);
                              for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
                                  if (!keep(forest.root(i)))
                                      clearColumns(row, forest.runBegin(i), forest.runEnd(i));
                              }
                              // Inverting has to wait until the dropped runs are cleared: kept
                              // runs then come out clear, while dropped runs and the pixels
                              // outside all runs come out set.
                              if (inverted) {
                                  for (std::size_t w = 0; w < words; ++w) row[w] = ~row[w];
                                  row[words - 1] &= bits.lastWordMask();
                              }
                              kernels.unpack(row, forest.columns(),
                                             out.data + static_cast<std::ptrdiff_t>(r) * out.rowStride);
                          }
                      });
}

bool isEmpty(const ByteImage& image) { return image.rows == 0 || image.columns == 0; }

}  // namespace

// Keeps the components of marker and mask taken together that hold a marker pixel.
void propagateRegions(const ByteImage& marker, const ByteImage& mask, Connectivity connectivity,
                      const ByteOutput& out, const RegionOptions& options) {
    // Comes before the test for an empty image, so a mismatch throws even when one image is empty.
    // orRows relies on the equal sizes.
    if (marker.rows != mask.rows || marker.columns != mask.columns) {
        throw std::invalid_argument("propagation: the marker and the mask differ in size");
    }
    if (isEmpty(mask)) return;
    const PackedRows markerBits = regions::packRows(marker, false);
    PackedRows reach = regions::packRows(mask, false);
    // Marker pixels outside the mask count too and can bridge parts of it: mask 1 0 1 with marker
    // 0 1 0 becomes a single run, and all three pixels come out set.
    regions::orRows(reach, markerBits);
    const RunForest forest(reach, connectivity, options.stripRows);
    // Tested against the marker's own bits, because `reach` no longer tells marker pixels from
    // mask pixels.
    const auto marked = regions::markedComponents(forest, markerBits);
    paintKept(
        reach, forest, [&](std::uint32_t root) { return marked[root] != 0; }, false, out);
}

// Works on the components of the clear pixels, so the connectivity is theirs and not that of the
// objects. In a 3 by 3 ring the clear centre does not reach the edge and is filled.
void fillHoles(const ByteImage& image, Connectivity connectivity, const ByteOutput& out,
               const RegionOptions& options) {
    if (isEmpty(image)) return;
    const PackedRows bits = regions::packRows(image, true);
    const RunForest forest(bits, connectivity, options.stripRows);
    const auto edge = regions::edgeComponents(forest);
    // Only the clear components that reach the edge stay clear.
    paintKept(
        bits, forest, [&](std::uint32_t root) { return edge[root] != 0; }, true, out);
}

// The counterpart of fillHoles on the set pixels: components that reach the edge are dropped, and
// nothing is inverted because the runs are the objects themselves.
void clearBorder(const ByteImage& image, Connectivity connectivity, const ByteOutput& out,
                 const RegionOptions& options) {
    if (isEmpty(image)) return;
    const PackedRows bits = regions::packRows(image, false);
    const RunForest forest(bits, connectivity, options.stripRows);
    const auto edge = regions::edgeComponents(forest);
    paintKept(
        bits, forest, [&](std::uint32_t root) { return edge[root] == 0; }, false, out);
}

// A component of exactly minSize pixels stays: with minSize 5, one of 4 pixels goes and one of 5
// is kept. With 0 or 1 nothing is removed.
void removeSmallObjects(const ByteImage& image, std::uint64_t minSize, Connectivity connectivity,
                        const ByteOutput& out, const RegionOptions& options) {
    if (isEmpty(image)) return;
    const PackedRows bits = regions::packRows(image, false);
    const RunForest forest(bits, connectivity, options.stripRows);
    const auto sizes = regions::pixelCounts(forest);
    paintKept(
        bits, forest, [&](std::uint32_t root) { return sizes[root] >= minSize; }, false, out);
}

// Size alone decides here. Unlike in fillHoles, a clear component at the image's edge is filled
// too if it is small enough: with a threshold of 5, one of 4 pixels is filled and one of 5 stays
// clear.
void removeSmallHoles(const ByteImage& image, std::uint64_t areaThreshold, Connectivity connectivity,
                      const ByteOutput& out, const RegionOptions& options) {
    if (isEmpty(image)) return;
    const PackedRows bits = regions::packRows(image, true);
    const RunForest forest(bits, connectivity, options.stripRows);
    const auto sizes = regions::pixelCounts(forest);
    // The clear components of at least the threshold stay clear; the smaller ones are filled.
    paintKept(
        bits, forest, [&](std::uint32_t root) { return sizes[root] >= areaThreshold; }, true, out);
}

}  // namespace nbrmapc::passes
