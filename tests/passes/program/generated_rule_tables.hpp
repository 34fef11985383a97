// The named tables whose fused-pass rules are generated from their programs: the tool's list and the test's.
#pragma once

#include <string>
#include <vector>

#include "program/rule_source.hpp"
#include "support/named_tables.hpp"

namespace nbrmapc_test {

// The index of the same neighbourhood with rows and columns swapped: position 3 column + row becomes
// 3 row + column. A C-ordered NumPy image reaches the engine transposed, with its tables so permuted.
inline unsigned transposedIndex(unsigned index) {
    unsigned swapped = 0;
    for (unsigned k = 0; k < 9; ++k) swapped |= (index >> k & 1u) << (3 * (k % 3) + k / 3);
    return swapped;
}

inline std::vector<nbrmapc::passes::GeneratedRule> generatedRuleTables() {
    struct Wanted {
        const char* table;
        bool transposed;
        const char* structName;
    };
    const Wanted wanted[] = {{"thin 1", false, "ThinFirstRule"},
                             {"thin 2", false, "ThinSecondRule"},
                             {"thin 1", true, "ThinFirstTransposedRule"},
                             {"thin 2", true, "ThinSecondTransposedRule"},
                             // Counting tables: a transpose leaves the count and the centre as they are.
                             {"majority", false, "MajorityRule"},
                             {"fill", false, "FillRule"},
                             {"endpoints", false, "EndpointsRule"},
                             // The rest are their own transposes (a test holds each named table to that).
                             {"perimeter", false, "PerimeterRule"},
                             {"clean", false, "CleanRule"},
                             {"branchpoints", false, "BranchpointsRule"},
                             {"prune", false, "PruneRule"},
                             {"skeleton 1", false, "SkeletonFirstRule"},
                             {"skeleton 2", false, "SkeletonSecondRule"}};
    std::vector<nbrmapc::passes::GeneratedRule> rules;
    for (const Wanted& rule : wanted) {
        for (const NamedTableFixture& named : kNamedTables) {
            if (std::string(named.name) != rule.table) continue;
            std::vector<bool> entries(512);
            for (unsigned i = 0; i < 512; ++i) {
                entries[i] = named.entries[rule.transposed ? transposedIndex(i) : i] == '1';
            }
            rules.push_back({rule.structName,
                             std::string(rule.table) + (rule.transposed ? ", transposed" : ""), entries});
        }
    }
    return rules;
}

}  // namespace nbrmapc_test
