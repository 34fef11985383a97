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

// "perimeter", as its compiled program of 4 instructions.
struct PerimeterRule {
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
        const W v0 = Ops::andOf(left.centre, middle.above);
        const W v1 = Ops::andOf(middle.below, right.centre);
        const W v2 = Ops::andOf(v0, v1);
        const W v3 = Ops::andNotOf(middle.centre, v2);
        return v3;
    }
};

// "clean", as its compiled program of 8 instructions.
struct CleanRule {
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
        const W v0 = Ops::orOf(right.below, left.centre);
        const W v1 = Ops::orOf(right.above, v0);
        const W v2 = Ops::orOf(middle.below, v1);
        const W v3 = Ops::orOf(left.above, v2);
        const W v4 = Ops::orOf(left.below, v3);
        const W v5 = Ops::orOf(right.centre, v4);
        const W v6 = Ops::orOf(middle.above, v5);
        const W v7 = Ops::andOf(middle.centre, v6);
        return v7;
    }
};

// "branchpoints", as its compiled program of 29 instructions.
struct BranchpointsRule {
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
        const W v0 = Ops::andNotOf(left.centre, left.above);
        const W v1 = Ops::andNotOf(v0, left.below);
        const W v2 = Ops::andNotOf(v1, right.below);
        const W v3 = Ops::notOf(left.centre);
        const W v4 = Ops::orNotOf(v3, left.above);
        const W v5 = Ops::orNotOf(v4, left.below);
        const W v6 = Ops::select(right.below, v1, v5);
        const W v7 = Ops::select(right.above, v2, v6);
        const W v8 = Ops::select(right.centre, v7, v1);
        const W v9 = Ops::select(left.below, v4, v0);
        const W v10 = Ops::andNotOf(v9, right.above);
        const W v11 = Ops::andOf(right.below, v9);
        const W v12 = Ops::select(right.centre, v10, v11);
        const W v13 = Ops::select(middle.below, v8, v12);
        const W v14 = Ops::andOf(left.above, v3);
        const W v15 = Ops::orOf(left.above, left.centre);
        const W v16 = Ops::select(left.below, v14, v15);
        const W v17 = Ops::andNotOf(v16, right.below);
        const W v18 = Ops::andOf(right.above, v16);
        const W v19 = Ops::select(right.centre, v17, v18);
        const W v20 = Ops::andOf(left.below, v14);
        const W v21 = Ops::orOf(left.below, v15);
        const W v22 = Ops::select(right.below, v21, v20);
        const W v23 = Ops::andOf(right.below, v20);
        const W v24 = Ops::select(right.above, v22, v23);
        const W v25 = Ops::select(right.centre, v20, v24);
        const W v26 = Ops::select(middle.below, v19, v25);
        const W v27 = Ops::select(middle.above, v13, v26);
        const W v28 = Ops::andOf(middle.centre, v27);
        return v28;
    }
};

// "prune", as its compiled program of 27 instructions.
struct PruneRule {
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
        const W v0 = Ops::orOf(middle.below, right.below);
        const W v1 = Ops::orOf(right.centre, v0);
        const W v2 = Ops::orOf(right.above, v1);
        const W v3 = Ops::orOf(right.centre, right.below);
        const W v4 = Ops::orOf(right.above, v3);
        const W v5 = Ops::select(left.above, v2, v4);
        const W v6 = Ops::andNotOf(right.below, middle.below);
        const W v7 = Ops::orOf(right.centre, v6);
        const W v8 = Ops::orOf(right.above, v7);
        const W v9 = Ops::orOf(left.above, v8);
        const W v10 = Ops::select(left.centre, v5, v9);
        const W v11 = Ops::orOf(middle.above, v10);
        const W v12 = Ops::orNotOf(v2, left.above);
        const W v13 = Ops::select(right.above, v0, v1);
        const W v14 = Ops::select(left.above, v1, v13);
        const W v15 = Ops::select(left.centre, v12, v14);
        const W v16 = Ops::select(right.centre, middle.below, v0);
        const W v17 = Ops::notOf(right.below);
        const W v18 = Ops::andOf(middle.below, v17);
        const W v19 = Ops::andNotOf(v17, middle.below);
        const W v20 = Ops::select(right.centre, v18, v19);
        const W v21 = Ops::select(right.above, v16, v20);
        const W v22 = Ops::select(left.above, v2, v21);
        const W v23 = Ops::select(left.centre, v2, v22);
        const W v24 = Ops::select(middle.above, v15, v23);
        const W v25 = Ops::select(left.below, v11, v24);
        const W v26 = Ops::andOf(middle.centre, v25);
        return v26;
    }
};

