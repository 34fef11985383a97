// The footprint steps' column kernels compiled for every CPU target, and the choice among them at run time.
// This file is compiled once and includes itself once per target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "footprint/footprint_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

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

// A column read `rows` rows further down (up, when negative): the vector of words i .. of the
// shifted column, from the words of `from` that hold its bits.
struct ShiftedColumn {
    const std::uint64_t* from;
    int right;  // bits each word moves down to its least significant end; 0: whole words

    ShiftedColumn(const std::uint64_t* column, std::ptrdiff_t rows)
        : from(column + (rows >= 0 ? rows / 64 : -((63 - rows) / 64))),
          right(static_cast<int>(rows - (from - column) * 64)) {}

    HWY_INLINE V at(D d, std::size_t i) const {
        return hn::Or(hn::ShiftRightSame(hn::LoadU(d, from + i), right),
                      hn::ShiftLeftSame(hn::LoadU(d, from + i + 1), 64 - right));
    }
};

// out = out combined with `column` shifted by `rows`, word by word.
template <class Op>
HWY_INLINE void combineShifted(Op op, std::uint64_t* out, const std::uint64_t* column, std::ptrdiff_t rows,
                               std::size_t words) {
    const D d;
    const ShiftedColumn shifted(column, rows);
    if (shifted.right == 0) {
        for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
            hn::StoreU(op(hn::LoadU(d, out + i), hn::LoadU(d, shifted.from + i)), d, out + i);
        }
        return;
    }
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        hn::StoreU(op(hn::LoadU(d, out + i), shifted.at(d, i)), d, out + i);
    }
}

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
    const ShiftedColumn shifted(column, rows);
    if (shifted.right == 0) {
        for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
            hn::StoreU(op(hn::LoadU(d, column + i), hn::LoadU(d, shifted.from + i)), d, out + i);
        }
        return;
    }
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        hn::StoreU(op(hn::LoadU(d, column + i), shifted.at(d, i)), d, out + i);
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

// The term's rows of `source` combined into out: short runs row by row, long ones by doubling,
// the doublings shared by every run of the term.
template <class Op>
HWY_INLINE void combineTermRows(Op op, const ColumnTerm& term, const std::uint64_t* source,
                                const StepScratch& scratch, std::uint64_t* out, std::size_t words) {
    std::size_t doublings = 0;  // powers[1 .. doublings] hold runs of source's rows
    std::size_t lastLength = 0;
    const std::uint64_t* lastRun = nullptr;
    for (const RowRun& run : term.rows) {
        if (!doubled(run)) {
            for (std::size_t k = 0; k < run.length; ++k) {
                combineShifted(op, out, source, run.first + static_cast<std::ptrdiff_t>(k), words);
            }
            continue;
        }
        if (run.length != lastLength) {
            std::size_t level = 0;
            while ((std::size_t{2} << level) <= run.length) ++level;
            for (; doublings < level; ++doublings) {
                const std::uint64_t* half = doublings == 0 ? source : scratch.powers[doublings];
                doubleRows(op, scratch.powers[doublings + 1], half, std::ptrdiff_t{1} << doublings,
                           scratch.above, words);
            }
            const std::size_t power = std::size_t{1} << level;
            lastRun = scratch.powers[level];
            if (run.length != power) {
                doubleRows(op, scratch.run, lastRun, static_cast<std::ptrdiff_t>(run.length - power),
                           scratch.above, words);
                lastRun = scratch.run;
            }
            lastLength = run.length;
        }
        combineShifted(op, out, lastRun, run.first, words);
    }
}

template <class Op>
HWY_INLINE void stepColumnOf(Op op, const FootprintStep& step, const TermSources* sources,
                             const StepScratch& scratch, std::uint64_t* out, std::size_t words) {
    const D d;
    const V identity = hn::Set(d, Op::identity);
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) hn::StoreU(identity, d, out + i);
    for (std::size_t t = 0; t < step.terms.size(); ++t) {
        const std::uint64_t* source = sources[t].first;
        if (sources[t].second) {
            combineColumns(op, scratch.term, source, sources[t].second, words);
            source = scratch.term;
        }
        combineTermRows(op, step.terms[t], source, scratch, out, words);
    }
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
    static const FootprintKernels kernels = {hn::Lanes(D()), Combine, StepColumn};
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
