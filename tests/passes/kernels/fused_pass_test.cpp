// The fused pass of each rule equals the table's interpreted program bit for bit, and tells exactly
// whether the columns asked about changed; each rule's scalar form is its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernels/packed_pass_kernels.hpp"
#include "nbrmapc_passes/packed_pass.hpp"
#include "program/compiled_program.hpp"
#include "program/fused_rule_choice.hpp"
#include "support/named_tables.hpp"
#include "support/packed_planes.hpp"
#include "support/vector_targets.hpp"

namespace nbrmapc::passes {
namespace {

using nbrmapc_test::OwnedPlane;

struct RuleCase {
    const char* name;
    FusedRule rule;
    bool (*entry)(unsigned index);  // the rule written out independently, index by index
};

void PrintTo(const RuleCase& rule, std::ostream* os) { *os << rule.name; }

bool lifeEntry(unsigned i) {
    const std::size_t around = std::bitset<9>(i & ~16u).count();
    return around == 3 || (around == 2 && (i & 16) != 0);
}
bool erosionEntry(unsigned i) { return i == 511; }
bool dilationEntry(unsigned i) { return i != 0; }
bool namedEntry(const char* name, unsigned i) {
    for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
        if (std::string(named.name) == name) return named.entries[i] == '1';
    }
    throw std::invalid_argument(name);
}
bool thinFirstEntry(unsigned i) { return namedEntry("thin 1", i); }
bool thinSecondEntry(unsigned i) { return namedEntry("thin 2", i); }
// The neighbourhood with rows and columns swapped, as a C-ordered image has it.
unsigned transposed(unsigned i) {
    const unsigned bit[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};  // where position k of the table goes
    unsigned swapped = 0;
    for (unsigned k = 0; k < 9; ++k) swapped |= (i >> k & 1u) << bit[k];
    return swapped;
}
bool thinFirstTransposedEntry(unsigned i) { return namedEntry("thin 1", transposed(i)); }
bool thinSecondTransposedEntry(unsigned i) { return namedEntry("thin 2", transposed(i)); }
bool majorityEntry(unsigned i) { return namedEntry("majority", i); }
bool fillEntry(unsigned i) { return namedEntry("fill", i); }
bool endpointsEntry(unsigned i) { return namedEntry("endpoints", i); }
bool perimeterEntry(unsigned i) { return namedEntry("perimeter", i); }
bool cleanEntry(unsigned i) { return namedEntry("clean", i); }
bool branchpointsEntry(unsigned i) { return namedEntry("branchpoints", i); }
bool pruneEntry(unsigned i) { return namedEntry("prune", i); }
bool skeletonFirstEntry(unsigned i) { return namedEntry("skeleton 1", i); }
bool skeletonSecondEntry(unsigned i) { return namedEntry("skeleton 2", i); }

const RuleCase kRules[] = {{"life", FusedRule::life, lifeEntry},
                           {"erosion", FusedRule::erosion, erosionEntry},
                           {"dilation", FusedRule::dilation, dilationEntry},
                           {"thin_1", FusedRule::thinFirst, thinFirstEntry},
                           {"thin_2", FusedRule::thinSecond, thinSecondEntry},
                           {"thin_1_transposed", FusedRule::thinFirstTransposed, thinFirstTransposedEntry},
                           {"thin_2_transposed", FusedRule::thinSecondTransposed, thinSecondTransposedEntry},
                           {"majority", FusedRule::majority, majorityEntry},
                           {"fill", FusedRule::fill, fillEntry},
                           {"endpoints", FusedRule::endpoints, endpointsEntry},
                           {"perimeter", FusedRule::perimeter, perimeterEntry},
                           {"clean", FusedRule::clean, cleanEntry},
                           {"branchpoints", FusedRule::branchpoints, branchpointsEntry},
                           {"prune", FusedRule::prune, pruneEntry},
                           {"skeleton_1", FusedRule::skeletonFirst, skeletonFirstEntry},
                           {"skeleton_2", FusedRule::skeletonSecond, skeletonSecondEntry}};

std::array<bool, 512> entriesOf(const RuleCase& rule) {
    std::array<bool, 512> entries{};
    for (unsigned i = 0; i < 512; ++i) entries[i] = rule.entry(i);
    return entries;
}

TableProgram compiled(const RuleCase& rule) {
    const std::array<bool, 512> entries = entriesOf(rule);
    return TableProgram::compile(entries.data(), 512);
}

// Pixels set with the given chance in a hundred.
OwnedPlane randomPlane(std::size_t rows, std::size_t columns, int percent, std::size_t extraWords,
                       std::uint64_t padding, std::mt19937& gen) {
    OwnedPlane plane(rows, columns, extraWords, padding);
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows; ++r) plane.set(r, c, static_cast<int>(gen() % 100) < percent);
    }
    return plane;
}

class FusedPass : public testing::TestWithParam<RuleCase> {};

