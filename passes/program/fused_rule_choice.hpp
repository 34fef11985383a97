// Which rule of the fused pass, if any, a table is: the table compared with each rule's truth table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nbrmapc::passes {

// The rules the fused pass evaluates in registers; `none` runs the table's program. The two thinning
// steps, as they are and with rows and columns swapped (as a C-ordered image reaches the engine), are
// their tables' own programs, written out once (kernels/generated_rules-inl.hpp); so are the counting
// tables `majority`, `fill` and `endpoints`, after the rule's own count of the nine, and the other named
// tables, which a swap of rows and columns leaves as they are.
enum class FusedRule : std::uint8_t {
    none,
    life,
    erosion,
    dilation,
    thinFirst,
    thinSecond,
    thinFirstTransposed,
    thinSecondTransposed,
    majority,
    fill,
    endpoints,
    perimeter,
    clean,
    branchpoints,
    prune,
    skeletonFirst,
    skeletonSecond,  // the last: the choice tries every rule up to it
};

// The 512 entries of a rule (not `none`), from its scalar form evaluated on every index.
std::array<bool, 512> fusedRuleEntries(FusedRule rule);

// The rule whose entries equal the table's, exactly; `none` for any other table, and for 2-by-2 tables.
FusedRule fusedRuleOf(const bool* entries, std::size_t count);

}  // namespace nbrmapc::passes
