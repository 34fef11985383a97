// The decision diagram on its own: it is the table it was built from, reduced and ordered, of least cost
// where every order is tried, and its lowering computes the same function with one instruction a node.
#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdint>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "passes/program/program_at_index.hpp"
#include "program/decision_diagram.hpp"
#include "program/program_builder.hpp"
#include "support/logical_tables.hpp"

namespace {

using nbrmapc::passes::bestDiagram;
using nbrmapc::passes::DecisionDiagram;
using nbrmapc::passes::kMaxVariables;
using nbrmapc::passes::lowerDiagram;
using nbrmapc::passes::Opcode;
using nbrmapc::passes::Program;
using nbrmapc::passes::ProgramBuilder;
using nbrmapc::passes::TruthTable;
using nbrmapc::passes::Value;

TruthTable truthTableOf(const nbrmapc_test::LogicalTable& table) {
    return {table.entries.size() == 512 ? 9u : 4u, {table.entries.begin(), table.entries.end()}};
}

// A random function of `variables` inputs that reads only `reads` of them (a mask),
// so that the diagram has levels to skip and subfunctions to share.
TruthTable randomTruthTable(unsigned variables, unsigned reads, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> onReads(std::size_t{1} << variables);
    for (auto& v : onReads) v = gen() & 1;
    TruthTable table{variables, std::vector<std::uint8_t>(std::size_t{1} << variables)};
    for (std::size_t i = 0; i < table.entries.size(); ++i) table.entries[i] = onReads[i & reads];
    return table;
}

// The diagram followed from its root down, for one assignment of the variables.
bool diagramAt(const DecisionDiagram& diagram, unsigned index) {
    std::uint16_t id = diagram.root;
    for (unsigned steps = 0; id > DecisionDiagram::kTrue; ++steps) {
        if (steps > kMaxVariables) return false;  // a cycle; the structure test reports it
        const DecisionDiagram::Node& node = diagram.nodes[id];
        id = (index >> node.variable & 1) != 0 ? node.high : node.low;
    }
    return id == DecisionDiagram::kTrue;
}

// The cost of the reduced diagram in one variable order, counted from the table
// itself: at each level, the distinct subfunctions left once the variables above are
// fixed that still read the level's variable, other than that variable alone.
unsigned costInOrder(const TruthTable& table, const std::vector<unsigned>& order) {
    const std::size_t size = std::size_t{1} << table.variables;
    unsigned cost = 0;
    for (unsigned level = 0; level < table.variables; ++level) {
        std::set<std::vector<std::uint8_t>> seen;
        for (std::size_t fixed = 0; fixed < (std::size_t{1} << level); ++fixed) {
            std::vector<std::uint8_t> sub(size);
            for (std::size_t i = 0; i < size; ++i) {
                std::size_t j = i;
                for (unsigned k = 0; k < level; ++k) {
                    j = (j & ~(std::size_t{1} << order[k])) | ((fixed >> k & 1) << order[k]);
                }
                sub[i] = table.entries[j];
            }
            const unsigned variable = order[level];
            bool reads = false, isTheVariable = true;
            for (std::size_t i = 0; i < size; ++i) {
                reads |= sub[i] != sub[i ^ (std::size_t{1} << variable)];
                isTheVariable &= sub[i] == (i >> variable & 1);
            }
            if (reads && !isTheVariable && seen.insert(sub).second) ++cost;
        }
    }
    return cost;
}

// Every node is reachable, has two different children, reads its variable before
// theirs in the diagram's order, and no two nodes are alike.
void expectReducedAndOrdered(const DecisionDiagram& diagram, unsigned variables) {
    ASSERT_GE(diagram.nodes.size(), 2u);
    ASSERT_LT(diagram.root, diagram.nodes.size());
    std::vector<unsigned> place(kMaxVariables, kMaxVariables);
    for (unsigned k = 0; k < variables; ++k) {
        ASSERT_LT(diagram.order[k], variables);
        ASSERT_EQ(place[diagram.order[k]], kMaxVariables) << "variable " << int{diagram.order[k]} << " twice";
        place[diagram.order[k]] = k;
    }
    std::set<std::tuple<int, int, int>> distinct;
    for (std::size_t id = 2; id < diagram.nodes.size(); ++id) {
        const DecisionDiagram::Node& node = diagram.nodes[id];
        ASSERT_LT(node.variable, variables) << "node " << id;
        EXPECT_NE(node.low, node.high) << "node " << id;
        EXPECT_TRUE(distinct.insert({node.variable, node.low, node.high}).second) << "node " << id;
        for (const std::uint16_t child : {node.low, node.high}) {
            ASSERT_LT(child, diagram.nodes.size()) << "node " << id;
            if (child > DecisionDiagram::kTrue) {
                EXPECT_LT(place[node.variable], place[diagram.nodes[child].variable]) << "node " << id;
            }
        }
    }
    std::vector<bool> reached(diagram.nodes.size(), false);
    std::vector<std::uint16_t> stack{diagram.root};
    while (!stack.empty()) {
        const std::uint16_t id = stack.back();
        stack.pop_back();
        if (reached[id]) continue;
        reached[id] = true;
        if (id > DecisionDiagram::kTrue) {
            stack.push_back(diagram.nodes[id].low);
            stack.push_back(diagram.nodes[id].high);
        }
    }
    for (std::size_t id = 2; id < diagram.nodes.size(); ++id) EXPECT_TRUE(reached[id]) << "node " << id;
}

std::vector<unsigned> orderOf(const DecisionDiagram& diagram, unsigned variables) {
    return {diagram.order.begin(), diagram.order.begin() + variables};
}

struct NamedTruthTable {
    std::string name;
    TruthTable table;
};

void PrintTo(const NamedTruthTable& t, std::ostream* os) { *os << t.name; }

std::vector<NamedTruthTable> tablesToDiagram() {
    std::vector<NamedTruthTable> tables;
    for (const nbrmapc_test::LogicalTable& table : nbrmapc_test::tablesUnderTest()) {
        tables.push_back({table.name, truthTableOf(table)});
    }
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const unsigned reads = std::mt19937(seed)() & 0x1ff;
        tables.push_back({"9 reading " + std::to_string(reads), randomTruthTable(9, reads, seed)});
        tables.push_back({"5 of seed " + std::to_string(seed), randomTruthTable(5, 0x1f, seed)});
    }
    return tables;
}

