// The fused pass of one rule: columns staged and combined in registers, only the output stored.
// Included once per target by packed_pass_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_PASSES_FUSED_PASS_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_PASSES_FUSED_PASS_INL_HPP_
#undef NBRMAPC_PASSES_FUSED_PASS_INL_HPP_
#else
#define NBRMAPC_PASSES_FUSED_PASS_INL_HPP_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/fused_rules-inl.hpp"
#include "kernels/packed_pass_kernels.hpp"
#include "kernels/pass_layout.hpp"

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {
namespace fused {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<std::uint64_t>;
using V = hn::Vec<D>;
using LaneIndices = decltype(hn::SetTableIndices(D(), static_cast<const std::int64_t*>(nullptr)));
constexpr std::size_t kMaxLanes = HWY_MAX_BYTES / sizeof(std::uint64_t);

// Bitwise operations on this target's vectors, for the rules.
struct VectorWordOps {
    using W = V;
    static HWY_INLINE W andOf(W a, W b) { return hn::And(a, b); }
    static HWY_INLINE W orOf(W a, W b) { return hn::Or(a, b); }
    static HWY_INLINE W xorOf(W a, W b) { return hn::Xor(a, b); }
    static HWY_INLINE W andNotOf(W a, W b) { return hn::AndNot(b, a); }  // Highway's complements its first
    static HWY_INLINE W orNotOf(W a, W b) { return hn::Or(a, hn::Not(b)); }
    static HWY_INLINE W notOf(W a) { return hn::Not(a); }
    // IfVecThenElse is a bitwise select only where it is one ternary-logic instruction (AVX-512);
    // elsewhere it reads whole lanes as masks.
    static HWY_INLINE W select(W s, W yes, W no) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
        return hn::IfVecThenElse(s, yes, no);
#else
        return hn::Or(hn::And(s, yes), hn::AndNot(s, no));
#endif
    }
};
static_assert(std::is_empty_v<VectorWordOps>);

// How one vector of a column's words is read. Words 1 to rowWords - 2 are plain: the words on
// either side lie in the column and need nothing filled in (the last word's bit 0 is a row).
// The first vector of a column has the outside above word 0, the last one the outside below
// the last word and in its padding bits. All three need rowWords > lanes.
struct PlainWords {
    static HWY_INLINE V centre(const std::uint64_t* p) { return hn::LoadU(D(), p); }
    static HWY_INLINE V before(const std::uint64_t* p, V) { return hn::LoadU(D(), p - 1); }
    static HWY_INLINE V after(const std::uint64_t* p, V) { return hn::LoadU(D(), p + 1); }
    static HWY_INLINE V output(V v) { return v; }
    static HWY_INLINE V asRead(const std::uint64_t*, V centre) { return centre; }
};

// The lane tables and masks of the first and last vectors, set once per pass.
struct EdgeVectors {
    explicit EdgeVectors(const PassLayout& layout) {
        const D d;
        const std::size_t n = hn::Lanes(d);
        HWY_ALIGN std::int64_t up[kMaxLanes], down[kMaxLanes];
        HWY_ALIGN std::uint64_t keep[kMaxLanes], padding[kMaxLanes];
        for (std::size_t k = 0; k < n; ++k) {
            // Lane k takes lane k - 1 (up) or k + 1 (down); the lane with none is replaced after.
            up[k] = k == 0 ? 0 : static_cast<std::int64_t>(k - 1);
            down[k] = static_cast<std::int64_t>(k + 1 < n ? k + 1 : k);
            keep[k] = k + 1 < n ? ~std::uint64_t{0} : layout.lastValid;
            padding[k] = k + 1 < n ? 0 : layout.fill & ~layout.lastValid;
        }
        fill = hn::Set(d, layout.fill);
        toPrevious = hn::SetTableIndices(d, up);
        toNext = hn::SetTableIndices(d, down);
        lastKept = hn::Load(d, keep);
        lastPadding = hn::Load(d, padding);
        firstLane = hn::FirstN(d, 1);
        allButLast = hn::FirstN(d, n - 1);
    }

    V fill;
    LaneIndices toPrevious, toNext;
    V lastKept, lastPadding;  // the last word's rows kept, and its padding read as the outside
    hn::Mask<D> firstLane, allButLast;
};

struct FirstWords {
    EdgeVectors edges;  // a copy, which the loop keeps in registers
    HWY_INLINE V centre(const std::uint64_t* p) const { return hn::LoadU(D(), p); }
    HWY_INLINE V before(const std::uint64_t*, V centre) const {
        return hn::IfThenElse(edges.firstLane, edges.fill, hn::TableLookupLanes(centre, edges.toPrevious));
    }
    HWY_INLINE V after(const std::uint64_t* p, V) const { return hn::LoadU(D(), p + 1); }
    HWY_INLINE V output(V v) const { return v; }
    HWY_INLINE V asRead(const std::uint64_t*, V centre) const { return centre; }
};

struct LastWords {
    EdgeVectors edges;
    HWY_INLINE V centre(const std::uint64_t* p) const {
        return hn::Or(hn::And(hn::LoadU(D(), p), edges.lastKept), edges.lastPadding);
    }
    HWY_INLINE V before(const std::uint64_t* p, V) const { return hn::LoadU(D(), p - 1); }
    HWY_INLINE V after(const std::uint64_t*, V centre) const {
        return hn::IfThenElse(edges.allButLast, hn::TableLookupLanes(centre, edges.toNext), edges.fill);
    }
    HWY_INLINE V output(V v) const { return hn::And(v, edges.lastKept); }  // padding bits clear
    HWY_INLINE V asRead(const std::uint64_t* p, V) const { return hn::LoadU(D(), p); }
};

// The columns a sweep reads and writes, and the outside column as the rule stages it.
template <class Rule>
struct SweepPlanes {
    using Staged = typename Rule::template Staged<V>;
    const std::uint64_t* in;
    std::size_t inStride;
    std::uint64_t* out;
    std::size_t outStride;
    std::size_t columns;
    Staged outside;
};

template <class Rule, class Words>
HWY_INLINE typename Rule::template Staged<V> stageColumn(const Words& words, const std::uint64_t* p) {
    const V v = words.centre(p);
    const V up = hn::Or(hn::ShiftLeft<1>(v), hn::ShiftRight<63>(words.before(p, v)));
    const V down = hn::Or(hn::ShiftRight<1>(v), hn::ShiftLeft<63>(words.after(p, v)));
    return Rule::template stage<VectorWordOps>(up, v, down);
}

// Output columns [from, to) at word `at`, walking left to right with the staged columns on either
// side in registers. With `Compares`, returns set bits where the output differs from the input.
// Everything the loop reads is copied into locals first: its stores could alias the planes'
// fields as far as the compiler knows, which would reload them on every column.
template <class Rule, bool Compares, class Words>
HWY_INLINE V sweep(const SweepPlanes<Rule>& planes, const Words words, std::size_t at, std::size_t from,
                   std::size_t to) {
    using Staged = typename Rule::template Staged<V>;
    const std::size_t inStride = planes.inStride, outStride = planes.outStride;
    const std::uint64_t* in = planes.in + from * inStride + at;
    std::uint64_t* out = planes.out + from * outStride + at;
    const Staged outside = planes.outside;
    // Columns before `inside` have their right neighbour in the plane; the last one may not.
    const std::size_t inside = std::min(to, planes.columns - 1);
    Staged left = from == 0 ? outside : stageColumn<Rule>(words, in - inStride);
    Staged middle = stageColumn<Rule>(words, in);
    V changed = hn::Zero(D());
    std::size_t c = from;
    const auto step = [&](const Staged& right) {
        const V result = words.output(Rule::template combine<VectorWordOps>(left, middle, right));
        hn::StoreU(result, D(), out);
        if constexpr (Compares) changed = hn::Or(changed, hn::Xor(result, words.asRead(in, middle.centre)));
        left = middle;
        middle = right;
        in += inStride;
        out += outStride;
    };
    for (; c < inside; ++c) step(stageColumn<Rule>(words, in + inStride));
    if (c < to) step(outside);
    return changed;
}

// Every vector of words of output columns [from, to): the first, the plain ones (the last of them
// overlapping the one before where the words do not divide evenly), the last.
template <class Rule, bool Compares>
V sweepColumns(const SweepPlanes<Rule>& planes, const EdgeVectors& edges, std::size_t rowWords,
               std::size_t from, std::size_t to) {
    const std::size_t n = hn::Lanes(D());
    V changed = sweep<Rule, Compares>(planes, FirstWords{edges}, 0, from, to);
    for (std::size_t at = n; at + n < rowWords; at += n) {
        const V plain = sweep<Rule, Compares>(planes, PlainWords(), std::min(at, rowWords - 2 * n), from, to);
        changed = hn::Or(changed, plain);
    }
    return hn::Or(changed, sweep<Rule, Compares>(planes, LastWords{edges}, rowWords - n, from, to));
}

// Columns short enough for one vector, word by word on the rule's scalar form.
template <class Rule>
bool scalarPass(const PassLayout& layout, const ConstPackedPlane& in, const PackedPlane& out,
                ComparedColumns compared) {
    using Ops = ScalarWordOps;
    using Staged = typename Rule::template Staged<std::uint64_t>;
    const auto stage = [&](std::size_t c, std::size_t w) {
        if (c >= in.columns) return Rule::template stage<Ops>(layout.fill, layout.fill, layout.fill);
        const std::uint64_t* p = layout.columnWords(c);
        const auto at = static_cast<std::ptrdiff_t>(w);
        const std::uint64_t v = layout.wordAt(p, at);
        return Rule::template stage<Ops>(v << 1 | layout.wordAt(p, at - 1) >> 63, v,
                                         v >> 1 | layout.wordAt(p, at + 1) << 63);
    };
    std::uint64_t changed = 0;
    for (std::size_t w = 0; w < layout.rowWords; ++w) {
        const std::uint64_t kept = w + 1 == layout.rowWords ? layout.lastValid : ~std::uint64_t{0};
        Staged left = stage(~std::size_t{0}, w), middle = stage(0, w);
        for (std::size_t c = 0; c < in.columns; ++c) {
            const Staged right = stage(c + 1, w);
            const std::uint64_t result = Rule::template combine<Ops>(left, middle, right) & kept;
            out.words[c * out.wordsPerColumn + w] = result;
            if (c >= compared.from && c < compared.to)
                changed |= result ^ in.words[c * in.wordsPerColumn + w];
            left = middle;
            middle = right;
        }
    }
    return changed != 0;
}

// Whether any word after the rows of a compared column is not clear: the output's are.
inline bool paddingWordsSet(const PassLayout& layout, const ConstPackedPlane& in, ComparedColumns compared) {
    for (std::size_t c = compared.from; c < compared.to; ++c) {
        const std::uint64_t* column = in.words + c * in.wordsPerColumn;
        for (std::size_t w = layout.rowWords; w < in.wordsPerColumn; ++w) {
            if (column[w] != 0) return true;
        }
    }
    return false;
}

// Bands of this many columns at a time, so that a band's input words stay in the first-level
// cache from one vector of words to the next; each band stages two columns again. Measured one
// core, AVX2, life on 2112 x 512, 4096 x 4096 and erosion on 4160 x 1024: 32, 64 and 128 columns
// within 1 % of each other (24.7, 26.5 and 46.4 G cells/s), compute-bound at every width.
constexpr std::size_t kBandColumns = 32;

template <class Rule>
bool fusedPass(const PassLayout& layout, const ConstPackedPlane& in, const PackedPlane& out,
               ComparedColumns compared) {
    const D d;
    bool changed = false;
    if (layout.rowWords <= hn::Lanes(d)) {
        changed = scalarPass<Rule>(layout, in, out, compared);
    } else {
        const EdgeVectors edges(layout);
        const SweepPlanes<Rule> planes{
            in.words,   in.wordsPerColumn,
            out.words,  out.wordsPerColumn,
            in.columns, Rule::template stage<VectorWordOps>(edges.fill, edges.fill, edges.fill)};
        V differs = hn::Zero(d);
        // Band edges at the compared columns too, so that each band compares all its columns or none.
        for (std::size_t from = 0; from < in.columns;) {
            std::size_t to = std::min(in.columns, from + kBandColumns);
            if (from < compared.from && to > compared.from) to = compared.from;
            if (from < compared.to && to > compared.to) to = compared.to;
            if (from >= compared.from && to <= compared.to) {
                differs = hn::Or(differs, sweepColumns<Rule, true>(planes, edges, layout.rowWords, from, to));
            } else {
                sweepColumns<Rule, false>(planes, edges, layout.rowWords, from, to);
            }
            from = to;
        }
        changed = !hn::AllTrue(d, hn::Eq(differs, hn::Zero(d)));
    }
    layout.clearPadding(out);
    return changed || paddingWordsSet(layout, in, compared);
}

}  // namespace fused
}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // toggling guard
