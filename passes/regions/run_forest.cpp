// Runs found by bit scans, linked strip by strip in parallel, the strips then joined in order.
#include "regions/run_forest.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/threads_available.hpp"
#include "regions/strip_borders.hpp"

namespace nbrmapc::passes::regions {
namespace {

// Bit c of the result is set where column c starts or ends a run of the row's word `x`:
// where a bit differs from the one before it, `carry` being the previous word's last bit.
std::uint64_t transitions(std::uint64_t x, std::uint64_t carry) { return x ^ (x << 1 | carry); }

// The runs of a row: the bits set whose left neighbour is clear.
[[gnu::always_inline]] inline std::size_t countRunStarts(const std::uint64_t* row, std::size_t words) {
    std::size_t count = 0;
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        count += static_cast<std::size_t>(__builtin_popcountll(row[w] & ~(row[w] << 1 | carry)));
        carry = row[w] >> 63;
    }
    return count;
}

#if defined(__x86_64__)
// The build targets every x86-64, whose first CPUs had no population count instruction; the
// generic count is a library call per word.
[[gnu::target("popcnt")]] std::size_t countRunStartsWithPopcnt(const std::uint64_t* row, std::size_t words) {
    return countRunStarts(row, words);
}
#endif

std::size_t runsOfRow(const std::uint64_t* row, std::size_t words) {
#if defined(__x86_64__)
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    if (popcnt) return countRunStartsWithPopcnt(row, words);
#endif
    return countRunStarts(row, words);
}

// Writes the row's runs as begin, end, begin, end, ...: every transition in turn, the first
// a begin. A run still open at the row's end ends there.
void writeRuns(const std::uint64_t* row, std::size_t words, std::size_t columns, std::uint32_t* edges) {
    std::size_t k = 0;
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t t = transitions(row[w], carry); t != 0; t &= t - 1) {
            edges[k++] = static_cast<std::uint32_t>(64 * w + static_cast<std::size_t>(__builtin_ctzll(t)));
        }
        carry = row[w] >> 63;
    }
    if (k % 2 == 1) edges[k] = static_cast<std::uint32_t>(columns);
}

// The root of x's tree inside a strip, halving the path on the way.
std::uint32_t findRoot(std::uint32_t* parent, std::uint32_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

}  // namespace

std::vector<std::size_t> stripStartsFor(std::size_t rows, std::size_t stripRows) {
    if (stripRows == 0) {
        const std::size_t threads = threadsAvailable();
        stripRows = std::max<std::size_t>(32, (rows + 4 * threads - 1) / (4 * threads));
    }
    std::vector<std::size_t> starts;
    for (std::size_t r = 0; r < rows; r += stripRows) starts.push_back(r);
    starts.push_back(rows);
    if (rows == 0) starts.insert(starts.begin(), 0);  // one empty strip
    return starts;
}

RunForest::RunForest(const PackedRows& bits, Connectivity connectivity, std::size_t stripRows)
    : rows_(bits.rows()),
      columns_(bits.columns()),
      eight_(connectivity == Connectivity::eight),
      stripStarts_(stripStartsFor(bits.rows(), stripRows)) {
    if (columns_ > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("connected regions: more columns than a 32-bit index counts");
    }
    countRuns(bits);
    edges_ = ScratchArray<std::uint32_t>(2 * std::size_t{runCount()});
    parent_ = ScratchArray<std::uint32_t>(runCount());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, stripCount(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t s = range.begin(); s < range.end(); ++s) buildStrip(bits, s);
                      });
    joinStrips();
}

void RunForest::countRuns(const PackedRows& bits) {
    rowStarts_.assign(rows_ + 1, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, rows_, 64), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t r = range.begin(); r < range.end(); ++r) {
                rowStarts_[r + 1] = static_cast<std::uint32_t>(runsOfRow(bits.row(r), bits.wordsPerRow()));
            }
        });
    // A row holds at most 2^31 runs, so one row's count always fits; the sum may not.
    std::uint64_t total = 0;
    for (std::size_t r = 1; r <= rows_; ++r) {
        total += rowStarts_[r];
        if (total >= std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("connected regions: more runs than a 32-bit index counts");
        }
        rowStarts_[r] = static_cast<std::uint32_t>(total);
    }
}

// Each run of a strip's row joins the tree of the first run above it that it touches, then
// links every other tree it touches there, the larger root under the smaller. Every pointer goes
// to a smaller run, so one pass in run order then points each run at its strip root. Then every run of
// the strip is pointed at its strip root.
void RunForest::buildStrip(const PackedRows& bits, std::size_t strip) {
    const std::size_t r0 = stripStarts_[strip], r1 = stripStarts_[strip + 1];
    for (std::size_t r = r0; r < r1; ++r) {
        writeRuns(bits.row(r), bits.wordsPerRow(), columns_, edges_.get() + 2 * std::size_t{rowStarts_[r]});
        if (r == r0) {
            for (std::uint32_t i = rowStarts_[r]; i < rowStarts_[r + 1]; ++i) parent_[i] = i;
        } else {
            linkToRowAbove(r);
        }
    }
    if (r0 == r1) return;
    for (std::uint32_t i = rowStarts_[r0]; i < rowStarts_[r1]; ++i) parent_[i] = parent_[parent_[i]];
}

// With eight, runs of neighbouring rows also touch where they meet only at a corner.
void RunForest::linkToRowAbove(std::size_t r) {
    std::uint32_t* const parent = parent_.get();
    const std::uint64_t reach = eight_ ? 1 : 0;
    const std::uint32_t aboveEnd = rowStarts_[r];
    std::uint32_t above = rowStarts_[r - 1];
    for (std::uint32_t here = rowStarts_[r]; here < rowStarts_[r + 1]; ++here) {
        const std::uint64_t begin = runBegin(here), end = runEnd(here) + reach;
        // A run above that ends before this one begins touches no run from here on.
        while (above < aboveEnd && runEnd(above) + reach <= begin) ++above;
        // The first run touched gives a pointer into its tree, as good as its root for a run that
        // touches nothing else; only a second tree needs the roots of both.
        std::uint32_t root = here;
        for (std::uint32_t k = above; k < aboveEnd && runBegin(k) < end; ++k) {
            if (root == here) {
                root = parent[k];
                continue;
            }
            const std::uint32_t a = findRoot(parent, root), b = findRoot(parent, k);  // both below `here`
            parent[std::max(a, b)] = std::min(a, b);
            root = std::min(a, b);
        }
        parent[here] = root;
    }
}

// Only strip roots change parent here, so every run keeps pointing at its strip root.
void RunForest::joinStrips() {
    joinedBits_.assign(std::size_t{runCount()} / 64 + 1, 0);
    for (const BorderLink& link : joinStripBorders(*this)) {
        parent_[link.stripRoot] = link.root;
        joined_.push_back(link.stripRoot);
        joinedBits_[link.stripRoot / 64] |= std::uint64_t{1} << (link.stripRoot % 64);
    }
}

}  // namespace nbrmapc::passes::regions
