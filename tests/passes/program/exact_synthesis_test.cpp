// The exhaustive circuit search: what it finds equals the function wherever it cares and is no longer than
// a circuit known to compute it, and it finds nothing where every circuit is longer than it may look.
#include <bitset>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "program/exact_synthesis.hpp"

namespace {

using nbrmapc::passes::Circuit;
using nbrmapc::passes::Opcode;
using nbrmapc::passes::shortestCircuit;
using nbrmapc::passes::SmallFunction;

std::uint32_t inputTruth(unsigned k, unsigned variables) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < (1u << variables); ++i) v |= std::uint32_t{(i >> k & 1) != 0} << i;
    return v;
}

std::uint32_t allOf(unsigned variables) {
    return variables == 5 ? ~std::uint32_t{0} : (std::uint32_t{1} << (1u << variables)) - 1;
}

// The circuit's value at every index, worked out gate by gate apart from the search.
std::uint32_t evaluate(const Circuit& circuit, unsigned variables) {
    std::vector<std::uint32_t> values = {0, allOf(variables)};
    for (unsigned k = 0; k < variables; ++k) values.push_back(inputTruth(k, variables));
    for (const Circuit::Gate& g : circuit.gates) {
        const std::uint32_t a = values.at(g.a), b = values.at(g.b);
        switch (g.opcode) {
            case Opcode::andOp: values.push_back(a & b); break;
            case Opcode::orOp: values.push_back(a | b); break;
            case Opcode::xorOp: values.push_back(a ^ b); break;
            case Opcode::andNot: values.push_back(a & ~b); break;
            case Opcode::orNot: values.push_back(a | ~b); break;
            case Opcode::notOp: values.push_back(~a); break;
            default: ADD_FAILURE() << "a gate the search does not make"; return 0;
        }
    }
    return values.at(circuit.result) & allOf(variables);
}

void expectComputes(const std::optional<Circuit>& circuit, const SmallFunction& f) {
    ASSERT_TRUE(circuit.has_value());
    EXPECT_EQ((evaluate(*circuit, f.variables) ^ f.values) & f.cares, 0u);
}

// Functions made by random circuits of g gates, and a random part of their indices cared
// about: the search finds one of at most g gates.
TEST(ShortestCircuit, IsNoLongerThanARandomCircuitOfTheFunction) {
    const Opcode opcodes[] = {Opcode::andOp, Opcode::orOp, Opcode::xorOp, Opcode::andNot, Opcode::orNot};
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        std::mt19937 gen(seed);
        const unsigned variables = 2 + seed % 4;
        const unsigned gates = 1 + seed % 4;
        Circuit made;
        for (unsigned g = 0; g < gates; ++g) {
            const auto operands = static_cast<unsigned>(2 + variables + g);
            made.gates.push_back({opcodes[gen() % 5], static_cast<std::uint8_t>(gen() % operands),
                                  static_cast<std::uint8_t>(gen() % operands)});
        }
        made.result = static_cast<std::uint8_t>(2 + variables + gates - 1);
        const std::uint32_t cares = seed % 3 == 0 ? static_cast<std::uint32_t>(gen()) : ~std::uint32_t{0};
        const SmallFunction f{variables, evaluate(made, variables), cares & allOf(variables)};
        const std::optional<Circuit> found = shortestCircuit(f, gates);
        expectComputes(found, f);
        EXPECT_LE(found->gates.size(), gates) << "seed " << seed;
    }
}

// Constants and inputs need no gate, their complements one.
TEST(ShortestCircuit, OfAnInputOrItsComplement) {
    for (unsigned k = 0; k < 5; ++k) {
        const SmallFunction input{5, inputTruth(k, 5), ~std::uint32_t{0}};
        const std::optional<Circuit> plain = shortestCircuit(input, 4);
        expectComputes(plain, input);
        EXPECT_TRUE(plain->gates.empty());
        const SmallFunction complement{5, ~inputTruth(k, 5), ~std::uint32_t{0}};
        const std::optional<Circuit> negated = shortestCircuit(complement, 4);
        expectComputes(negated, complement);
        EXPECT_EQ(negated->gates.size(), 1u);
    }
    const SmallFunction ones{3, 0xff, 0xff};
    expectComputes(shortestCircuit(ones, 4), ones);
    EXPECT_TRUE(shortestCircuit(ones, 4)->gates.empty());
}

// Known lengths: the parity of five inputs takes four gates, the majority of three four
// (one fewer where the inputs never all agree), and the complement of an and two.
TEST(ShortestCircuit, OfKnownLengthsIsExactlyThatLong) {
    std::uint32_t parity = 0, majority = 0;
    for (unsigned i = 0; i < 32; ++i) {
        parity |= static_cast<std::uint32_t>(std::bitset<5>(i).count() % 2) << i;
        majority |= std::uint32_t{std::bitset<3>(i & 7).count() >= 2} << i;
    }
    struct Case {
        SmallFunction f;
        unsigned gates;
    };
    const Case cases[] = {
        {{5, parity, ~std::uint32_t{0}}, 4},
        {{3, majority & 0xff, 0xff}, 4},
        {{3, majority & 0xff, 0x7e}, 3},  // 0 and 7 left out
        {{2, 0x7, 0xf}, 2},               // not (a and b)
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(shortestCircuit(c.f, c.gates - 1).has_value()) << c.gates;
        const std::optional<Circuit> found = shortestCircuit(c.f, c.gates);
        expectComputes(found, c.f);
        EXPECT_EQ(found->gates.size(), c.gates);
    }
}

}  // namespace
