// The rules the fused pass evaluates in registers, each written once over any word type.
// Included once per target by the fused pass (a rule inlines that target's vector operations), and
// once for the static target where a table's entries are compared with the rules'; hence the
// toggling guard.
#if defined(NBRMAPC_PASSES_FUSED_RULES_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_PASSES_FUSED_RULES_INL_HPP_
#undef NBRMAPC_PASSES_FUSED_RULES_INL_HPP_
#else
#define NBRMAPC_PASSES_FUSED_RULES_INL_HPP_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {

// A rule sees each column of the neighbourhood once, staged from its three pixels (the row above,
// the row, the row below, as words already shifted into place), and makes the output word from the
// staged left, middle and right columns. `Ops` is an empty struct of static bitwise operations on
// `W`: plain 64-bit words for the rule's scalar form (its truth table, and the edge words of a
// pass), vectors in the kernel. Both forms run the same lines, so a table equal to the scalar
// form's truth table gets the same bits from the kernel.

// Bitwise operations on plain words.
struct ScalarWordOps {
    using W = std::uint64_t;
    static HWY_INLINE W andOf(W a, W b) { return a & b; }
    static HWY_INLINE W orOf(W a, W b) { return a | b; }
    static HWY_INLINE W xorOf(W a, W b) { return a ^ b; }
    static HWY_INLINE W andNotOf(W a, W b) { return a & ~b; }  // a and not b
    static HWY_INLINE W orNotOf(W a, W b) { return a | ~b; }   // a or not b
    static HWY_INLINE W notOf(W a) { return ~a; }
    // s ? yes : no, bit by bit.
    static HWY_INLINE W select(W s, W yes, W no) { return (s & yes) | (~s & no); }
};
static_assert(std::is_empty_v<ScalarWordOps>);

// Conway's life (born with three neighbours, survives with two or three): alive where the count of
// the eight pixels around the centre, with the centre ORed into its lowest bit, is 3.
struct LifeRule {
    // A column's two-bit sums: of the pixels above and below its centre, for when it is the middle
    // column, and of all three, for when it is a side one.
    template <class W>
    struct Staged {
        W centre, aroundOnes, aroundTwos, ones, twos;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        const W aroundOnes = Ops::xorOf(above, below);
        const W aroundTwos = Ops::andOf(above, below);
        return {centre, aroundOnes, aroundTwos, Ops::xorOf(aroundOnes, centre),
                Ops::orOf(aroundTwos, Ops::andOf(aroundOnes, centre))};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        // The count's weights 1 and 2 by a full adder each over the three columns' sums.
        const W onesPartial = Ops::xorOf(left.ones, middle.aroundOnes);
        const W ones = Ops::xorOf(onesPartial, right.ones);
        const W onesCarry = Ops::select(onesPartial, right.ones, left.ones);
        const W twosPartial = Ops::xorOf(left.twos, middle.aroundTwos);
        const W twos = Ops::xorOf(twosPartial, right.twos);
        const W twosCarry = Ops::select(twosPartial, right.twos, left.twos);
        // The count is ones + 2 (twos + onesCarry) + 4 twosCarry. Weight 2 must come out set, which
        // leaves no carry out of twos + onesCarry into weight 4; so only twosCarry can still spoil it.
        const W weightTwo = Ops::xorOf(twos, onesCarry);
        return Ops::andNotOf(Ops::andOf(weightTwo, Ops::orOf(ones, middle.centre)), twosCarry);
    }
};

// Erosion by the 3-by-3 square: set where all nine pixels are.
struct ErosionRule {
    template <class W>
    struct Staged {
        W centre, all;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        return {centre, Ops::andOf(Ops::andOf(above, centre), below)};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        return Ops::andOf(Ops::andOf(left.all, middle.all), right.all);
    }
};

// Dilation by the 3-by-3 square: set where any of the nine pixels is.
struct DilationRule {
    template <class W>
    struct Staged {
        W centre, any;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        return {centre, Ops::orOf(Ops::orOf(above, centre), below)};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        return Ops::orOf(Ops::orOf(left.any, middle.any), right.any);
    }
};

static_assert(std::is_empty_v<LifeRule> && std::is_empty_v<ErosionRule> && std::is_empty_v<DilationRule>);

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

// And the rules written out from named tables' programs.
#include "kernels/generated_rules-inl.hpp"

#endif  // toggling guard
