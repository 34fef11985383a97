// The footprint steps' column kernels, on the best vector target of the CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "footprint/footprint_program.hpp"

namespace nbrmapc::passes {

// Every column a kernel reads or writes points at its first word of rows; the words before and
// after it (the column's pads) hold the outside and are read, never written. A kernel writes
// `words` words, a whole number of vectors.

// Where a term's combined columns come from, for one output column: the level's ring column at
// the run's start, and the one that ends where the run ends (null: the run is a power of two).
struct TermSources {
    const std::uint64_t* first;
    const std::uint64_t* second;
};

// Padded columns a step's kernel works in: its work columns (the step's workColumns of them) and
// the doublings of a term's rows (powers[k] holds runs of 2^k rows, k from 1 to the step's
// rowLevels). Doublings are computed from `above` words before the first word of rows on (a
// whole number of blocks, at most the columns' pad): a run that starts above a row reads them.
// `columns` and `reads` are room for the step's columns (terms and work columns) and its reads.
struct ResolvedRead {
    const std::uint64_t* from;  // the first word that holds bits of the read's first word
    int right;                  // how far each word moves towards its least significant end
};
struct StepScratch {
    std::uint64_t* const* work;
    std::uint64_t* const* powers;
    std::size_t above;
    const std::uint64_t** columns;
    ResolvedRead* reads;
};

struct FootprintKernels {
    std::size_t block;  // the words a kernel computes at a time; columns are whole blocks
    // out = a combined with b, word by word: AND for an erosion, OR for a dilation.
    void (*combine)(Morphology morphology, std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                    std::size_t words);
    // out = the step's output column: the terms' sources, each shifted along the column by every
    // row of the term, all combined.
    void (*stepColumn)(const FootprintStep& step, const TermSources* sources, const StepScratch& scratch,
                       std::uint64_t* out, std::size_t words);
};

// The kernels of the best target this CPU runs (or the one a test forced).
const FootprintKernels& footprintKernels();

}  // namespace nbrmapc::passes
