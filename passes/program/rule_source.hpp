// C++ source of fused-pass rules made from compiled tables, for a header that is generated once and checked
// in.
#pragma once

#include <string>
#include <vector>

namespace nbrmapc::passes {

struct GeneratedRule {
    std::string structName;     // the policy struct's name, for example "ThinFirstRule"
    std::string tableName;      // the table's name, for the struct's comment
    std::vector<bool> entries;  // its 512 entries
};

// The whole header: one policy struct per rule, whose combine is the table's compiled program written
// out as operations on the staged columns' rows, or on the count of the nine where the program
// counts. Throws for a 2-by-2 table, one whose program reduces the columns (erosion and dilation
// have rules of their own) or one that reads a constant slot.
std::string generatedRulesHeader(const std::vector<GeneratedRule>& rules);

}  // namespace nbrmapc::passes
