// The packed pass compiled for every CPU target, and the choice among them at run time.
// This file is compiled once and includes itself once per target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/packed_pass_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cstring>
#include <type_traits>

#include "kernels/fused_pass-inl.hpp"
#include "kernels/packed_pass_kernels.hpp"
#include "kernels/pass_layout.hpp"
#include "program/compiled_program.hpp"

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<std::uint64_t>;
using V = hn::Vec<D>;

// s ? yes : no, bit by bit. Highway's IfVecThenElse is a bitwise select only where it is one
// ternary-logic instruction (AVX-512); elsewhere it reads whole lanes as masks.
HWY_INLINE V bitSelect(V s, V yes, V no) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    return hn::IfVecThenElse(s, yes, no);
#else
    return hn::Or(hn::And(s, yes), hn::AndNot(s, no));
#endif
}

// The instructions as functors, so that one loop per operand count serves them all.
struct SelectOp {
    HWY_INLINE V operator()(V s, V yes, V no) const { return bitSelect(s, yes, no); }
};
struct AndOp {
    HWY_INLINE V operator()(V a, V b) const { return hn::And(a, b); }
};
struct OrOp {
    HWY_INLINE V operator()(V a, V b) const { return hn::Or(a, b); }
};
struct AndNotOp {  // Highway's AndNot complements its first operand
    HWY_INLINE V operator()(V a, V b) const { return hn::AndNot(b, a); }
};
struct OrNotOp {
    HWY_INLINE V operator()(V a, V b) const { return hn::Or(a, hn::Not(b)); }
};
struct XorOp {
    HWY_INLINE V operator()(V a, V b) const { return hn::Xor(a, b); }
};
struct NotOp {
    HWY_INLINE V operator()(V a) const { return hn::Not(a); }
};
struct CopyOp {
    HWY_INLINE V operator()(V a) const { return a; }
};

// Every loop runs over `words`, a whole number of vectors; an output may be one of its operands.
template <class Op>
HWY_INLINE void unary(Op op, std::uint64_t* out, const std::uint64_t* a, std::size_t words) {
    const D d;
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) hn::StoreU(op(hn::LoadU(d, a + i)), d, out + i);
}
template <class Op>
HWY_INLINE void binary(Op op, std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                       std::size_t words) {
    const D d;
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        hn::StoreU(op(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, out + i);
    }
}
template <class Op>
HWY_INLINE void ternary(Op op, std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                        const std::uint64_t* c, std::size_t words) {
    const D d;
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        hn::StoreU(op(hn::LoadU(d, a + i), hn::LoadU(d, b + i), hn::LoadU(d, c + i)), d, out + i);
    }
}

struct Sum {
    V sum;
    V carry;
};
HWY_INLINE Sum halfAdder(V x, V y) { return {hn::Xor(x, y), hn::And(x, y)}; }
// The carry is z where x and y differ, and x (equal to y) where they agree.
HWY_INLINE Sum fullAdder(V x, V y, V z) {
    const V partial = hn::Xor(x, y);
    return {hn::Xor(partial, z), bitSelect(partial, z, x)};
}

// The count of set pixels among the nine as four bit planes, in registers, from
// each column's two-bit sum of its three pixels (input slots 0, 3, 6: the low bits;
// 2, 5, 8: the carries).
void countNeighbourhood(std::uint64_t* const* slots, std::size_t words) {
    const D d;
    for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
        const auto in = [&](unsigned k) { return hn::LoadU(d, slots[k] + i); };
        const Sum ones = fullAdder(in(0), in(3), in(6));
        const Sum twos = fullAdder(in(2), in(5), in(8));  // and ones.carry, of weight 2 as well
        const Sum twosAndOnes = halfAdder(twos.sum, ones.carry);
        const Sum fours = halfAdder(twos.carry, twosAndOnes.carry);
        hn::StoreU(ones.sum, d, slots[Program::kCountSlots] + i);
        hn::StoreU(twosAndOnes.sum, d, slots[Program::kCountSlots + 1] + i);
        hn::StoreU(fours.sum, d, slots[Program::kCountSlots + 2] + i);
        hn::StoreU(fours.carry, d, slots[Program::kCountSlots + 3] + i);
    }
}

