// The lookup functor: any piece gives what the whole image gives, and each pixel policy's store rule.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/nbrmapc_ftor.hpp"
#include "support/element_types.hpp"
#include "support/functor_combinations.hpp"
#include "support/host_arrays.hpp"
#include "support/random_bytes.hpp"
#include "support/random_pieces.hpp"
#include "support/reference_lookup.hpp"

namespace {

using namespace raskit::nbrmapc;
using nbrmapc_test::bytesOf;
using nbrmapc_test::kClassOf;
using nbrmapc_test::makeArray;
using nbrmapc_test::wholeImage;

// Applies the lookup functor directly to host arrays, first to the whole image as one piece and
// then to random cuts of it, and expects the reference bytes both times. A second group feeds
// uniform tables and a marked output to the logical 3-by-3 policies, so each output byte shows
// whether it was looked up, stored as a constant or left alone.
constexpr std::uint64_t kRows = 13;
constexpr std::uint64_t kCols = 29;
const std::vector<std::uint64_t> kDims = {kRows, kCols};

template <typename C>
class EveryFunctor : public ::testing::Test {};

TYPED_TEST_SUITE(EveryFunctor, nbrmapc_test::Combinations);

// The whole image as one piece matches the reference, and so does every way of
// cutting it: a piece's edge columns read their neighbours from other pieces.
TYPED_TEST(EveryFunctor, GivesTheReferenceOnTheWholeImageAndOnAnyPieces) {
    using T = typename TypeParam::Element;
    using Algo = typename TypeParam::Policy;
    const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(kRows * kCols, 7);
    // The table is made for the policy as well as the type, because a shortcut agrees with the
    // reference only on a table that meets its precondition.
    const std::vector<std::uint8_t> lutBytes = nbrmapc_test::tableFor<T, Algo>(11);
    const std::uint64_t lutLength = lutBytes.size() / sizeof(T);
    const hv::ArrayPtr input = makeArray(hvLOGICAL_CLASS, kDims, pixels);
    const hv::ArrayPtr lut = makeArray(kClassOf<T>, {lutLength, 1}, lutBytes);
    const std::vector<std::uint8_t> expected =
        nbrmapc_test::referenceLookup(pixels, kRows, kCols, lutBytes, lutLength, std::is_same_v<T, bool>);

    // The zero policy does not write pixels whose centre is off, so the comparison with the
    // reference relies on this new array starting out all false.
    const hv::ArrayPtr whole = makeArray(kClassOf<T>, kDims);
    // The functor is built from raw pointers, so the three arrays have to stay alive while it is
    // used.
    const NbrmapcFtor<T, Algo> functor(whole.get(), input.get(), lut.get());
    functor(wholeImage<T>(input.get(), whole.get()));
    EXPECT_EQ(bytesOf(*whole), expected);

    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        // A new output for each split, so a pixel that no piece covers cannot be hidden by a
        // correct value from the previous round.
        const hv::ArrayPtr cut = makeArray(kClassOf<T>, kDims);
        const NbrmapcFtor<T, Algo> pieceFunctor(cut.get(), input.get(), lut.get());
        for (const auto& piece :
             nbrmapc_test::splitRandomly(wholeImage<T>(input.get(), cut.get()), seed, 9)) {
            pieceFunctor(piece);
        }
        ASSERT_EQ(bytesOf(*cut), expected) << "split sequence " << seed;
    }
}

// The shortcuts against tables that break their preconditions, so that what
// they skip becomes visible.
class Shortcuts : public ::testing::Test {
protected:
    // The pixels are kept beside the array made from them, since the tests predict each output
    // byte from its centre pixel.
    void SetUp() override {
        pixels = nbrmapc_test::randomImage(kRows * kCols, 3);
        input = makeArray(hvLOGICAL_CLASS, kDims, pixels);
    }
    // Fills the table with one byte and the output with another before running the policy. With an
    // output byte of 7, which is neither stored truth value, an untouched pixel can be recognised.
    template <typename Algo>
    std::vector<std::uint8_t> run(std::uint8_t tableByte, std::uint8_t outputByte) {
        const hv::ArrayPtr lut =
            makeArray(hvLOGICAL_CLASS, {512, 1}, std::vector<std::uint8_t>(512, tableByte));
        const hv::ArrayPtr output =
            makeArray(hvLOGICAL_CLASS, kDims, std::vector<std::uint8_t>(kRows * kCols, outputByte));
        NbrmapcFtor<bool, Algo>(output.get(), input.get(),
                                lut.get())(wholeImage<bool>(input.get(), output.get()));
        return bytesOf(*output);
    }
    std::vector<std::uint8_t> pixels;
    hv::ArrayPtr input;
};

TEST_F(Shortcuts, ZeroStoresNothingWhereTheCentreIsOff) {
    // The table is true throughout, so a lookup would give 1 everywhere; a 7 that survives proves
    // that the pixel was skipped.
    const std::vector<std::uint8_t> out = run<Algo3by3Zero>(1, 7);
    for (std::size_t k = 0; k < pixels.size(); ++k) ASSERT_EQ(out[k], pixels[k] ? 1 : 7) << "pixel " << k;
}

TEST_F(Shortcuts, OneStoresTrueWithoutLookingWhereTheCentreIsOn) {
    // The table is false throughout, so a 1 cannot come from it. Where the centre is off the
    // lookup still happens and replaces the 7 with 0.
    const std::vector<std::uint8_t> out = run<Algo3by3One>(0, 7);
    for (std::size_t k = 0; k < pixels.size(); ++k) ASSERT_EQ(out[k], pixels[k] ? 1 : 0) << "pixel " << k;
}

TEST_F(Shortcuts, GeneralPolicyLooksUpEveryPixel) {
    // The table byte 255 must arrive as 1: a logical result is stored as 0 or 1, not copied from
    // the table.
    const std::vector<std::uint8_t> out = run<Algo3by3>(255, 7);
    EXPECT_EQ(out, std::vector<std::uint8_t>(pixels.size(), 1));
}

}  // namespace
