// The program builder: what it finishes computes the value it was asked for, keeps only the instructions
// that value needs, declares the inputs it reads, and shares slots without overwriting a value still read.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "passes/program/program_at_index.hpp"
#include "program/program_builder.hpp"

namespace {

using nbrmapc::passes::Opcode;
using nbrmapc::passes::Program;
using nbrmapc::passes::ProgramBuilder;
using nbrmapc::passes::Value;
using Truth = std::bitset<512>;  // a value at every 3-by-3 index

// Values built alongside the builder, with their truth at every index worked out as
// they are made, and what each one reads.
class ShadowedBuilder {
public:
    ShadowedBuilder() : truth_(Program::kFirstTemporary), reads_(Program::kFirstTemporary) {
        for (unsigned k = 0; k < Program::kInputSlots; ++k) {
            for (unsigned i = 0; i < 512; ++i) truth_[k][i] = (i >> k & 1) != 0;
        }
        truth_[ProgramBuilder::ones()].set();
    }

    Value make(Opcode opcode, Value a, Value b, Value c) {
        Value v = 0;
        Truth t;
        switch (opcode) {
            case Opcode::select:
                v = builder.select(a, b, c);
                t = (truth_[a] & truth_[b]) | (~truth_[a] & truth_[c]);
                break;
            case Opcode::andOp:
                v = builder.bitAnd(a, b);
                t = truth_[a] & truth_[b];
                break;
            case Opcode::orOp:
                v = builder.bitOr(a, b);
                t = truth_[a] | truth_[b];
                break;
            case Opcode::andNot:
                v = builder.andNot(a, b);
                t = truth_[a] & ~truth_[b];
                break;
            case Opcode::orNot:
                v = builder.orNot(a, b);
                t = truth_[a] | ~truth_[b];
                break;
            case Opcode::xorOp:
                v = builder.bitXor(a, b);
                t = truth_[a] ^ truth_[b];
                break;
            default:
                v = builder.bitNot(a);
                t = ~truth_[a];
                break;
        }
        EXPECT_EQ(v, truth_.size()) << "values are numbered in the order they are made";
        truth_.push_back(t);
        reads_.push_back(opcode == Opcode::select  ? std::vector<Value>{a, b, c}
                         : opcode == Opcode::notOp ? std::vector<Value>{a}
                                                   : std::vector<Value>{a, b});
        return v;
    }

    const Truth& truth(Value v) const { return truth_[v]; }

    // How many made values `result` needs, itself included, and which inputs they read.
    std::pair<unsigned, std::uint16_t> needs(Value result) const {
        std::vector<bool> seen(truth_.size(), false);
        std::vector<Value> stack{result};
        unsigned made = 0;
        std::uint16_t inputs = 0;
        while (!stack.empty()) {
            const Value v = stack.back();
            stack.pop_back();
            if (seen[v]) continue;
            seen[v] = true;
            if (v < Program::kInputSlots) inputs |= static_cast<std::uint16_t>(1u << v);
            if (v < Program::kFirstTemporary) continue;
            ++made;
            for (const Value r : reads_[v]) stack.push_back(r);
        }
        return {made, inputs};
    }