void runProgram(const Program& program, std::uint64_t* const* slots, std::size_t words) {
    if (program.countsNeighbourhood) countNeighbourhood(slots, words);
    for (const Instruction& in : program.instructions) {
        std::uint64_t* out = slots[in.dest];
        const std::uint64_t* a = slots[in.a];
        switch (in.opcode) {
            case Opcode::select: ternary(SelectOp(), out, a, slots[in.b], slots[in.c], words); break;
            case Opcode::andOp: binary(AndOp(), out, a, slots[in.b], words); break;
            case Opcode::orOp: binary(OrOp(), out, a, slots[in.b], words); break;
            case Opcode::andNot: binary(AndNotOp(), out, a, slots[in.b], words); break;
            case Opcode::orNot: binary(OrNotOp(), out, a, slots[in.b], words); break;
            case Opcode::xorOp: binary(XorOp(), out, a, slots[in.b], words); break;
            case Opcode::notOp: unary(NotOp(), out, a, words); break;
            case Opcode::copy: unary(CopyOp(), out, a, words); break;
        }
    }
}

// Word i of a staged column from the column's word and the words above and below
// it (the word shifted down a row, and up): those two, or the sum of all three.
template <class W>
HWY_INLINE void storeStaged(const PassLayout& layout, W above, W centre, W below, std::uint64_t* toCentre,
                            std::uint64_t* toAbove, std::uint64_t* toBelow, std::size_t i) {
    const D d;
    if constexpr (std::is_same_v<W, V>) {
        hn::StoreU(centre, d, toCentre + i);
        if (layout.sumsColumns) {
            const Sum sum = fullAdder(above, centre, below);
            hn::StoreU(sum.sum, d, toAbove + i);
            hn::StoreU(sum.carry, d, toBelow + i);
            return;
        }
        if (layout.reducesColumns) {
            if (layout.needAbove) hn::StoreU(hn::And(hn::And(above, centre), below), d, toAbove + i);
            if (layout.needBelow) hn::StoreU(hn::Or(hn::Or(above, centre), below), d, toBelow + i);
            return;
        }
        if (layout.needAbove) hn::StoreU(above, d, toAbove + i);
        if (layout.needBelow) hn::StoreU(below, d, toBelow + i);
    } else {
        toCentre[i] = centre;
        toAbove[i] = layout.sumsColumns      ? above ^ centre ^ below
                     : layout.reducesColumns ? above & centre & below
                                             : above;
        toBelow[i] = layout.sumsColumns      ? (above & centre) | (below & (above ^ centre))
                     : layout.reducesColumns ? above | centre | below
                                             : below;
    }
}

// Words [lo, hi) of the block of a column, where every word read lies in the
// column and needs nothing filled in.
void stagePlainWords(const PassLayout& layout, const std::uint64_t* p, std::uint64_t* centre,
                     std::uint64_t* above, std::uint64_t* below, std::size_t lo, std::size_t hi) {
    const D d;
    const std::size_t n = hn::Lanes(d);
    const auto one = [&](std::size_t i) {
        const V v = hn::LoadU(d, p + i);
        const V up = hn::Or(hn::ShiftLeft<1>(v), hn::ShiftRight<63>(hn::LoadU(d, p + i - 1)));
        const V down = hn::Or(hn::ShiftRight<1>(v), hn::ShiftLeft<63>(hn::LoadU(d, p + i + 1)));
        storeStaged(layout, up, v, down, centre, above, below, i);
    };
    if (hi < lo + n) {  // too few for a vector: word by word
        for (std::size_t i = lo; i < hi; ++i) {
            storeStaged(layout, p[i] << 1 | p[i - 1] >> 63, p[i], p[i] >> 1 | p[i + 1] << 63, centre, above,
                        below, i);
        }
        return;
    }
    std::size_t i = lo;
    for (; i + n <= hi; i += n) one(i);
    if (i < hi) one(hi - n);  // the last vector overlaps the one before; both write the same words
}

