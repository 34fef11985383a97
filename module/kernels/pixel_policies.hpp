// The four pixel policies of the lookup, and the index policy each one uses.
#pragma once

#include <type_traits>

#include "kernels/neighbourhood_index.hpp"

namespace raskit::nbrmapc {

// Logical 3-by-3 tables whose centre-off entries are all false: a pixel whose
// centre is off keeps the false it was created with, so no index is formed for it.
struct Algo3by3Zero {};

// Logical 3-by-3 tables whose centre-on entries are all true: a pixel whose
// centre is on is stored as true without forming its index.
struct Algo3by3One {};

static_assert(std::is_empty_v<Algo3by3Zero> && std::is_empty_v<Algo3by3One>);

// The policy whose computeIndex a pixel policy uses.
template <typename Algo>
struct IndexPolicyOf {
    using type = Algo;
};
template <>
struct IndexPolicyOf<Algo3by3Zero> {
    using type = Algo3by3;
};
template <>
struct IndexPolicyOf<Algo3by3One> {
    using type = Algo3by3;
};
template <typename Algo>
using IndexPolicy = typename IndexPolicyOf<Algo>::type;

// The shortcuts rest on the logical output being created all false, so only
// logical tables have them.
template <typename T, typename Algo>
constexpr bool kIsSupportedCombination =
    std::is_same_v<Algo, Algo2by2> || std::is_same_v<Algo, Algo3by3> || std::is_same_v<T, bool>;

}  // namespace raskit::nbrmapc
