// The footprint steps' column kernels compiled for every CPU target, and the choice among them at run time.
// This file is compiled once and includes itself once per target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "footprint/footprint_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <type_traits>

#include "footprint/footprint_kernels.hpp"

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<std::uint64_t>;
using V = hn::Vec<D>;

// What a step combines its shifted columns with, and what combining nothing gives.
struct ErosionOp {
    static constexpr std::uint64_t identity = ~std::uint64_t{0};
    HWY_INLINE V operator()(V a, V b) const { return hn::And(a, b); }
};
struct DilationOp {
    static constexpr std::uint64_t identity = 0;
    HWY_INLINE V operator()(V a, V b) const { return hn::Or(a, b); }
};
static_assert(std::is_empty_v<ErosionOp> && std::is_empty_v<DilationOp>,
              "the kernels' policies carry no state");

// A column read `rows` rows further down (up, when negative).
HWY_INLINE ResolvedRead resolve(const std::uint64_t* column, std::ptrdiff_t rows) {
    const std::ptrdiff_t words = rows >= 0 ? rows / 64 : -((63 - rows) / 64);
    return {column + words, static_cast<int>(rows - words * 64)};
}

HWY_INLINE V shiftedAt(D d, const ResolvedRead& read, std::size_t i) {
    return hn::Or(hn::ShiftRightSame(hn::LoadU(d, read.from + i), read.right),
                  hn::ShiftLeftSame(hn::LoadU(d, read.from + i + 1), 64 - read.right));
}

// Two vectors make a block: every loop over a column's words runs a block at a time.
constexpr std::size_t kVectorsPerBlock = 2;

// out = column combined with itself shifted by `rows` (> 0): one doubling of a run of rows. It
// reads only down the column, so it is exact from `above` words before the first on, where the
// run's alignment reads it when the run starts above the row it computes.
template <class Op>
HWY_INLINE void doubleRows(Op op, std::uint64_t* out, const std::uint64_t* column, std::ptrdiff_t rows,
                           std::size_t above, std::size_t words) {
    const D d;
    out -= above;
    column -= above;
    words += above;
    const ResolvedRead shifted = resolve(column, rows);
    if (shifted.right == 0) {
        for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
            hn::StoreU(op(hn::LoadU(d, column + i), hn::LoadU(d, shifted.from + i)), d, out + i);
        }
        return;
    }
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        hn::StoreU(op(hn::LoadU(d, column + i), shiftedAt(d, shifted, i)), d, out + i);
    }
}

template <class Op>
HWY_INLINE void combineColumns(Op op, std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                               std::size_t words) {
    const D d;
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        hn::StoreU(op(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, out + i);
    }
}

// The term's long runs of rows of `source`, each doubled into the next work column (one for all
// the term's runs of its length), the doublings shared by all of them.
template <class Op>
HWY_INLINE void doubleTermRuns(Op op, const ColumnTerm& term, const std::uint64_t* source,
                               const StepScratch& scratch, std::size_t& work, std::size_t words) {
    std::size_t doublings = 0;  // powers[1 .. doublings] hold runs of source's rows
    std::size_t lastLength = 0;
    const auto power = [&](std::size_t level) { return level == 0 ? source : scratch.powers[level]; };
    for (const RowRun& run : term.rows) {
        if (!doubled(run) || run.length == lastLength) continue;
        std::size_t level = 0;
        while ((std::size_t{2} << level) <= run.length) ++level;
        // A run of a power of two doubles the one of half its length straight into its column.
        const std::size_t from = run.length == std::size_t{1} << level ? level - 1 : level;
        for (; doublings < from; ++doublings) {
            doubleRows(op, scratch.powers[doublings + 1], power(doublings), std::ptrdiff_t{1} << doublings,
                       scratch.above, words);
        }
        doubleRows(op, scratch.work[work++], power(from),
                   static_cast<std::ptrdiff_t>(run.length - (std::size_t{1} << from)), scratch.above, words);
        lastLength = run.length;
    }
}

// out = every read combined, a block at a time in registers.
template <class Op>
HWY_INLINE void combineReads(Op op, const ResolvedRead* reads, std::size_t aligned, std::size_t count,
                             std::uint64_t* out, std::size_t words) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    const V identity = hn::Set(d, Op::identity);
    for (std::size_t i = 0; i < words; i += kVectorsPerBlock * n) {
        V a = identity, b = identity;
        for (std::size_t k = 0; k < aligned; ++k) {
            a = op(a, hn::LoadU(d, reads[k].from + i));
            b = op(b, hn::LoadU(d, reads[k].from + i + n));
        }
        for (std::size_t k = aligned; k < count; ++k) {
            a = op(a, shiftedAt(d, reads[k], i));
            b = op(b, shiftedAt(d, reads[k], i + n));
        }
        hn::StoreU(a, d, out + i);
        hn::StoreU(b, d, out + i + n);
    }
}

template <class Op>
HWY_INLINE void stepColumnOf(Op op, const FootprintStep& step, const TermSources* sources,
                             const StepScratch& scratch, std::uint64_t* out, std::size_t words) {
    const std::size_t terms = step.terms.size();
    std::size_t work = 0;
    for (std::size_t t = 0; t < terms; ++t) {
        const std::uint64_t* source = sources[t].first;
        if (sources[t].second) {
            // From `above` words before the first on, as the doublings and reads up the column
            // read it there: a work column may hold another step's doubling there.
            std::uint64_t* column = scratch.work[work++];
            combineColumns(op, column - scratch.above, source - scratch.above,
                           sources[t].second - scratch.above, scratch.above + words);
            source = column;
        }
        scratch.columns[t] = source;
        doubleTermRuns(op, step.terms[t], source, scratch, work, words);
    }
    for (std::size_t k = 0; k < work; ++k) scratch.columns[terms + k] = scratch.work[k];
    for (std::size_t k = 0; k < step.reads.size(); ++k) {
        scratch.reads[k] = resolve(scratch.columns[step.reads[k].source], step.reads[k].rows);
    }
    combineReads(op, scratch.reads, step.alignedReads, step.reads.size(), out, words);
}

void Combine(Morphology morphology, std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
             std::size_t words) {
    if (morphology == Morphology::dilation) {
        combineColumns(DilationOp(), out, a, b, words);
    } else {
        combineColumns(ErosionOp(), out, a, b, words);
    }
}

void StepColumn(const FootprintStep& step, const TermSources* sources, const StepScratch& scratch,
                std::uint64_t* out, std::size_t words) {
    if (step.morphology == Morphology::dilation) {
        stepColumnOf(DilationOp(), step, sources, scratch, out, words);
    } else {
        stepColumnOf(ErosionOp(), step, sources, scratch, out, words);
    }
}

const FootprintKernels* TargetFootprintKernels() {
    static const FootprintKernels kernels = {kVectorsPerBlock * hn::Lanes(D()), Combine, StepColumn};
    return &kernels;
}

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nbrmapc::passes {

HWY_EXPORT(TargetFootprintKernels);

const FootprintKernels& footprintKernels() { return *HWY_DYNAMIC_DISPATCH(TargetFootprintKernels)(); }

}  // namespace nbrmapc::passes
#endif
