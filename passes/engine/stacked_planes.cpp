// Small planes stacked into one: their rows gathered into it and scattered back, its gap rows.
#include "engine/stacked_planes.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/bit_packing.hpp"

namespace nbrmapc::passes {
namespace {

constexpr std::size_t wordBits = 64;

// Stacking pays where a plane's tile would be small: below a 64-row word, or a few thousand
// pixels, a tile of its own costs more in its setup than in its passes.
constexpr std::size_t smallPlanePixels = 4096;

// Calls each(plane, row, first, count, gap) for the runs of rows [rowBegin, rowBegin + count) of
// the stacked plane: `count` rows of plane `plane` from its row `row`, taking the run's place
// from `first` on, then its gap row when `gap`.
template <class Each>
void forEachRun(const StackedPlanes& stacked, std::size_t rowBegin, std::size_t count, const Each& each) {
    const std::size_t period = stacked.planeRows + 1, end = rowBegin + count;
    for (std::size_t at = rowBegin; at < end;) {
        const std::size_t plane = at / period, row = at % period;
        const std::size_t run = std::min(stacked.planeRows - std::min(row, stacked.planeRows), end - at);
        const bool gap = at + run < end && row + run == stacked.planeRows;
        each(plane, row, at - rowBegin, run, gap);
        at += run + (gap ? 1 : 0);
    }
}

}  // namespace

bool worthStacking(const ByteStack& image) {
    return image.planes > 1 && (image.rows < wordBits || image.rows * image.columns < smallPlanePixels);
}

void gatherStackedRows(const StackedPlanes& stacked, const ByteStack& in, std::size_t column,
                       std::size_t rowBegin, std::size_t count, std::uint8_t* bytes) {
    forEachRun(stacked, rowBegin, count,
               [&](std::size_t plane, std::size_t row, std::size_t first, std::size_t run, bool gap) {
                   std::memcpy(bytes + first,
                               in.data + plane * in.planeStride + column * in.columnStride + row, run);
                   if (gap) bytes[first + run] = stacked.outsideSet ? 1 : 0;
               });
}

void scatterStackedRows(const StackedPlanes& stacked, const std::uint8_t* bytes, std::size_t column,
                        std::size_t rowBegin, std::size_t count, std::size_t columns, std::uint8_t* out) {
    const std::size_t rows = stacked.planeRows;
    forEachRun(stacked, rowBegin, count,
               [&](std::size_t plane, std::size_t row, std::size_t first, std::size_t run, bool) {
                   std::memcpy(out + (plane * columns + column) * rows + row, bytes + first, run);
               });
}

void stackedGapMasks(const StackedPlanes& stacked, std::size_t rowBegin, std::size_t count,
                     std::uint64_t* masks) {
    std::fill(masks, masks + (count + wordBits - 1) / wordBits, 0);
    const std::size_t period = stacked.planeRows + 1, end = std::min(rowBegin + count, stacked.rows());
    // The first gap at or after rowBegin, then one every period rows.
    for (std::size_t gap = rowBegin + (stacked.planeRows + period - rowBegin % period) % period; gap < end;
         gap += period) {
        masks[(gap - rowBegin) / wordBits] |= std::uint64_t{1} << (gap - rowBegin) % wordBits;
    }
}

void unpackStacked(const StackedPlanes& stacked, const PackedStack& state, std::uint8_t* out) {
    const std::size_t rows = stacked.planeRows, columns = state.columns, perColumn = state.wordsPerColumn;
    const std::size_t alignedWords = (rows + wordBits - 1) / wordBits;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, stacked.planes),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          // A plane's rows of a column, moved down to bit 0 of a word, for the unpacking
                          // kernel.
                          const std::unique_ptr<std::uint64_t[]> aligned(new std::uint64_t[alignedWords]);
                          for (std::size_t plane = range.begin(); plane != range.end(); ++plane) {
                              const std::size_t offset = plane * (rows + 1), first = offset / wordBits,
                                                shift = offset % wordBits;
                              for (std::size_t c = 0; c < columns; ++c) {
                                  const std::uint64_t* words = state.column(0, c);
                                  for (std::size_t i = 0; i < alignedWords; ++i) {
                                      const std::size_t at = first + i;
                                      std::uint64_t word = at < perColumn ? words[at] >> shift : 0;
                                      if (shift && at + 1 < perColumn)
                                          word |= words[at + 1] << (wordBits - shift);
                                      aligned[i] = word;
                                  }
                                  bitPackingKernels().unpack(aligned.get(), rows,
                                                             out + (plane * columns + c) * rows);
                              }
                          }
                      });
}

}  // namespace nbrmapc::passes
