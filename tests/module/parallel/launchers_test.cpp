// The launchers: class ids without a typed loop leave the output exactly as it was.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "parallel/launchers.hpp"
#include "support/host_arrays.hpp"

namespace {

using nbrmapc_test::bytesOf;
using nbrmapc_test::makeArray;

// Runs both launchers on class ids that have no typed loop and checks that the output array still
// holds, byte for byte, the pattern it was created with.
class UnsupportedClass : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(UnsupportedClass, WritesNothing) {
    const std::vector<std::uint64_t> dims = {40, 30};
    // The output is created as doubles, so the pattern needs 8 bytes for each of the 1200
    // elements, 9600 in all. The tables below hold only bytes of 1, so a stored entry would show
    // against 0xAB.
    const std::vector<std::uint8_t> sentinel(40 * 30 * 8, 0xAB);
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, dims, std::vector<std::uint8_t>(40 * 30, 1));
    const hv::ArrayPtr output = makeArray(hvDOUBLE_CLASS, dims, sentinel);
    const auto classId = static_cast<hvClassID>(GetParam());
    for (const std::uint64_t length : {16u, 512u}) {
        const hv::ArrayPtr lut =
            makeArray(hvDOUBLE_CLASS, {length, 1}, std::vector<std::uint8_t>(length * 8, 1));
        if (length == 16) {
            raskit::nbrmapc::runLookup2by2(classId, output.get(), image.get(), lut.get());
        } else {
            raskit::nbrmapc::runLookup3by3(classId, output.get(), image.get(), lut.get());
        }
        EXPECT_EQ(bytesOf(*output), sentinel) << "class id " << GetParam() << ", " << length << " entries";
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, UnsupportedClass, ::testing::Values(0, 1, 2, 4, 5, 16, 17, 255, -1, -3));

}  // namespace
