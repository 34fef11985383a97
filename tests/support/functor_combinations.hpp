// Test support: the 24 element type and pixel policy pairs the functor is instantiated for, and its input.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "host/hv_array.hpp"
#include "kernels/nbrmapc_ftor.hpp"
#include "kernels/neighbourhood_index.hpp"
#include "kernels/pixel_policies.hpp"
#include "support/random_tables.hpp"

namespace nbrmapc_test {

// Bundles an element type and a pixel policy into one type, since a typed test suite takes a
// single type parameter per instantiation and reads both back through Element and Policy. For such
// a pair, tableFor makes the table bytes and wholeImage wraps the input and output arrays as one
// range. The Zero and One policies are paired with bool only, as their tables are constrained by
// true and false entries.
template <typename T, typename Algo>
struct Combination {
    using Element = T;
    using Policy = Algo;
};

namespace nbr = raskit::nbrmapc;
using Combinations =
    ::testing::Types<Combination<bool, nbr::Algo2by2>, Combination<bool, nbr::Algo3by3>,
                     Combination<bool, nbr::Algo3by3Zero>, Combination<bool, nbr::Algo3by3One>,
                     Combination<double, nbr::Algo2by2>, Combination<double, nbr::Algo3by3>,
                     Combination<float, nbr::Algo2by2>, Combination<float, nbr::Algo3by3>,
                     Combination<std::int8_t, nbr::Algo2by2>, Combination<std::int8_t, nbr::Algo3by3>,
                     Combination<std::uint8_t, nbr::Algo2by2>, Combination<std::uint8_t, nbr::Algo3by3>,
                     Combination<std::int16_t, nbr::Algo2by2>, Combination<std::int16_t, nbr::Algo3by3>,
                     Combination<std::uint16_t, nbr::Algo2by2>, Combination<std::uint16_t, nbr::Algo3by3>,
                     Combination<std::int32_t, nbr::Algo2by2>, Combination<std::int32_t, nbr::Algo3by3>,
                     Combination<std::uint32_t, nbr::Algo2by2>, Combination<std::uint32_t, nbr::Algo3by3>,
                     Combination<std::int64_t, nbr::Algo2by2>, Combination<std::int64_t, nbr::Algo3by3>,
                     Combination<std::uint64_t, nbr::Algo2by2>, Combination<std::uint64_t, nbr::Algo3by3>>;

// A table that meets the policy's precondition, with arbitrary bytes elsewhere.
template <typename T, typename Algo>
std::vector<std::uint8_t> tableFor(std::uint32_t seed) {
    // Counts entries, not bytes: four pixels give 2^4 = 16 indices, nine give 2^9 = 512.
    const std::uint64_t length = std::is_same_v<Algo, nbr::Algo2by2> ? 16 : 512;
    // With centreOffFalse, entry 15 (bit 4 clear) is forced to 0 while entry 16 stays random; with
    // centreOnTrue, a zero at entry 16 becomes 255.
    const TableKind kind = std::is_same_v<Algo, nbr::Algo3by3Zero>  ? TableKind::centreOffFalse
                           : std::is_same_v<Algo, nbr::Algo3by3One> ? TableKind::centreOnTrue
                                                                    : TableKind::arbitrary;
    // Scales the length by sizeof(T), so 512 doubles take 4096 bytes; equal seeds repeat the
    // table.
    return randomTable<T>(length, kind, seed);
}

// The whole image and its output as one piece, with a grain that lets any split through.
template <typename T>
nbr::LookupPieces<T> wholeImage(const hvArray* input, const hvArray* output) {
    // Pixels are wrapped as bool whatever T is; only the output follows the table's element type.
    return nbr::LookupPieces<T>(rkit::SplittableArrayWrapper<bool>(input, 1),
                                rkit::SplittableArrayWrapper<T>(output, 1));
}

}  // namespace nbrmapc_test