TEST_P(FusedPass, ScalarFormIsTheRulesTable) {
    const std::array<bool, 512> own = fusedRuleEntries(GetParam().rule);
    for (unsigned i = 0; i < 512; ++i) EXPECT_EQ(own[i], GetParam().entry(i)) << "index " << i;
}

TEST_P(FusedPass, TheTableAndOnlyTheTableChoosesTheRule) {
    std::array<bool, 512> entries = entriesOf(GetParam());
    EXPECT_EQ(fusedRuleOf(entries.data(), 512), GetParam().rule);
    EXPECT_EQ(compiled(GetParam()).compiled().fusedRule, GetParam().rule);
    for (const unsigned flipped : {0u, 16u, 200u, 511u}) {
        entries[flipped] = !entries[flipped];
        EXPECT_EQ(fusedRuleOf(entries.data(), 512), FusedRule::none) << "entry " << flipped << " flipped";
        entries[flipped] = !entries[flipped];
    }
    EXPECT_EQ(fusedRuleOf(entries.data(), 16), FusedRule::none);
}

// Rows that end a column anywhere in a word, on its edge and one past; as few words as a vector has
// lanes and more; columns that are all edge columns, and more than one band of them.
TEST_P(FusedPass, EqualsTheInterpretedProgramOnEveryTarget) {
    const TableProgram program = compiled(GetParam());
    std::mt19937 gen(7);
    for (const std::size_t rows : {1, 63, 64, 65, 127, 200, 257, 320, 321, 1000}) {
        for (const std::size_t columns : {1, 2, 3, 17, 70}) {
            for (const int percent : {10, 50, 90}) {
                const std::size_t extraWords = gen() % 2;
                const std::uint64_t padding = gen() % 2 == 0 ? 0 : ~std::uint64_t{0};
                const OwnedPlane in = randomPlane(rows, columns, percent, extraWords, padding, gen);
                for (const bool outsideSet : {false, true}) {
                    OwnedPlane plain(rows, columns, extraWords, 0x5a5a5a5a5a5a5a5a);
                    runInterpretedPass(program, in.constView(), plain.view(), outsideSet);
                    for (const nbrmapc_test::VectorTarget& target : nbrmapc_test::vectorTargets()) {
                        const nbrmapc_test::ForcedTarget forced(target.bits);
                        OwnedPlane fused(rows, columns, extraWords, 0xa5a5a5a5a5a5a5a5);
                        runPackedPass(program, in.constView(), fused.view(), outsideSet);
                        ASSERT_EQ(fused.words, plain.words)
                            << rows << " by " << columns << ", " << percent << " % set, outside "
                            << (outsideSet ? "set" : "clear") << ", padding " << padding << " +" << extraWords
                            << ", " << target.name;
                    }
                }
            }
        }
    }
}

// What memcmp says of the compared columns of input and output, the test's own reference.
bool columnsDiffer(const OwnedPlane& in, const OwnedPlane& out, ComparedColumns compared) {
    for (std::size_t c = compared.from; c < compared.to; ++c) {
        const std::size_t at = c * in.wordsPerColumn;
        if (std::memcmp(&in.words[at], &out.words[at], in.wordsPerColumn * sizeof(std::uint64_t)) != 0) {
            return true;
        }
    }
    return false;
}

// The rule's fixed point, a plane the pass leaves as it is: all set for erosion with the outside set,
// all clear with it clear for dilation, thinning and the counting tables, and for life rows of blocks (2 by
// 2, a gap of 2 between).
struct FixedPoint {
    OwnedPlane plane;
    bool outsideSet;
};

FixedPoint fixedPoint(FusedRule rule, std::size_t rows, std::size_t columns) {
    OwnedPlane plane(rows, columns, 0, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            const bool inBlock = r % 4 >= 1 && r % 4 <= 2 && c % 4 >= 1 && c % 4 <= 2 &&
                                 r - r % 4 + 2 < rows && c - c % 4 + 2 < columns;
            plane.set(r, c, rule == FusedRule::erosion || (rule == FusedRule::life && inBlock));
        }
    }
    return {plane, rule == FusedRule::erosion};
}

