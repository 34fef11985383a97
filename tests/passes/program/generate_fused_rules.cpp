// Prints the generated fused-pass rules; its output is passes/kernels/generated_rules-inl.hpp, checked in.
#include <cstdio>

#include "generated_rule_tables.hpp"

int main() {
    std::fputs(nbrmapc::passes::generatedRulesHeader(nbrmapc_test::generatedRuleTables()).c_str(), stdout);
    return 0;
}
