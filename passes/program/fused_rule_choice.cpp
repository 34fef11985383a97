// Truth tables of the fused pass's rules from their scalar forms, and a table's rule among them.
#include "program/fused_rule_choice.hpp"

#include <algorithm>
#include <stdexcept>

#include <hwy/highway.h>

#include "kernels/fused_rules-inl.hpp"

namespace nbrmapc::passes {
namespace {

// The rules' scalar forms are the same lines on every target; the static one is at hand.
using HWY_NAMESPACE::ScalarWordOps;

// Entry i of the rule is bit i % 64 of word i / 64: each bit position a neighbourhood of its own,
// whose position k (down each column, the columns left to right) is bit k of its index.
template <class Rule>
std::array<bool, 512> entriesOf() {
    using Ops = ScalarWordOps;
    std::array<bool, 512> entries{};
    for (unsigned word = 0; word < 8; ++word) {
        std::uint64_t position[9] = {};
        for (unsigned bit = 0; bit < 64; ++bit) {
            for (unsigned k = 0; k < 9; ++k) position[k] |= std::uint64_t{(64 * word + bit) >> k & 1} << bit;
        }
        const auto column = [&](unsigned k) {
            return Rule::template stage<Ops>(position[3 * k], position[3 * k + 1], position[3 * k + 2]);
        };
        const std::uint64_t out = Rule::template combine<Ops>(column(0), column(1), column(2));
        for (unsigned bit = 0; bit < 64; ++bit) entries[64 * word + bit] = (out >> bit & 1) != 0;
    }
    return entries;
}

}  // namespace

std::array<bool, 512> fusedRuleEntries(FusedRule rule) {
    switch (rule) {
        case FusedRule::life: return entriesOf<HWY_NAMESPACE::LifeRule>();
        case FusedRule::erosion: return entriesOf<HWY_NAMESPACE::ErosionRule>();
        case FusedRule::dilation: return entriesOf<HWY_NAMESPACE::DilationRule>();
        case FusedRule::thinFirst: return entriesOf<HWY_NAMESPACE::ThinFirstRule>();
        case FusedRule::thinSecond: return entriesOf<HWY_NAMESPACE::ThinSecondRule>();
        case FusedRule::thinFirstTransposed: return entriesOf<HWY_NAMESPACE::ThinFirstTransposedRule>();
        case FusedRule::thinSecondTransposed: return entriesOf<HWY_NAMESPACE::ThinSecondTransposedRule>();
        case FusedRule::majority: return entriesOf<HWY_NAMESPACE::MajorityRule>();
        case FusedRule::fill: return entriesOf<HWY_NAMESPACE::FillRule>();
        case FusedRule::endpoints: return entriesOf<HWY_NAMESPACE::EndpointsRule>();
        case FusedRule::perimeter: return entriesOf<HWY_NAMESPACE::PerimeterRule>();
        case FusedRule::clean: return entriesOf<HWY_NAMESPACE::CleanRule>();
        case FusedRule::branchpoints: return entriesOf<HWY_NAMESPACE::BranchpointsRule>();
        case FusedRule::prune: return entriesOf<HWY_NAMESPACE::PruneRule>();
        case FusedRule::skeletonFirst: return entriesOf<HWY_NAMESPACE::SkeletonFirstRule>();
        case FusedRule::skeletonSecond: return entriesOf<HWY_NAMESPACE::SkeletonSecondRule>();
        case FusedRule::none: break;
    }
    throw std::invalid_argument("the program's own rule has no entries of its own");
}

FusedRule fusedRuleOf(const bool* entries, std::size_t count) {
    if (count != 512) return FusedRule::none;
    // Every rule after `none`, in the enum's order; their entries worked out once per process.
    constexpr auto rules = static_cast<std::size_t>(FusedRule::skeletonSecond);
    static const std::array<std::array<bool, 512>, rules> own = [] {
        std::array<std::array<bool, 512>, rules> all{};
        for (std::size_t r = 0; r < rules; ++r) all[r] = fusedRuleEntries(static_cast<FusedRule>(r + 1));
        return all;
    }();
    for (std::size_t r = 0; r < rules; ++r) {
        if (std::equal(own[r].begin(), own[r].end(), entries)) return static_cast<FusedRule>(r + 1);
    }
    return FusedRule::none;
}

}  // namespace nbrmapc::passes
