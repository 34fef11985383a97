// Fused-pass rules of named tables, generated from their compiled programs; do not edit.
// Made by the generate_fused_rules tool; a test checks that this file is what it prints.
// Included with the rules of fused_rules-inl.hpp, once per target: hence the toggling guard.
#if defined(NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_
#undef NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_
#else
#define NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {

// "thin 1", as its compiled program of 19 instructions.
struct ThinFirstRule {
    template <class W>
    struct Staged {
        W above, centre, below;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        return {above, centre, below};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W v0 = Ops::notOf(left.centre);
        const W v1 = Ops::orOf(right.above, v0);
        const W v2 = Ops::orNotOf(v1, middle.below);
        const W v3 = Ops::orNotOf(right.above, middle.below);
        const W v4 = Ops::select(left.above, v2, v3);
        const W v5 = Ops::orOf(middle.above, v4);
        const W v6 = Ops::select(middle.above, v2, v4);
        const W v7 = Ops::select(left.below, v6, v2);
        const W v8 = Ops::select(right.centre, v5, v7);
        const W v9 = Ops::select(left.above, v1, v2);
        const W v10 = Ops::select(middle.above, v0, v9);
        const W v11 = Ops::andNotOf(v0, right.above);
        const W v12 = Ops::select(middle.below, v0, v11);
        const W v13 = Ops::select(left.above, v12, v0);
        const W v14 = Ops::select(middle.above, v13, v2);
        const W v15 = Ops::select(left.below, v10, v14);
        const W v16 = Ops::orOf(right.centre, v15);
        const W v17 = Ops::select(right.below, v8, v16);
        const W v18 = Ops::andOf(middle.centre, v17);
        return v18;
    }
};

// "thin 2", as its compiled program of 20 instructions.
struct ThinSecondRule {
    template <class W>
    struct Staged {
        W above, centre, below;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        return {above, centre, below};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W v0 = Ops::orNotOf(left.below, middle.above);
        const W v1 = Ops::orOf(middle.below, v0);
        const W v2 = Ops::orOf(right.below, v1);
        const W v3 = Ops::select(right.centre, v1, v2);
        const W v4 = Ops::orNotOf(v2, right.above);
        const W v5 = Ops::select(right.centre, v0, v4);
        const W v6 = Ops::select(left.centre, v3, v5);
        const W v7 = Ops::andNotOf(left.below, middle.below);
        const W v8 = Ops::andNotOf(v0, middle.below);
        const W v9 = Ops::select(right.below, v7, v8);
        const W v10 = Ops::select(right.above, v9, v8);
        const W v11 = Ops::notOf(left.below);
        const W v12 = Ops::orOf(middle.above, v11);
        const W v13 = Ops::orNotOf(v12, middle.below);
        const W v14 = Ops::orNotOf(v13, right.below);
        const W v15 = Ops::orOf(right.above, v14);
        const W v16 = Ops::select(right.centre, v10, v15);
        const W v17 = Ops::orOf(left.centre, v16);
        const W v18 = Ops::select(left.above, v6, v17);
        const W v19 = Ops::andOf(middle.centre, v18);
        return v19;
    }
};

// "thin 1, transposed", as its compiled program of 19 instructions.
struct ThinFirstTransposedRule {
    template <class W>
    struct Staged {
        W above, centre, below;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        return {above, centre, below};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W v0 = Ops::notOf(middle.above);
        const W v1 = Ops::orOf(left.below, v0);
        const W v2 = Ops::orNotOf(v1, right.centre);
        const W v3 = Ops::andNotOf(v0, left.below);
        const W v4 = Ops::select(right.centre, v0, v3);
        const W v5 = Ops::select(left.above, v4, v0);
        const W v6 = Ops::select(right.above, v0, v5);
        const W v7 = Ops::select(right.below, v2, v6);
        const W v8 = Ops::orOf(middle.below, v7);
        const W v9 = Ops::orNotOf(left.below, right.centre);
        const W v10 = Ops::select(left.above, v2, v9);
        const W v11 = Ops::orNotOf(v10, right.below);
        const W v12 = Ops::select(right.above, v10, v2);
        const W v13 = Ops::select(left.above, v1, v2);
        const W v14 = Ops::select(right.above, v13, v2);
        const W v15 = Ops::select(right.below, v12, v14);
        const W v16 = Ops::select(middle.below, v11, v15);
        const W v17 = Ops::select(left.centre, v8, v16);
        const W v18 = Ops::andOf(middle.centre, v17);
        return v18;
    }
};