class Diagram : public testing::TestWithParam<NamedTruthTable> {};

TEST_P(Diagram, IsItsTableReducedAndOrdered) {
    const TruthTable& table = GetParam().table;
    const DecisionDiagram diagram = bestDiagram(table);
    expectReducedAndOrdered(diagram, table.variables);
    for (unsigned i = 0; i < table.entries.size(); ++i) {
        ASSERT_EQ(diagramAt(diagram, i), table.entries[i] != 0) << "index " << i;
    }
    // Counted apart from the nodes, in the order the diagram chose.
    EXPECT_EQ(diagram.cost(), costInOrder(table, orderOf(diagram, table.variables)));
    // The search starts from the order of the table's index and keeps only what is cheaper.
    std::vector<unsigned> identity(table.variables);
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_LE(diagram.cost(), costInOrder(table, identity));
}

// At most one instruction for each node that is not its variable alone (none for the
// high child of a node whose children are complements, which becomes an xor), or one
// copy where the whole table is a constant or one variable; and the program is the table.
TEST_P(Diagram, LowersToOneInstructionANodeThatComputesTheTable) {
    const TruthTable& table = GetParam().table;
    const DecisionDiagram diagram = bestDiagram(table);
    ProgramBuilder builder;
    Value inputs[kMaxVariables];
    for (unsigned k = 0; k < kMaxVariables; ++k) inputs[k] = ProgramBuilder::input(k);
    const Program program = builder.finish(lowerDiagram(diagram, builder, inputs));
    EXPECT_LE(program.instructions.size(), std::max(diagram.cost(), 1u));
    for (unsigned i = 0; i < table.entries.size(); ++i) {
        ASSERT_EQ(nbrmapc_test::programAt(program, i, table.variables <= 4 ? 4 : Program::kInputSlots),
                  std::optional<bool>(table.entries[i] != 0))
            << "index " << i;
    }
}

