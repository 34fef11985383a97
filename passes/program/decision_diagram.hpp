// Reduced ordered decision diagrams of small truth tables, the best of many variable orders, as programs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "program/program_builder.hpp"

namespace nbrmapc::passes {

constexpr unsigned kMaxVariables = 9;

// A function of `variables` inputs: entry i is its value where input k is bit k of i.
struct TruthTable {
    unsigned variables;
    std::vector<std::uint8_t> entries;  // 2^variables values, each 0 or 1
};

// Every distinct subfunction is one node, no node has two equal children, and the
// variables are read in one order from the root down.
struct DecisionDiagram {
    struct Node {
        std::uint8_t variable;
        std::uint16_t low;   // the node taken where the variable is clear
        std::uint16_t high;  // and where it is set
    };
    static constexpr std::uint16_t kFalse = 0;
    static constexpr std::uint16_t kTrue = 1;

    std::vector<Node> nodes;  // nodes[0] and nodes[1] are the constants
    std::uint16_t root = kFalse;
    std::array<std::uint8_t, kMaxVariables> order{};  // order[0] is read first

    // Instructions the lowering emits: one per node, none for a node that is its variable.
    unsigned cost() const;
    // Of those, the selects: nodes with no constant child. A select is three vector
    // operations where the target has no ternary logic, any other node one.
    unsigned selects() const;
    // Fewer instructions, or as many and fewer selects.
    bool cheaperThan(const DecisionDiagram& other) const;
};

// The cheapest diagram among every order (up to 5 variables) or a fixed sample of
// orders improved by swapping pairs of variables (more variables).
DecisionDiagram bestDiagram(const TruthTable& table);

// The diagram as word-wide selects, with selects of a constant folded into
// and/or/not and selects between complements into xor; variable k's words are variables[k].
Value lowerDiagram(const DecisionDiagram& diagram, ProgramBuilder& builder, const Value* variables);

}  // namespace nbrmapc::passes
