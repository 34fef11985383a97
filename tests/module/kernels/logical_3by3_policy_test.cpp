// Choosing the pixel policy of a logical 3-by-3 table: which shortcut, if any, gives the same output.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/logical_3by3_policy.hpp"
#include "support/case_names.hpp"

namespace {

using raskit::nbrmapc::chooseLogical3by3Policy;
using raskit::nbrmapc::Logical3by3Policy;

// Builds 512-entry logical tables from small rules and checks which pixel policy is chosen for
// each. The expected answers turn on the centre bit, weight 16: if the centre-off entries are all
// false the answer is zero, otherwise if the centre-on entries are all true it is one, and failing
// both it is general.
bool centreOn(unsigned index) { return (index & 16u) != 0; }

struct PolicyCase {
    const char* name;
    // The lambdas return int or bool, which is converted to a byte here, so results must stay
    // within 0 to 255.
    std::function<std::uint8_t(unsigned)> entry;  // table byte at each index
    Logical3by3Policy expected;
    friend void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }
};

class ShortcutSelection : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(ShortcutSelection, NamesThePolicy) {
    // The chooser receives a bare pointer and no length, so the table must have its full 512
    // bytes.
    std::vector<std::uint8_t> lut(512);
    for (unsigned i = 0; i < 512; ++i) lut[i] = GetParam().entry(i);
    EXPECT_EQ(chooseLogical3by3Policy(lut.data()), GetParam().expected);
}

// Several cases flip one entry at the edge of a scan. Entry 495 is 511 - 16, the last with the
// centre off; 16 and 511 are the first and last with it on. With only 495 set, zero is ruled out
// by that entry and one by the false centre-on entries, which leaves general. Bytes 2 and 255
// count as true just as 1 does.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutSelection,
    ::testing::Values(
        PolicyCase{"AllZero", [](unsigned) { return 0; }, Logical3by3Policy::zero},
        PolicyCase{"AllOnes", [](unsigned) { return 1; }, Logical3by3Policy::one},
        // Either shortcut would do here; the centre-off scan decides first.
        PolicyCase{"CopyCentre", [](unsigned i) { return centreOn(i) ? 1 : 0; }, Logical3by3Policy::zero},
        PolicyCase{"InvertCentre", [](unsigned i) { return centreOn(i) ? 0 : 1; },
                   Logical3by3Policy::general},
        PolicyCase{"AllOnesBut511", [](unsigned i) { return i == 511 ? 0 : 1; }, Logical3by3Policy::general},
        PolicyCase{"OnlyEntry495", [](unsigned i) { return i == 495 ? 1 : 0; }, Logical3by3Policy::general},
        PolicyCase{"Entry495AndCentreOn", [](unsigned i) { return i == 495 || centreOn(i) ? 1 : 0; },
                   Logical3by3Policy::one},
        PolicyCase{"OnlyEntry0AndCentreOnBut16",
                   [](unsigned i) { return i == 0 || (centreOn(i) && i != 16); }, Logical3by3Policy::general},
        PolicyCase{"Bytes2And255AsOnes", [](unsigned i) { return i % 2 ? 2 : 255; }, Logical3by3Policy::one},
        PolicyCase{"Bytes255OnCentreOnly", [](unsigned i) { return centreOn(i) ? 255 : 0; },
                   Logical3by3Policy::zero}),
    nbrmapc_test::caseName<PolicyCase>);

}  // namespace
