// The fewest two-input word operations that compute a small function, found by exhaustive search.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "program/program_builder.hpp"

namespace nbrmapc::passes {

// A function of up to five inputs, where it matters: bit i of `values` is its value where
// input k is bit k of i, wherever bit i of `cares` is set; elsewhere it may be anything.
struct SmallFunction {
    unsigned variables;
    std::uint32_t values;
    std::uint32_t cares;
};

// A straight-line program on the function's inputs. Operand 0 is a word of zeros, 1 one
// of ones, 2 + k input k, and 2 + variables + j the result of gate j.
struct Circuit {
    struct Gate {
        Opcode opcode;  // and, or, xor, and-not, or-not or not
        std::uint8_t a;
        std::uint8_t b;
    };
    std::vector<Gate> gates;
    std::uint8_t result = 0;  // the operand that is the function

    // The circuit in `builder`, on input words variables[k]; the value of the function.
    Value emit(ProgramBuilder& builder, const Value* variables, unsigned inputs) const;
};

// The shortest circuit of at most `limit` gates of and, or, xor, and-not and or-not
// (and a last not, counted as a gate) that equals the function wherever it cares, or
// nothing where every one is longer. The search is exhaustive but bounded, for every
// function alike, by a fixed number of gates tried: where it would try more, nothing.
std::optional<Circuit> shortestCircuit(const SmallFunction& function, unsigned limit);

// The longest circuit worth searching for when a table is compiled: one gate more
// multiplies the search by about two hundred.
constexpr unsigned kExactGates = 4;

// shortestCircuit, searched once per process for each function and limit: tables are
// compiled again and again (a recognised table's variants, every call of a round).
std::optional<Circuit> cachedShortestCircuit(const SmallFunction& function, unsigned limit);

}  // namespace nbrmapc::passes
