// A footprint step compiled: runs of neighbouring columns, gathered by the rows they lie on.
#pragma once

#include <cstddef>
#include <vector>

#include "nbrmapc_passes/footprint_steps.hpp"

namespace nbrmapc::passes {

// Row offsets first, first + 1, ..., first + length - 1: along a column, the packed bits' axis.
struct RowRun {
    std::ptrdiff_t first;
    std::size_t length;
};

// Runs of up to this many rows cost one shifted combination a row; longer ones are built by
// doubling (a run of 2n is a run of n combined with itself shifted by n), which costs about
// log2(length) + 2 and is cheaper from 4 rows on.
constexpr std::size_t kLongestDirectRun = 3;
inline bool doubled(const RowRun& run) { return run.length > kLongestDirectRun; }

// `length` neighbouring columns from column offset `firstColumn` on, at each row offset of
// `rows`. Their combination comes from the column ring of `level`, whose column y holds columns
// y .. y + 2^level - 1 combined: the ring's column at the run's start, and (when the run is not
// a power of two long) its column that ends where the run ends.
struct ColumnTerm {
    std::ptrdiff_t firstColumn;
    std::size_t length;
    std::size_t level;
    std::vector<RowRun> rows;  // long runs last, runs of one length together

    bool combinesTwo() const { return length != std::size_t{1} << level; }
};

// A shifted read of an output column: column `source` of the step's columns read `rows` rows
// further down (up, when negative). The step's columns are its terms' combined columns, term t
// at t, then its work columns, work column k at terms.size() + k.
struct ShiftedRead {
    std::size_t source;
    std::ptrdiff_t rows;
};

// How far a step reads from the pixel it computes, in each direction (never negative).
struct StepReach {
    std::size_t above = 0, below = 0;  // rows before and after, along a column
    std::size_t left = 0, right = 0;   // columns before and after
};

struct FootprintStep {
    Morphology morphology;
    std::vector<ColumnTerm> terms;  // none: every pixel is the combination of nothing
    std::size_t levels = 0;         // the highest column level a term uses
    std::size_t rowLevels = 0;      // the highest doubling of a row run
    std::size_t longestShift = 0;   // the furthest any shifted read reaches, in rows
    // Columns the step's kernel keeps while it computes an output column, in the order it fills
    // them: term by term, the term's combined columns when it is not a power of two long, then
    // each of its long runs' combination of rows (one for all its runs of one length).
    std::size_t workColumns = 0;
    // Every read the output column combines, those of whole words first (`alignedReads` of them).
    std::vector<ShiftedRead> reads;
    std::size_t alignedReads = 0;
    StepReach reach;

    // Columns a step keeps in reach at once: the footprint's width about its origin.
    std::size_t columnSpan() const { return reach.left + reach.right + 1; }
};

// The step's pixel at (r, c) combines the pixels at (r + dr, c + dc) over the offsets of the
// footprint's set cells: AND for an erosion, OR for a dilation (whose offsets are reflected).
FootprintStep compileFootprintStep(const FootprintCells& footprint, Morphology morphology);

}  // namespace nbrmapc::passes