// "thin 2, transposed", as its compiled program of 19 instructions.
struct ThinSecondTransposedRule {
    template <class W>
    struct Staged {
        W above, centre, below;
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        return {above, centre, below};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W v0 = Ops::notOf(middle.below);
        const W v1 = Ops::orOf(right.above, v0);
        const W v2 = Ops::orNotOf(v1, left.centre);
        const W v3 = Ops::select(left.above, v2, v0);
        const W v4 = Ops::andNotOf(v0, right.above);
        const W v5 = Ops::select(left.centre, v0, v4);
        const W v6 = Ops::select(right.below, v5, v0);
        const W v7 = Ops::select(left.above, v2, v6);
        const W v8 = Ops::select(left.below, v3, v7);
        const W v9 = Ops::orOf(middle.above, v8);
        const W v10 = Ops::orNotOf(right.above, left.centre);
        const W v11 = Ops::select(right.below, v2, v10);
        const W v12 = Ops::orNotOf(v11, left.above);
        const W v13 = Ops::select(right.below, v1, v2);
        const W v14 = Ops::select(left.above, v11, v13);
        const W v15 = Ops::select(left.below, v14, v2);
        const W v16 = Ops::select(middle.above, v12, v15);
        const W v17 = Ops::select(right.centre, v9, v16);
        const W v18 = Ops::andOf(middle.centre, v17);
        return v18;
    }
};

// "majority", as its compiled program of 3 instructions after the count of the nine.
struct MajorityRule {
    template <class W>
    struct Staged {
        W centre, ones, twos;  // and the two-bit sum of the column's three pixels
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        const W partial = Ops::xorOf(above, centre);
        return {centre, Ops::xorOf(partial, below), Ops::select(partial, below, above)};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W onesPartial = Ops::xorOf(left.ones, middle.ones);
        const W count0 = Ops::xorOf(onesPartial, right.ones);
        const W onesCarry = Ops::select(onesPartial, right.ones, left.ones);
        const W twosPartial = Ops::xorOf(left.twos, middle.twos);
        const W twos = Ops::xorOf(twosPartial, right.twos);
        const W twosCarry = Ops::select(twosPartial, right.twos, left.twos);
        const W count1 = Ops::xorOf(twos, onesCarry);
        const W foursCarry = Ops::andOf(twos, onesCarry);
        const W count2 = Ops::xorOf(twosCarry, foursCarry);
        const W count3 = Ops::andOf(twosCarry, foursCarry);
        (void)count0, (void)count1, (void)count2, (void)count3;
        const W v0 = Ops::orOf(count0, count1);
        const W v1 = Ops::andOf(count2, v0);
        const W v2 = Ops::orOf(count3, v1);
        return v2;
    }
};

// "fill", as its compiled program of 1 instructions after the count of the nine.
struct FillRule {
    template <class W>
    struct Staged {
        W centre, ones, twos;  // and the two-bit sum of the column's three pixels
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        const W partial = Ops::xorOf(above, centre);
        return {centre, Ops::xorOf(partial, below), Ops::select(partial, below, above)};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W onesPartial = Ops::xorOf(left.ones, middle.ones);
        const W count0 = Ops::xorOf(onesPartial, right.ones);
        const W onesCarry = Ops::select(onesPartial, right.ones, left.ones);
        const W twosPartial = Ops::xorOf(left.twos, middle.twos);
        const W twos = Ops::xorOf(twosPartial, right.twos);
        const W twosCarry = Ops::select(twosPartial, right.twos, left.twos);
        const W count1 = Ops::xorOf(twos, onesCarry);
        const W foursCarry = Ops::andOf(twos, onesCarry);
        const W count2 = Ops::xorOf(twosCarry, foursCarry);
        const W count3 = Ops::andOf(twosCarry, foursCarry);
        (void)count0, (void)count1, (void)count2, (void)count3;
        const W v0 = Ops::orOf(count3, middle.centre);
        return v0;
    }
};

// "endpoints", as its compiled program of 3 instructions after the count of the nine.
struct EndpointsRule {
    template <class W>
    struct Staged {
        W centre, ones, twos;  // and the two-bit sum of the column's three pixels
    };

    template <class Ops, class W>
    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {
        const W partial = Ops::xorOf(above, centre);
        return {centre, Ops::xorOf(partial, below), Ops::select(partial, below, above)};
    }

    template <class Ops, class W>
    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& right) {
        const W onesPartial = Ops::xorOf(left.ones, middle.ones);
        const W count0 = Ops::xorOf(onesPartial, right.ones);
        const W onesCarry = Ops::select(onesPartial, right.ones, left.ones);
        const W twosPartial = Ops::xorOf(left.twos, middle.twos);
        const W twos = Ops::xorOf(twosPartial, right.twos);
        const W twosCarry = Ops::select(twosPartial, right.twos, left.twos);
        const W count1 = Ops::xorOf(twos, onesCarry);
        const W foursCarry = Ops::andOf(twos, onesCarry);
        const W count2 = Ops::xorOf(twosCarry, foursCarry);
        const W count3 = Ops::andOf(twosCarry, foursCarry);
        (void)count0, (void)count1, (void)count2, (void)count3;
        const W v0 = Ops::andNotOf(count1, count0);
        const W v1 = Ops::andNotOf(middle.centre, count2);
        const W v2 = Ops::andOf(v0, v1);
        return v2;
    }
};

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // toggling guard
