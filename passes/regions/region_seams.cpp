// What joins chunks labelled one by one: the label pairs along a seam, and each chunk's relabelling.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "nbrmapc_passes/connected_regions.hpp"

namespace nbrmapc::passes {

// Returns each pair of nonzero labels that touch across the seam once, the near label first, in
// ascending order. Both strides count labels, not bytes.
std::vector<std::pair<std::int32_t, std::int32_t>> seamLabelPairs(
    const std::int32_t* near, std::ptrdiff_t nearStride, const std::int32_t* far, std::ptrdiff_t farStride,
    std::size_t length, Connectivity connectivity) {
    // With eight, a pixel also touches the diagonal neighbours of the one it faces, hence one step
    // to either side.
    const std::ptrdiff_t reach = connectivity == Connectivity::eight ? 1 : 0;
    // Signed, because k - reach is -1 at the first pixel; an unsigned value would wrap around
    // before std::max could clamp it.
    const auto n = static_cast<std::ptrdiff_t>(length);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const std::int32_t a = near[k * nearStride];
        if (a == 0) continue;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, k - reach); j <= std::min(n - 1, k + reach);
             ++j) {
            const std::int32_t b = far[j * farStride];
            // A component along the seam gives the same pair pixel after pixel.
            if (b != 0 && (pairs.empty() || pairs.back() != std::make_pair(a, b))) pairs.emplace_back(a, b);
        }
    }
    // The check against the last pair misses repeats that are not adjacent. Near labels 1, 2, 1
    // facing 5, 5, 5 with four-connectivity give (1, 5), (2, 5), (1, 5); sorting brings the equal
    // pairs together, as std::unique needs.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

namespace {

// out = table[labels]; `what` starts the message of a label outside the table.
template <class Value>
void lookUpLabels(const LabelImage& labels, const Value* table, std::size_t tableSize, Value* outData,
                  std::ptrdiff_t outRowStride, const char* what) {
    const auto at = [&](std::size_t r, std::size_t c) {
        return labels.data[static_cast<std::ptrdiff_t>(r) * labels.rowStride +
                           static_cast<std::ptrdiff_t>(c) * labels.columnStride];
    };
    const auto inTable = [&](std::int32_t label) {
        return label >= 0 && static_cast<std::size_t>(label) < tableSize;
    };
    // The row count stands for no bad row, since real rows are all below it.
    std::atomic<std::size_t> firstBadRow{labels.rows};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, labels.rows, 8),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                          for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
                              Value* row = outData + static_cast<std::ptrdiff_t>(r) * outRowStride;
                              const std::int32_t* in = labels.data + static_cast<std::ptrdiff_t>(r) * labels.rowStride;
                              bool bad = false;
                              // One unsigned comparison finds a negative label too.
                              const auto lookUp = [&](std::int32_t label) {
                                  const bool inside = static_cast<std::uint32_t>(label) < tableSize;
                                  bad |= !inside;
                                  // A label outside the table writes 0 and never reads the table.
                                  // The pass goes on, so the output has been written in full even
                                  // when the function throws afterwards.
                                  return inside ? table[label] : Value{0};
                              };
                              if (labels.columnStride == 1) {  // the common layout, read without a multiply
                                  for (std::size_t c = 0; c < labels.columns; ++c) row[c] = lookUp(in[c]);
                              } else {
                                  for (std::size_t c = 0; c < labels.columns; ++c) row[c] = lookUp(at(r, c));
                              }
                              if (!bad) continue;
                              std::size_t seen = firstBadRow.load();
                              // Keeps the smallest bad row. A failed exchange reloads `seen`, and
                              // the loop ends once another task has stored a smaller row. If rows
                              // 40 and 12 are both bad, 12 remains whichever comes first, so the
                              // message does not depend on scheduling.
                              while (r < seen && !firstBadRow.compare_exchange_weak(seen, r)) {
                              }
                          }
                      });
    if (firstBadRow.load() == labels.rows) return;
    // No column bound is needed, because the recorded row holds at least one label that failed the
    // lookup. The input is read again here, so the output must not overlap it.
    for (std::size_t c = 0;; ++c) {
        const std::int32_t label = at(firstBadRow.load(), c);
        if (!inTable(label)) {
            throw std::out_of_range(std::string(what) + ": label " + std::to_string(label) +
                                    " is outside the table of " + std::to_string(tableSize) + " entries");
        }
    }
}

}  // namespace

// Label 0 is looked up like the others: table[0] decides what the background becomes, and with an
// empty table even a 0 throws.
void relabelRegions(const LabelImage& labels, const std::int32_t* table, std::size_t tableSize,
                    const LabelOutput& out) {
    lookUpLabels(labels, table, tableSize, out.data, out.rowStride, "relabel");
}

}  // namespace nbrmapc::passes