// Staged columns first .. first + count - 1 of the block, from plane columns
// column .. column + count - 1 (outside the plane where beyond it).
void stageColumns(const PassLayout& layout, PassScratch& scratch, const RowBlock& block,
                  std::ptrdiff_t column, std::size_t first, std::size_t count, std::size_t columns) {
    const D d;
    for (std::size_t k = 0; k < count; ++k) {
        const std::ptrdiff_t x = column + static_cast<std::ptrdiff_t>(k);
        const std::size_t at = (first + k) * block.stride;
        std::uint64_t* centre = scratch.centre + at;
        std::uint64_t* above = scratch.above + at;
        std::uint64_t* below = scratch.below + at;
        if (x < 0 || static_cast<std::size_t>(x) >= columns) {
            const V fill = hn::Set(d, layout.fill);
            for (std::size_t i = 0; i < block.stride; i += hn::Lanes(d)) {
                hn::StoreU(fill, d, centre + i);
                hn::StoreU(fill, d, above + i);
                hn::StoreU(fill, d, below + i);
            }
            continue;
        }
        const std::uint64_t* words = layout.columnWords(static_cast<std::size_t>(x));
        const std::size_t lo = layout.plainFrom(block);
        const std::size_t hi = std::max(lo, layout.plainTo(block));
        stagePlainWords(layout, words + block.first, centre, above, below, lo, hi);
        // The column's first and last words, with the outside beyond them.
        const auto edge = [&](std::size_t i) {
            const auto w = static_cast<std::ptrdiff_t>(block.first + i);
            const std::uint64_t v = layout.wordAt(words, w);
            storeStaged(layout, v << 1 | layout.wordAt(words, w - 1) >> 63, v,
                        v >> 1 | layout.wordAt(words, w + 1) << 63, centre, above, below, i);
        };
        for (std::size_t i = 0; i < lo; ++i) edge(i);
        for (std::size_t i = hi; i < block.words; ++i) edge(i);
    }
}

// Staged columns `from` and `from + 1` become columns 0 and 1, for the next run along.
void keepLastTwo(PassScratch& scratch, const RowBlock& block, std::size_t from) {
    for (std::uint64_t* staged : {scratch.centre, scratch.above, scratch.below}) {
        std::copy(staged + from * block.stride, staged + (from + 2) * block.stride, staged);
    }
}

// Blocks of rows down the plane; in each, runs of columns left to right, every run
// one pass of the program over the staged columns. Columns staged for one run
// serve the next as its left neighbours.
void interpretProgram(const Program& program, const PassLayout& layout, const ConstPackedPlane& in,
                      const PackedPlane& out) {
    PassScratch& scratch = passScratch(layout, program);
    for (std::size_t first = 0; first < layout.rowWords; first += layout.blockWords) {
        const RowBlock block = layout.rows(first);
        const std::size_t perRun = layout.columnsPerRun(block);
        const bool inPlace = layout.writesInPlace(block, out);
        stageColumns(layout, scratch, block, -1, 0, 2, in.columns);
        for (std::size_t c = 0; c < in.columns;) {
            const std::size_t run = std::min(perRun, in.columns - c);
            stageColumns(layout, scratch, block, static_cast<std::ptrdiff_t>(c) + 1, 2, run, in.columns);
            std::uint64_t* column = out.words + c * out.wordsPerColumn;
            scratch.bindInputs(layout.threeByThree, block.stride, inPlace ? column : scratch.output,
                               program.outputSlot());
            runProgram(program, scratch.slots.data(), run * block.stride);
            if (!inPlace) {
                for (std::size_t j = 0; j < run; ++j) {
                    const std::uint64_t* result = scratch.output + j * block.stride;
                    std::copy(result, result + block.words, column + j * out.wordsPerColumn + first);
                }
            }
            c += run;
            if (c < in.columns) keepLastTwo(scratch, block, run);
        }
    }
    layout.clearPadding(out);
}

