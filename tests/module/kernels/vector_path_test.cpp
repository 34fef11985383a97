// The functor's vector path, target by target: the reference on every short shape and at every lane.
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "kernels/column_kernels.hpp"
#include "kernels/nbrmapc_ftor.hpp"
#include "support/de_bruijn.hpp"
#include "support/element_types.hpp"
#include "support/functor_combinations.hpp"
#include "support/host_arrays.hpp"
#include "support/random_bytes.hpp"
#include "support/random_pieces.hpp"
#include "support/reference_lookup.hpp"
#include "support/vector_targets.hpp"

namespace {

using namespace raskit::nbrmapc;
using nbrmapc_test::bytesOf;
using nbrmapc_test::ForcedTarget;
using nbrmapc_test::kClassOf;
using nbrmapc_test::makeArray;
using nbrmapc_test::referenceIndex;
using nbrmapc_test::referenceLookup;
using nbrmapc_test::vectorTargets;

// The functor over an M-by-N image, on the whole image as one piece or on the
// pieces of a random cutting, into an output whose bytes all start as `before`.
template <typename T, typename Algo>
std::vector<std::uint8_t> lookUp(const std::vector<std::uint8_t>& pixels, std::uint64_t M, std::uint64_t N,
                                 const std::vector<std::uint8_t>& lutBytes, std::uint8_t before,
                                 const std::uint32_t* cutSeed = nullptr) {
    const hv::ArrayPtr input = makeArray(hvLOGICAL_CLASS, {M, N}, pixels);
    const hv::ArrayPtr lut = makeArray(kClassOf<T>, {lutBytes.size() / sizeof(T), 1}, lutBytes);
    const hv::ArrayPtr output =
        makeArray(kClassOf<T>, {M, N}, std::vector<std::uint8_t>(M * N * sizeof(T), before));
    const NbrmapcFtor<T, Algo> functor(output.get(), input.get(), lut.get());
    const LookupPieces<T> whole = nbrmapc_test::wholeImage<T>(input.get(), output.get());
    if (cutSeed == nullptr) {
        functor(whole);
    } else {
        for (const auto& piece : nbrmapc_test::splitRandomly(whole, *cutSeed, N)) functor(piece);
    }
    return bytesOf(*output);
}

// Rows up to two of the target's widest vectors and three more: columns too
// short for a vector, the 16-byte vectors, whole vectors and the overlapping
// last one, with the border rows around them.
std::uint64_t mostRows() { return 2 * columnKernels().vectorBytes + 3; }

template <typename C>
class VectorPath : public ::testing::Test {};
TYPED_TEST_SUITE(VectorPath, nbrmapc_test::Combinations);

TYPED_TEST(VectorPath, GivesTheReferenceOnEveryShortShapeWholeAndCut) {
    using T = typename TypeParam::Element;
    using Algo = typename TypeParam::Policy;
    for (const nbrmapc_test::VectorTarget& target : vectorTargets()) {
        const ForcedTarget forced(target.bits);
        std::uint32_t seed = 0;
        for (std::uint64_t M = 1; M <= mostRows(); ++M) {
            for (std::uint64_t N = 1; N <= 5; ++N, ++seed) {
                SCOPED_TRACE(target.name + ", " + std::to_string(M) + " by " + std::to_string(N));
                const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(M * N, seed);
                const std::vector<std::uint8_t> lutBytes = nbrmapc_test::tableFor<T, Algo>(seed);
                const std::vector<std::uint8_t> expected = referenceLookup(
                    pixels, M, N, lutBytes, lutBytes.size() / sizeof(T), std::is_same_v<T, bool>);
                ASSERT_EQ((lookUp<T, Algo>(pixels, M, N, lutBytes, 0)), expected);
                ASSERT_EQ((lookUp<T, Algo>(pixels, M, N, lutBytes, 0, &seed)), expected);
            }
        }
    }
}

// Columns tall enough that the kernels walk them in several row tiles (of
// 4096 rows for the logical 3-by-3 ones), whole and cut into pieces.
TYPED_TEST(VectorPath, GivesTheReferenceOnTallColumns) {
    using T = typename TypeParam::Element;
    using Algo = typename TypeParam::Policy;
    for (const nbrmapc_test::VectorTarget& target : vectorTargets()) {
        const ForcedTarget forced(target.bits);
        for (const std::uint64_t M : {std::uint64_t{4099}, std::uint64_t{8195}, std::uint64_t{12321}}) {
            constexpr std::uint64_t N = 4;
            const auto seed = static_cast<std::uint32_t>(M);
            SCOPED_TRACE(target.name + ", " + std::to_string(M) + " by " + std::to_string(N));
            const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(M * N, seed);
            const std::vector<std::uint8_t> lutBytes = nbrmapc_test::tableFor<T, Algo>(seed);
            const std::vector<std::uint8_t> expected =
                referenceLookup(pixels, M, N, lutBytes, lutBytes.size() / sizeof(T), std::is_same_v<T, bool>);
            ASSERT_EQ((lookUp<T, Algo>(pixels, M, N, lutBytes, 0)), expected);
            ASSERT_EQ((lookUp<T, Algo>(pixels, M, N, lutBytes, 0, &seed)), expected);
        }
    }
}

// Five columns whose middle one sees every 3-by-3 neighbourhood (and the ones
// beside it every 2-by-2 one), shifted down a row at a time so that each
// neighbourhood passes through every lane of a vector.
TYPED_TEST(VectorPath, GivesTheReferenceForEveryNeighbourhoodAtEveryLane) {
    using T = typename TypeParam::Element;
    using Algo = typename TypeParam::Policy;
    constexpr std::uint8_t kSetBytes[] = {1, 2, 255};
    constexpr std::uint64_t N = 5;
    for (const nbrmapc_test::VectorTarget& target : vectorTargets()) {
        const ForcedTarget forced(target.bits);
        const std::uint64_t lanes = columnKernels().vectorBytes;
        for (std::uint32_t shift = 0; shift < lanes; ++shift) {
            SCOPED_TRACE(target.name + ", shifted by " + std::to_string(shift));
            const std::uint64_t M = 514 + shift + shift % 3;
            std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(M * N, shift);
            const std::vector<std::uint8_t> middle =
                nbrmapc_test::everyNeighbourhood(M, shift, kSetBytes[shift % 3]);
            std::copy(middle.begin(), middle.end(), pixels.begin() + M);
            const std::vector<std::uint8_t> lutBytes = nbrmapc_test::tableFor<T, Algo>(shift);
            ASSERT_EQ((lookUp<T, Algo>(pixels, M, N, lutBytes, 0)),
                      referenceLookup(pixels, M, N, lutBytes, lutBytes.size() / sizeof(T),
                                      std::is_same_v<T, bool>));
        }
    }
}

TEST(EveryNeighbourhood, HoldsAll512NeighbourhoodsInItsMiddleColumn) {
    constexpr std::uint64_t M = 520, shift = 3;
    const std::vector<std::uint8_t> pixels = nbrmapc_test::everyNeighbourhood(M, shift, 1);
    std::set<unsigned> seen;
    for (std::uint64_t r = shift + 1; r < M - 1; ++r) seen.insert(referenceIndex(pixels, M, 3, r, 1, 3));
    EXPECT_EQ(seen.size(), 512u);
}

// The shortcuts keep their results exactly on the vector path too, against
// arbitrary tables so that what they leave out shows: Algo3by3Zero leaves every
// centre-off element as it was (here 7, a byte no lookup stores), Algo3by3One
// stores 1 at every centre-on pixel whatever the table says.
template <typename Algo>
void expectShortcutOn(const std::vector<std::uint8_t>& pixels, std::uint64_t M, std::uint64_t N,
                      const std::vector<std::uint8_t>& lutBytes) {
    std::vector<std::uint8_t> expected = referenceLookup(pixels, M, N, lutBytes, 512, true);
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        if (std::is_same_v<Algo, Algo3by3Zero> && pixels[k] == 0) expected[k] = 7;
        if (std::is_same_v<Algo, Algo3by3One> && pixels[k] != 0) expected[k] = 1;
    }
    ASSERT_EQ((lookUp<bool, Algo>(pixels, M, N, lutBytes, 7)), expected);
}