// "skeleton 1", as its compiled program of 31 instructions.
struct SkeletonFirstRule {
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
        const W v0 = Ops::orOf(left.centre, left.above);
        const W v1 = Ops::orNotOf(v0, right.below);
        const W v2 = Ops::orOf(middle.above, v1);
        const W v3 = Ops::notOf(left.above);
        const W v4 = Ops::orNotOf(v3, left.centre);
        const W v5 = Ops::orOf(right.below, v4);
        const W v6 = Ops::orNotOf(v5, middle.above);
        const W v7 = Ops::orNotOf(v6, left.below);
        const W v8 = Ops::andNotOf(left.above, left.centre);
        const W v9 = Ops::select(middle.above, v4, v8);
        const W v10 = Ops::select(left.below, v9, v2);
        const W v11 = Ops::select(right.above, v7, v10);
        const W v12 = Ops::select(right.centre, v2, v11);
        const W v13 = Ops::andOf(left.centre, v3);
        const W v14 = Ops::select(middle.above, v13, v0);
        const W v15 = Ops::select(left.below, v6, v14);
        const W v16 = Ops::orOf(left.below, v2);
        const W v17 = Ops::select(right.above, v15, v16);
        const W v18 = Ops::orOf(right.below, v13);
        const W v19 = Ops::orNotOf(v18, middle.above);
        const W v20 = Ops::select(left.below, v6, v19);
        const W v21 = Ops::notOf(left.centre);
        const W v22 = Ops::orOf(right.below, v21);
        const W v23 = Ops::select(middle.above, v5, v22);
        const W v24 = Ops::orOf(right.below, v3);
        const W v25 = Ops::select(middle.above, v24, v5);
        const W v26 = Ops::select(left.below, v23, v25);
        const W v27 = Ops::select(right.above, v20, v26);
        const W v28 = Ops::select(right.centre, v17, v27);
        const W v29 = Ops::select(middle.below, v12, v28);
        const W v30 = Ops::andOf(middle.centre, v29);
        return v30;
    }
};

// "skeleton 2", as its compiled program of 31 instructions.
struct SkeletonSecondRule {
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
        const W v0 = Ops::orOf(right.centre, right.below);
        const W v1 = Ops::orNotOf(v0, left.above);
        const W v2 = Ops::orOf(middle.below, v1);
        const W v3 = Ops::notOf(right.below);
        const W v4 = Ops::orNotOf(v3, right.centre);
        const W v5 = Ops::orOf(left.above, v4);
        const W v6 = Ops::orNotOf(v5, middle.below);
        const W v7 = Ops::orNotOf(v6, right.above);
        const W v8 = Ops::andNotOf(right.below, right.centre);
        const W v9 = Ops::select(middle.below, v4, v8);
        const W v10 = Ops::select(right.above, v9, v2);
        const W v11 = Ops::select(left.below, v7, v10);
        const W v12 = Ops::select(left.centre, v2, v11);
        const W v13 = Ops::andOf(right.centre, v3);
        const W v14 = Ops::select(middle.below, v13, v0);
        const W v15 = Ops::select(right.above, v6, v14);
        const W v16 = Ops::orOf(right.above, v2);
        const W v17 = Ops::select(left.below, v15, v16);
        const W v18 = Ops::orOf(left.above, v13);
        const W v19 = Ops::orNotOf(v18, middle.below);
        const W v20 = Ops::select(right.above, v6, v19);
        const W v21 = Ops::notOf(right.centre);
        const W v22 = Ops::orOf(left.above, v21);
        const W v23 = Ops::select(middle.below, v5, v22);
        const W v24 = Ops::orOf(left.above, v3);
        const W v25 = Ops::select(middle.below, v24, v5);
        const W v26 = Ops::select(right.above, v23, v25);
        const W v27 = Ops::select(left.below, v20, v26);
        const W v28 = Ops::select(left.centre, v17, v27);
        const W v29 = Ops::select(middle.above, v12, v28);
        const W v30 = Ops::andOf(middle.centre, v29);
        return v30;
    }
};

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // toggling guard