// The table's fused rule where it has one (unless `interpreted`), else its program; and whether
// the compared columns changed.
bool RunPass(const TableProgram::Compiled& compiled, const ConstPackedPlane& in, const PackedPlane& out,
             bool outsideSet, ComparedColumns compared, bool interpreted) {
    const Program& program = compiled.program;
    const PassLayout layout(in, outsideSet, compiled.entryCount == 512, program, hn::Lanes(D()));
    switch (interpreted ? FusedRule::none : compiled.fusedRule) {
        case FusedRule::life: return fused::fusedPass<LifeRule>(layout, in, out, compared);
        case FusedRule::erosion: return fused::fusedPass<ErosionRule>(layout, in, out, compared);
        case FusedRule::dilation: return fused::fusedPass<DilationRule>(layout, in, out, compared);
        case FusedRule::thinFirst: return fused::fusedPass<ThinFirstRule>(layout, in, out, compared);
        case FusedRule::thinSecond: return fused::fusedPass<ThinSecondRule>(layout, in, out, compared);
        case FusedRule::thinFirstTransposed:
            return fused::fusedPass<ThinFirstTransposedRule>(layout, in, out, compared);
        case FusedRule::thinSecondTransposed:
            return fused::fusedPass<ThinSecondTransposedRule>(layout, in, out, compared);
        case FusedRule::majority: return fused::fusedPass<MajorityRule>(layout, in, out, compared);
        case FusedRule::fill: return fused::fusedPass<FillRule>(layout, in, out, compared);
        case FusedRule::endpoints: return fused::fusedPass<EndpointsRule>(layout, in, out, compared);
        case FusedRule::perimeter: return fused::fusedPass<PerimeterRule>(layout, in, out, compared);
        case FusedRule::clean: return fused::fusedPass<CleanRule>(layout, in, out, compared);
        case FusedRule::branchpoints: return fused::fusedPass<BranchpointsRule>(layout, in, out, compared);
        case FusedRule::prune: return fused::fusedPass<PruneRule>(layout, in, out, compared);
        case FusedRule::skeletonFirst: return fused::fusedPass<SkeletonFirstRule>(layout, in, out, compared);
        case FusedRule::skeletonSecond:
            return fused::fusedPass<SkeletonSecondRule>(layout, in, out, compared);
        case FusedRule::none: break;
    }
    interpretProgram(program, layout, in, out);
    for (std::size_t c = compared.from; c < compared.to; ++c) {
        const std::size_t at = c * in.wordsPerColumn;
        if (std::memcmp(in.words + at, out.words + at, in.wordsPerColumn * sizeof(std::uint64_t)) != 0)
            return true;
    }
    return false;
}

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nbrmapc::passes {

HWY_EXPORT(RunPass);

namespace {

bool runPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out, bool outsideSet,
             ComparedColumns compared, bool interpreted) {
    if (in.rows == 0) {  // no rows, only padding: the kernel's edges would lie outside the plane
        std::fill(out.words, out.words + out.columns * out.wordsPerColumn, std::uint64_t{0});
        const std::uint64_t* from = in.words + compared.from * in.wordsPerColumn;
        const std::uint64_t* to = in.words + std::max(compared.from, compared.to) * in.wordsPerColumn;
        return std::any_of(from, to, [](std::uint64_t word) { return word != 0; });
    }
    return HWY_DYNAMIC_DISPATCH(RunPass)(program.compiled(), in, out, outsideSet, compared, interpreted);
}

}  // namespace

void runPackedPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                   bool outsideSet) {
    runPass(program, in, out, outsideSet, {}, false);
}

bool runPackedPassComparing(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                            bool outsideSet, ComparedColumns compared) {
    return runPass(program, in, out, outsideSet, compared, false);
}

void runInterpretedPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                        bool outsideSet) {
    runPass(program, in, out, outsideSet, {}, true);
}

}  // namespace nbrmapc::passes
#endif
