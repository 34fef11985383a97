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

// Row r of `above` is row r - 1 of the column, row r of `below` is row r + 1: each
// word takes one bit from its neighbour word, p[-1] and p[words] included.
void shiftRows(const std::uint64_t* p, std::uint64_t* above, std::uint64_t* below, std::size_t words) {
    const D d;
    if (above) {
        for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
            const V v =
                hn::Or(hn::ShiftLeft<1>(hn::LoadU(d, p + i)), hn::ShiftRight<63>(hn::LoadU(d, p + i - 1)));
            hn::StoreU(v, d, above + i);
        }
    }
    if (below) {
        for (std::size_t i = 0; i < words; i += hn::Lanes(d)) {
            const V v =
                hn::Or(hn::ShiftRight<1>(hn::LoadU(d, p + i)), hn::ShiftLeft<63>(hn::LoadU(d, p + i + 1)));
            hn::StoreU(v, d, below + i);
        }
    }
}

// Word batches down the columns, and in each batch the columns left to right with
// a ring of three prepared columns, so that each column is shifted once per batch.
void RunPass(const TableProgram::Compiled& compiled, const ConstPackedPlane& in, const PackedPlane& out,
             bool outsideSet) {
    const Program& program = compiled.program;
    const PassLayout layout(in, outsideSet, compiled.entryCount == 512, program, hn::Lanes(D()));
    PassScratch& scratch = passScratch(layout, program);
    std::uint64_t* const* slots = scratch.slots.data();
    for (std::size_t w0 = 0; w0 < layout.rowWords; w0 += layout.batchWords) {
        const BatchExtent batch = layout.batch(w0);
        const auto prepare = [&](std::ptrdiff_t column) {
            ColumnWindow& window = scratch.ring[static_cast<std::size_t>(column + 1) % 3];
            if (layout.stageColumn(window, column, batch, scratch)) {
                shiftRows(window.centre, window.above, window.below, batch.vectorWords);
            }
        };
        prepare(-1);
        prepare(0);
        for (std::size_t c = 0; c < in.columns; ++c) {
            prepare(static_cast<std::ptrdiff_t>(c) + 1);
            std::uint64_t* column = out.words + c * out.wordsPerColumn;
            scratch.bindInputs(c, batch.last ? scratch.lastOutput : column + w0, program.outputSlot());
            runProgram(program, slots, batch.vectorWords);
            if (batch.last) layout.finishLastBatch(scratch.lastOutput, column, batch);
        }
    }
    layout.clearPaddingWords(out);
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