// One pixel flipped in a fixed point changes the output in its column or a neighbour's, and nowhere
// else: the report must say so for a range that takes in any of those columns, and only then.
TEST_P(FusedPass, ReportsAChangeExactlyWhereTheColumnsCompared) {
    const TableProgram program = compiled(GetParam());
    for (const std::size_t rows : {3, 64, 65, 200}) {
        const std::size_t columns = 40;
        for (const std::size_t row : {std::size_t{0}, std::size_t{63} % rows, rows / 2, rows - 1}) {
            for (const std::size_t column : {0, 1, 19, 33, 39}) {
                FixedPoint fixed = fixedPoint(GetParam().rule, rows, columns);
                fixed.plane.set(row, column, !fixed.plane.bit(row, column));
                for (const nbrmapc_test::VectorTarget& target : nbrmapc_test::vectorTargets()) {
                    const nbrmapc_test::ForcedTarget forced(target.bits);
                    for (const ComparedColumns compared :
                         {ComparedColumns{0, columns}, ComparedColumns{column, column + 1},
                          ComparedColumns{0, column}, ComparedColumns{column + 1, columns},
                          ComparedColumns{column + 2, columns}, ComparedColumns{5, 35}, ComparedColumns{}}) {
                        OwnedPlane out(rows, columns, 0, 0);
                        const bool reported = runPackedPassComparing(program, fixed.plane.constView(),
                                                                     out.view(), fixed.outsideSet, compared);
                        EXPECT_EQ(reported, columnsDiffer(fixed.plane, out, compared))
                            << "pixel " << row << ", " << column << " of " << rows << " rows, columns "
                            << compared.from << " to " << compared.to << ", " << target.name;
                    }
                }
            }
        }
    }
}

// Padding set in the input and clear in the output is a difference, as memcmp sees it; a fixed point
// with clear padding has none, in the last word of a column too.
TEST_P(FusedPass, ReportsPaddingLikeAnyOtherWord) {
    const TableProgram program = compiled(GetParam());
    for (const std::size_t rows : {5, 64, 100, 300}) {
        for (const std::size_t extraWords : {0, 1}) {
            FixedPoint fixed = fixedPoint(GetParam().rule, rows, 9);
            OwnedPlane in(rows, 9, extraWords, 0);
            for (std::size_t c = 0; c < 9; ++c) {
                for (std::size_t r = 0; r < rows; ++r) in.set(r, c, fixed.plane.bit(r, c));
            }
            for (const nbrmapc_test::VectorTarget& target : nbrmapc_test::vectorTargets()) {
                const nbrmapc_test::ForcedTarget forced(target.bits);
                OwnedPlane out(rows, 9, extraWords, 0);
                EXPECT_FALSE(
                    runPackedPassComparing(program, in.constView(), out.view(), fixed.outsideSet, {0, 9}))
                    << rows << " rows +" << extraWords << ", " << target.name;
                OwnedPlane padded = in;
                std::uint64_t* column4 = &padded.words[4 * padded.wordsPerColumn];
                if (rows % 64 != 0) {
                    column4[rows / 64] |= std::uint64_t{1} << 63;
                } else if (extraWords != 0) {
                    column4[padded.wordsPerColumn - 1] = 1;
                } else {
                    continue;  // no padding to set
                }
                EXPECT_TRUE(
                    runPackedPassComparing(program, padded.constView(), out.view(), fixed.outsideSet, {3, 5}))
                    << rows << " rows +" << extraWords << ", " << target.name;
                EXPECT_FALSE(
                    runPackedPassComparing(program, padded.constView(), out.view(), fixed.outsideSet, {5, 9}))
                    << rows << " rows +" << extraWords << ", " << target.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FusedPass, testing::ValuesIn(kRules),
                         [](const testing::TestParamInfo<RuleCase>& param) {
                             return std::string(param.param.name);
                         });

// Every named table runs fused, as it is and as a C-ordered image's tables reach the engine (rows and
// columns swapped): a swapped form the rules lack would fall back to the program unnoticed.
TEST(FusedRuleChoice, EveryNamedTableHasARuleAsItIsAndTransposed) {
    for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
        for (const bool swapped : {false, true}) {
            bool entries[512];
            for (unsigned i = 0; i < 512; ++i) entries[i] = named.entries[swapped ? transposed(i) : i] == '1';
            EXPECT_NE(fusedRuleOf(entries, 512), FusedRule::none)
                << named.name << (swapped ? ", transposed" : "");
        }
    }
}

// The interpreted program's report, for tables that have no fused rule, is memcmp's as well.
TEST(InterpretedPass, ReportsTheComparedColumnsAsMemcmpDoes) {
    bool shiftRight[512];
    for (unsigned i = 0; i < 512; ++i) shiftRight[i] = (i >> 1 & 1) != 0;  // the pixel to the left
    const TableProgram program = TableProgram::compile(shiftRight, 512);
    ASSERT_EQ(program.compiled().fusedRule, FusedRule::none);
    OwnedPlane in(100, 12, 0, 0);
    in.set(50, 6, true);  // becomes column 7's
    for (const ComparedColumns compared :
         {ComparedColumns{0, 6}, ComparedColumns{6, 7}, ComparedColumns{7, 12}, ComparedColumns{8, 12}}) {
        OwnedPlane out(100, 12, 0, 0);
        const bool reported = runPackedPassComparing(program, in.constView(), out.view(), false, compared);
        EXPECT_EQ(reported, columnsDiffer(in, out, compared)) << compared.from << " to " << compared.to;
    }
}

}  // namespace
}  // namespace nbrmapc::passes