template <typename Algo>
void expectShortcut() {
    for (const nbrmapc_test::VectorTarget& target : vectorTargets()) {
        const ForcedTarget forced(target.bits);
        // 8195 rows cross the logical kernels' row tiles.
        for (const std::uint64_t M :
             {std::uint64_t{18}, std::uint64_t{40}, std::uint64_t{67}, mostRows(), std::uint64_t{8195}}) {
            for (std::uint64_t N = 1; N <= 5; ++N) {
                SCOPED_TRACE(target.name + ", " + std::to_string(M) + " by " + std::to_string(N));
                const auto seed = static_cast<std::uint32_t>(M * 8 + N);
                const std::vector<std::uint8_t> lutBytes =
                    nbrmapc_test::randomTable<bool>(512, nbrmapc_test::TableKind::arbitrary, seed);
                // Noise mixes clear and set centres in every vector; runs give
                // whole vectors of each as well.
                expectShortcutOn<Algo>(nbrmapc_test::randomImage(M * N, seed), M, N, lutBytes);
                expectShortcutOn<Algo>(nbrmapc_test::randomRuns(M * N, 3 * M / 2, seed), M, N, lutBytes);
            }
        }
        // Every neighbourhood at every lane (in the middle of five columns): a
        // masked store that wrote one lane too many or too few shows as a
        // sentinel lost or kept.
        constexpr std::uint64_t N = 5;
        const std::uint64_t lanes = columnKernels().vectorBytes;
        for (std::uint32_t shift = 0; shift < lanes; ++shift) {
            SCOPED_TRACE(target.name + ", every neighbourhood shifted by " + std::to_string(shift));
            const std::uint64_t M = 514 + shift;
            std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(M * N, shift);
            const std::vector<std::uint8_t> middle = nbrmapc_test::everyNeighbourhood(M, shift, 1);
            std::copy(middle.begin(), middle.end(), pixels.begin() + M);
            expectShortcutOn<Algo>(
                pixels, M, N,
                nbrmapc_test::randomTable<bool>(512, nbrmapc_test::TableKind::arbitrary, shift));
        }
    }
}

