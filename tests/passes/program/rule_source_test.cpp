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

TEST(GeneratedRules, RefuseTablesWithoutAProgramToWriteOut) {
    std::vector<bool> erosion(512, false);
    erosion[511] = true;  // its program reduces the columns
    EXPECT_THROW(generatedRulesHeader({{"ErosionAgain", "erode", erosion}}), std::invalid_argument);
    EXPECT_THROW(generatedRulesHeader({{"Small", "2x2", std::vector<bool>(16, true)}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace nbrmapc::passes