    ProgramBuilder builder;

private:
    std::vector<Truth> truth_;  // by value; slots of the constants and counts below the temporaries
    std::vector<std::vector<Value>> reads_;
};

void expectComputes(const Program& program, const Truth& expected) {
    ASSERT_FALSE(program.instructions.empty());
    EXPECT_EQ(program.instructions.back().dest, program.outputSlot());
    const auto result = nbrmapc_test::programOnEveryIndex(program, 512);
    ASSERT_TRUE(result.has_value()) << "the program reads a slot that holds nothing";
    for (unsigned i = 0; i < 512; ++i) ASSERT_EQ((*result)[i], expected[i]) << "index " << i;
}

// Random programs over the nine inputs and the constants, operands often repeated
// and values read long after they were made, finished at a value that leaves some
// of them unneeded.
TEST(ProgramBuilder, FinishesRandomProgramsAtTheirValueWithOnlyWhatItNeeds) {
    constexpr Opcode kOpcodes[] = {Opcode::select, Opcode::andOp, Opcode::orOp, Opcode::andNot,
                                   Opcode::orNot,  Opcode::xorOp, Opcode::notOp};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 gen(seed);
        ShadowedBuilder shadow;
        std::vector<Value> values;
        for (unsigned k = 0; k < Program::kInputSlots; ++k) values.push_back(ProgramBuilder::input(k));
        values.push_back(ProgramBuilder::zero());
        values.push_back(ProgramBuilder::ones());
        const unsigned length = 1 + gen() % 60;
        for (unsigned n = 0; n < length; ++n) {
            // A quarter of the operands repeat the one before, the rest come from anywhere.
            Value operands[3];
            for (unsigned k = 0; k < 3; ++k) {
                operands[k] = k > 0 && gen() % 4 == 0 ? operands[k - 1] : values[gen() % values.size()];
            }
            values.push_back(
                shadow.make(kOpcodes[gen() % std::size(kOpcodes)], operands[0], operands[1], operands[2]));
        }
        // Mostly one of the last values made; sometimes an input or a constant.
        const Value result = gen() % 8 == 0
                                 ? values[gen() % (Program::kInputSlots + 2)]
                                 : values[values.size() - 1 - gen() % std::min<std::size_t>(8, length)];
        const Program program = shadow.builder.finish(result);
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectComputes(program, shadow.truth(result));
        const auto [made, inputs] = shadow.needs(result);
        // Made values each take one instruction; an input or constant takes a copy.
        EXPECT_EQ(program.instructions.size(), std::max(made, 1u));
        EXPECT_EQ(program.usedInputs, inputs);
        EXPECT_FALSE(program.countsNeighbourhood);
    }
}

// An input or a constant asked for as the result is copied to the output slot.
TEST(ProgramBuilder, CopiesAnInputOrAConstantToTheOutput) {
    for (const Value result : {ProgramBuilder::input(0), ProgramBuilder::input(8), ProgramBuilder::zero(),
                               ProgramBuilder::ones()}) {
        ShadowedBuilder shadow;
        shadow.make(Opcode::andOp, ProgramBuilder::input(1), ProgramBuilder::input(2), 0);  // not needed
        const Program program = shadow.builder.finish(result);
        ASSERT_EQ(program.instructions.size(), 1u);
        EXPECT_EQ(program.instructions[0].opcode, Opcode::copy);
        EXPECT_EQ(program.temporaries, 0u);
        expectComputes(program, shadow.truth(result));
    }
}

// A value read twice by its last reader frees its slot once: freed twice, the two
// values made next would share it, and the last select would read one of them wrong.
TEST(ProgramBuilder, FreesASlotOnceWhenItsLastReaderReadsItTwice) {
    ShadowedBuilder shadow;
    const auto in = ProgramBuilder::input;
    const Value t = shadow.make(Opcode::andOp, in(0), in(1), 0);
    const Value u = shadow.make(Opcode::orOp, in(2), in(3), 0);
    const Value s = shadow.make(Opcode::select, t, t, u);
    const Value v = shadow.make(Opcode::andNot, in(4), in(5), 0);
    const Value w = shadow.make(Opcode::orNot, in(6), in(7), 0);
    const Value result = shadow.make(Opcode::select, s, v, w);
    expectComputes(shadow.builder.finish(result), shadow.truth(result));
}

// A chain reuses one temporary: each link's slot is free again once the next has read it.
TEST(ProgramBuilder, ReusesASlotOnceItsValueIsLastRead) {
    ShadowedBuilder shadow;
    Value chain = ProgramBuilder::input(0);
    for (unsigned k = 1; k < 9; ++k) {
        chain = shadow.make(k % 2 ? Opcode::andOp : Opcode::orOp, chain, ProgramBuilder::input(k), 0);
    }
    const Program program = shadow.builder.finish(chain);
    EXPECT_EQ(program.instructions.size(), 8u);
    EXPECT_EQ(program.temporaries, 1u);
    expectComputes(program, shadow.truth(chain));
}

}  // namespace
