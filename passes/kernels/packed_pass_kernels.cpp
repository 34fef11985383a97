// The packed pass compiled for every CPU target, and the choice among them at run time.
// This file is compiled once and includes itself once per target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/packed_pass_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include "kernels/pass_layout.hpp"
#include "program/compiled_program.hpp"

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<std::uint64_t>;
using V = hn::Vec<D>;

// The instructions as functors, so that one loop per operand count serves them all.
// Bit by bit. Highway's IfVecThenElse is a bitwise select only where it is one
// ternary-logic instruction (AVX-512); elsewhere it reads whole lanes as masks.
struct SelectOp {
    HWY_INLINE V operator()(V s, V yes, V no) const {
#if HWY_TARGET <= HWY_AVX3
        return hn::IfVecThenElse(s, yes, no);
#else
        return hn::Or(hn::And(s, yes), hn::AndNot(s, no));
#endif
    }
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

void runProgram(const Program& program, std::uint64_t* const* slots, std::size_t words) {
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

// Staged columns first .. first + count - 1 of the block, from plane columns
// column .. column + count - 1 (outside the plane where beyond it): the words, and
// the words shifted by a row each way. Every window is written before any is read
// back as vectors, which would wait for the stores that make it up.
void stageColumns(const PassLayout& layout, PassScratch& scratch, const RowBlock& block,
                  std::ptrdiff_t column, std::size_t first, std::size_t count, std::size_t columns) {
    const D d;
    for (std::size_t k = 0; k < count; ++k) {
        const std::ptrdiff_t x = column + static_cast<std::ptrdiff_t>(k);
        scratch.sources[k] = x < 0 || static_cast<std::size_t>(x) >= columns
                                 ? nullptr
                                 : layout.columnWords(static_cast<std::size_t>(x), block,
                                                      scratch.windows + k * (block.stride + 2));
    }
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = (first + k) * block.stride;
        const std::uint64_t* p = scratch.sources[k];
        if (p == nullptr) {
            const V fill = hn::Set(d, layout.fill);
            for (std::size_t i = 0; i < block.stride; i += hn::Lanes(d)) {
                hn::StoreU(fill, d, scratch.centre + at + i);
                hn::StoreU(fill, d, scratch.above + at + i);
                hn::StoreU(fill, d, scratch.below + at + i);
            }
            continue;
        }
        for (std::size_t i = 0; i < block.stride; i += hn::Lanes(d)) {
            hn::StoreU(hn::LoadU(d, p + i), d, scratch.centre + at + i);
        }
        if (layout.needAbove) {
            for (std::size_t i = 0; i < block.stride; i += hn::Lanes(d)) {
                const V v = hn::Or(hn::ShiftLeft<1>(hn::LoadU(d, p + i)),
                                   hn::ShiftRight<63>(hn::LoadU(d, p + i - 1)));
                hn::StoreU(v, d, scratch.above + at + i);
            }
        }
        if (layout.needBelow) {
            for (std::size_t i = 0; i < block.stride; i += hn::Lanes(d)) {
                const V v = hn::Or(hn::ShiftRight<1>(hn::LoadU(d, p + i)),
                                   hn::ShiftLeft<63>(hn::LoadU(d, p + i + 1)));
                hn::StoreU(v, d, scratch.below + at + i);
            }
        }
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
void RunPass(const TableProgram::Compiled& compiled, const ConstPackedPlane& in, const PackedPlane& out,
             bool outsideSet) {
    const Program& program = compiled.program;
    const PassLayout layout(in, outsideSet, compiled.entryCount == 512, program, hn::Lanes(D()));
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

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nbrmapc::passes {

HWY_EXPORT(RunPass);

void runPackedPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                   bool outsideSet) {
    HWY_DYNAMIC_DISPATCH(RunPass)(program.compiled(), in, out, outsideSet);
}

}  // namespace nbrmapc::passes
#endif