// Variable k's words come from wherever the caller says, not from input slot k:
// lowered onto the inputs in reverse, the program reads the table through the mirror.
TEST_P(Diagram, LowersOntoTheWordsItIsGiven) {
    const TruthTable& table = GetParam().table;
    const unsigned n = table.variables;
    ProgramBuilder builder;
    Value mirrored[kMaxVariables];
    for (unsigned k = 0; k < n; ++k) mirrored[k] = ProgramBuilder::input(n - 1 - k);
    const Program program = builder.finish(lowerDiagram(bestDiagram(table), builder, mirrored));
    for (unsigned i = 0; i < table.entries.size(); ++i) {
        unsigned reversed = 0;
        for (unsigned k = 0; k < n; ++k) reversed |= (i >> (n - 1 - k) & 1) << k;
        ASSERT_EQ(nbrmapc_test::programAt(program, i, n <= 4 ? 4 : Program::kInputSlots),
                  std::optional<bool>(table.entries[reversed] != 0))
            << "index " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, Diagram, testing::ValuesIn(tablesToDiagram()),
                         [](const testing::TestParamInfo<NamedTruthTable>& param) {
                             std::string name;
                             for (const char ch : param.param.name) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// Up to five variables every order is tried: no order gives a cheaper diagram.
TEST(DiagramOrder, OfFewVariablesIsTheCheapestOfAll) {
    std::vector<TruthTable> tables;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        tables.push_back(randomTruthTable(5, 0x1f, seed));
        tables.push_back(randomTruthTable(4, 0xf, seed + 100));
        // Functions that read few variables, where a poor order costs the most.
        tables.push_back(randomTruthTable(5, std::mt19937(seed)() & 0x1f, seed + 200));
    }
    for (const TruthTable& table : tables) {
        std::vector<unsigned> order(table.variables);
        std::iota(order.begin(), order.end(), 0u);
        unsigned cheapest = costInOrder(table, order);
        while (std::next_permutation(order.begin(), order.end())) {
            cheapest = std::min(cheapest, costInOrder(table, order));
        }
        EXPECT_EQ(bestDiagram(table).cost(), cheapest);
    }
}

// Of orders of equal cost, one with fewer selects: the centre and any of its eight
// neighbours is an and and seven ors in some orders, with selects in others.
TEST(DiagramOrder, OfEqualCostHasTheFewestSelects) {
    TruthTable table{9, std::vector<std::uint8_t>(512)};
    for (unsigned i = 0; i < 512; ++i) table.entries[i] = (i & 16) != 0 && (i & ~16u) != 0;
    const DecisionDiagram diagram = bestDiagram(table);
    EXPECT_EQ(diagram.cost(), 8u);
    EXPECT_EQ(diagram.selects(), 0u);
}

// A table always compiles to the same program: the sample of orders is fixed.
TEST(DiagramOrder, OfNineVariablesIsTheSameEveryTime) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const TruthTable table = randomTruthTable(9, 0x1ff, seed);
        const DecisionDiagram first = bestDiagram(table);
        const DecisionDiagram again = bestDiagram(table);
        EXPECT_EQ(first.order, again.order);
        EXPECT_EQ(first.cost(), again.cost());
    }
}

// The parity of n variables is a diagram of two nodes a level below the first, each
// the other's complement: n - 1 xors, where selects would take 2 n - 3.
TEST(Diagram, OfParityLowersToXors) {
    for (unsigned n = 2; n <= kMaxVariables; ++n) {
        TruthTable table{n, std::vector<std::uint8_t>(std::size_t{1} << n)};
        for (unsigned i = 0; i < table.entries.size(); ++i) table.entries[i] = std::bitset<9>(i).count() % 2;
        ProgramBuilder builder;
        Value inputs[kMaxVariables];
        for (unsigned k = 0; k < kMaxVariables; ++k) inputs[k] = ProgramBuilder::input(k);
        const Program program = builder.finish(lowerDiagram(bestDiagram(table), builder, inputs));
        EXPECT_EQ(program.instructions.size(), n - 1) << n << " variables";
        for (const auto& in : program.instructions) EXPECT_EQ(in.opcode, Opcode::xorOp) << n << " variables";
        for (unsigned i = 0; i < table.entries.size(); ++i) {
            ASSERT_EQ(nbrmapc_test::programAt(program, i, n <= 4 ? 4 : Program::kInputSlots),
                      std::optional<bool>(table.entries[i] != 0))
                << n << " variables, index " << i;
        }
    }
}

// Every one of the 65536 2-by-2 tables: its diagram and its lowered program are the table.
TEST(Diagram, OfEveryTwoByTwoTableIsThatTable) {
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
        TruthTable table{4, std::vector<std::uint8_t>(16)};
        for (unsigned i = 0; i < 16; ++i) table.entries[i] = bits >> i & 1;
        const DecisionDiagram diagram = bestDiagram(table);
        ProgramBuilder builder;
        Value inputs[kMaxVariables];
        for (unsigned k = 0; k < kMaxVariables; ++k) inputs[k] = ProgramBuilder::input(k);
        const Program program = builder.finish(lowerDiagram(diagram, builder, inputs));
        for (unsigned i = 0; i < 16; ++i) {
            const bool expected = table.entries[i] != 0;
            ASSERT_EQ(diagramAt(diagram, i), expected) << "table " << bits << " index " << i;
            ASSERT_EQ(nbrmapc_test::programAt(program, i, 4), std::optional<bool>(expected))
                << "table " << bits << " index " << i;
        }
    }
}

}  // namespace
