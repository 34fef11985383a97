// The named tables whose fused-pass rules are generated from their programs: the tool's list and the test's.
#pragma once

#include <string>
#include <vector>

#include "program/rule_source.hpp"
#include "support/named_tables.hpp"

namespace nbrmapc_test {

inline std::vector<nbrmapc::passes::GeneratedRule> generatedRuleTables() {
    const std::pair<const char*, const char*> wanted[] = {{"thin 1", "ThinFirstRule"},
                                                          {"thin 2", "ThinSecondRule"}};
    std::vector<nbrmapc::passes::GeneratedRule> rules;
    for (const auto& [table, structName] : wanted) {
        for (const NamedTableFixture& named : kNamedTables) {
            if (std::string(named.name) != table) continue;
            std::vector<bool> entries(512);
            for (unsigned i = 0; i < 512; ++i) entries[i] = named.entries[i] == '1';
            rules.push_back({structName, table, entries});
        }
    }
    return rules;
}

}  // namespace nbrmapc_test
