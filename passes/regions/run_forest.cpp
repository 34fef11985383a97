// Runs found by bit scans, linked strip by strip in parallel, the strips then joined in order.
#include "regions/run_forest.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace nbrmapc::passes::regions {
namespace {

// Bit c of the result is set where column c starts or ends a run of the row's word `x`:
// where a bit differs from the one before it, `carry` being the previous word's last bit.
std::uint64_t transitions(std::uint64_t x, std::uint64_t carry) { return x ^ (x << 1 | carry); }

std::size_t runsOfRow(const std::uint64_t* row, std::size_t words) {
    std::size_t count = 0;
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        count += static_cast<std::size_t>(__builtin_popcountll(row[w] & ~(row[w] << 1 | carry)));
        carry = row[w] >> 63;
    }
    return count;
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

// Runs of neighbouring rows touch where they overlap, or with eight where they are at most one
// column apart (meeting at a corner).
bool touch(std::uint64_t beginA, std::uint64_t endA, std::uint64_t beginB, std::uint64_t endB,
           std::uint64_t reach) {
    return beginA < endB + reach && beginB < endA + reach;
}

// Links the larger of two roots under the smaller; the find halves the path as it goes.
struct LocalLinks {
    std::uint32_t* parent;
    std::uint32_t find(std::uint32_t x) const {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void operator()(std::uint32_t a, std::uint32_t b) const {
        a = find(a);
        b = find(b);
        if (a < b) parent[b] = a;
        if (b < a) parent[a] = b;
    }
};

}  // namespace

std::vector<std::size_t> stripStartsFor(std::size_t rows, std::size_t stripRows) {
    if (stripRows == 0) {
        const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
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
    edges_.reset(new std::uint32_t[2 * std::size_t{runCount()}]);
    parent_.reset(new std::uint32_t[runCount()]);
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

// Links each row's runs to the touching runs of the row above (with eight, runs that meet
// only at a corner touch too), then points every run of the strip at its strip root.
void RunForest::buildStrip(const PackedRows& bits, std::size_t strip) {
    const LocalLinks link{parent_.get()};
    const std::uint32_t reach = eight_ ? 1 : 0;
    const std::size_t r0 = stripStarts_[strip], r1 = stripStarts_[strip + 1];
    for (std::size_t r = r0; r < r1; ++r) {
        writeRuns(bits.row(r), bits.wordsPerRow(), columns_, edges_.get() + 2 * std::size_t{rowStarts_[r]});
        for (std::uint32_t i = rowStarts_[r]; i < rowStarts_[r + 1]; ++i) parent_[i] = i;
        if (r == r0) continue;
        std::uint32_t above = rowStarts_[r - 1], here = rowStarts_[r];
        while (above < rowStarts_[r] && here < rowStarts_[r + 1]) {
            if (touch(runBegin(above), runEnd(above), runBegin(here), runEnd(here), reach)) link(above, here);
            // The run that ends first can touch nothing further on in the other row.
            if (runEnd(above) <= runEnd(here)) {
                ++above;
            } else {
                ++here;
            }
        }
    }
    if (r0 == r1) return;
    for (std::uint32_t i = rowStarts_[r0]; i < rowStarts_[r1]; ++i) parent_[i] = parent_[parent_[i]];
}

std::uint32_t RunForest::findAmongRoots(std::uint32_t stripRoot) {
    std::uint32_t x = stripRoot;
    while (parent_[x] != x) {
        parent_[x] = parent_[parent_[x]];
        x = parent_[x];
    }
    return x;
}

// Joins each strip's first row to the row above it, one border after another. Only strip roots
// change parent here, so every run keeps pointing at its strip root.
void RunForest::joinStrips() {
    const std::uint32_t reach = eight_ ? 1 : 0;
    joinedBits_.assign(std::size_t{runCount()} / 64 + 1, 0);
    for (std::size_t s = 1; s < stripCount(); ++s) {
        const std::size_t r = stripStarts_[s];
        std::uint32_t above = rowStarts_[r - 1], here = rowStarts_[r];
        while (above < rowStarts_[r] && here < rowStarts_[r + 1]) {
            if (touch(runBegin(above), runEnd(above), runBegin(here), runEnd(here), reach)) {
                const std::uint32_t a = findAmongRoots(parent_[above]), b = findAmongRoots(parent_[here]);
                if (a != b) {
                    parent_[std::max(a, b)] = std::min(a, b);
                    joined_.push_back(std::max(a, b));
                    joinedBits_[std::max(a, b) / 64] |= std::uint64_t{1} << (std::max(a, b) % 64);
                }
            }
            if (runEnd(above) <= runEnd(here)) {
                ++above;
            } else {
                ++here;
            }
        }
    }
    // Each joined root's parent is smaller than itself, so in ascending order each one's parent
    // already points at its root.
    std::sort(joined_.begin(), joined_.end());
    for (const std::uint32_t x : joined_) parent_[x] = parent_[parent_[x]];
}

}  // namespace nbrmapc::passes::regions