TEST(VectorShortcuts, ZeroKeepsEveryCentreOffElementAsItWas) { expectShortcut<Algo3by3Zero>(); }
TEST(VectorShortcuts, OneStoresTrueAtEveryCentreOnPixel) { expectShortcut<Algo3by3One>(); }

// The build holds the AVX-512 target with byte permutes, so a CPU that has them runs it.
TEST(VectorTargets, TheBytePermuteTargetIsBuiltForACpuThatHasIt) {
    if ((hwy::SupportedTargets() & HWY_AVX3_DL) == 0) GTEST_SKIP() << "this CPU has no AVX-512 VBMI";
    bool listed = false;
    for (const nbrmapc_test::VectorTarget& target : vectorTargets())
        listed = listed || target.bits == HWY_AVX3_DL;
    EXPECT_TRUE(listed);
}

// Forcing reaches the kernels: each target reports its own vector width.
TEST(VectorTargets, EachForcedTargetRunsKernelsOfItsOwnWidth) {
    std::set<std::size_t> widths;
    for (const nbrmapc_test::VectorTarget& target : vectorTargets()) {
        const ForcedTarget forced(target.bits);
        widths.insert(columnKernels().vectorBytes);
    }
    EXPECT_GE(widths.size(), std::min<std::size_t>(vectorTargets().size(), 2));
}

}  // namespace
