// A host that forces a vector target forces it inside the plug-in it loaded, and every target gives the
// reference.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "support/element_types.hpp"
#include "support/module_under_test.hpp"
#include "support/random_bytes.hpp"
#include "support/random_tables.hpp"
#include "support/reference_lookup.hpp"
#include "support/vector_targets.hpp"

namespace {

using nbrmapc_test::bytesOf;
using nbrmapc_test::kClassOf;
using nbrmapc_test::makeArray;

// Big enough to be cut into pieces that run on several threads.
constexpr std::uint64_t kRows = 211;
constexpr std::uint64_t kCols = 150;

template <typename T>
void expectReferenceThroughTheLoader(std::uint64_t lutLength, std::uint32_t seed) {
    const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(kRows * kCols, seed);
    const std::vector<std::uint8_t> lutBytes =
        nbrmapc_test::randomTable<T>(lutLength, nbrmapc_test::TableKind::arbitrary, seed);
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {kRows, kCols}, pixels);
    const hv::ArrayPtr lut = makeArray(kClassOf<T>, {lutLength, 1}, lutBytes);
    const std::vector<hv::ArrayPtr> out = nbrmapc_test::moduleUnderTest().call(1, {image.get(), lut.get()});
    EXPECT_EQ(bytesOf(*out[0]), nbrmapc_test::referenceLookup(pixels, kRows, kCols, lutBytes, lutLength,
                                                              std::is_same_v<T, bool>))
        << lutLength << " entries of class " << kClassOf<T>;
}

// The test itself dispatches nothing, so only the plug-in's own dispatch can
// take up the target once forcing has reset the choice: this shows the two
// share one libhwy and one choice across the dlopen boundary.
TEST(ForcedTarget, ReachesThePluginThroughTheLoaderAndEveryTargetGivesTheReference) {
    nbrmapc_test::moduleUnderTest();
    for (const nbrmapc_test::VectorTarget& target : nbrmapc_test::vectorTargets()) {
        SCOPED_TRACE(target.name);
        const nbrmapc_test::ForcedTarget forced(target.bits);
        ASSERT_FALSE(hwy::GetChosenTarget().IsInitialized());
        expectReferenceThroughTheLoader<bool>(512, 1);
        EXPECT_TRUE(hwy::GetChosenTarget().IsInitialized());
        expectReferenceThroughTheLoader<bool>(16, 2);
        expectReferenceThroughTheLoader<std::uint8_t>(512, 3);
        expectReferenceThroughTheLoader<std::int16_t>(16, 4);
        expectReferenceThroughTheLoader<float>(512, 5);
        expectReferenceThroughTheLoader<double>(16, 6);
    }
}

}  // namespace
