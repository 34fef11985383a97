// The checked-in generated rules are what the generator makes of the tables' programs today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "generated_rule_tables.hpp"
#include "program/rule_source.hpp"

namespace nbrmapc::passes {
namespace {

TEST(GeneratedRules, TheCheckedInHeaderIsCurrent) {
    std::ifstream file(NBRMAPC_GENERATED_RULES_HEADER);
    ASSERT_TRUE(file) << "cannot read " << NBRMAPC_GENERATED_RULES_HEADER;
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), generatedRulesHeader(nbrmapc_test::generatedRuleTables()))
        << "run generate_fused_rules and check in its output";
}

TEST(GeneratedRules, RefuseTablesWithoutAPlainProgram) {
    std::vector<bool> life(512);
    for (unsigned i = 0; i < 512; ++i) {
        const int around = __builtin_popcount(i & ~16u);
        life[i] = around == 3 || (around == 2 && (i & 16) != 0);
    }
    EXPECT_THROW(generatedRulesHeader({{"LifeAgain", "life", life}}), std::invalid_argument);
    EXPECT_THROW(generatedRulesHeader({{"Small", "2x2", std::vector<bool>(16, true)}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace nbrmapc::passes
