// Recognising counting tables and compiling them into bit-sliced adders.
#include "program/counting_table.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <utility>

#include "program/decision_diagram.hpp"
#include "program/program_builder.hpp"

namespace nbrmapc::passes {
namespace {

constexpr unsigned kCentre = 4;

struct Sum {
    Value sum;
    Value carry;
};

Sum halfAdder(ProgramBuilder& b, Value x, Value y) { return {b.bitXor(x, y), b.bitAnd(x, y)}; }

// The carry is z where x and y differ, and x (equal to y) where they agree.
Sum fullAdder(ProgramBuilder& b, Value x, Value y, Value z) {
    const Value partial = b.bitXor(x, y);
    return {b.bitXor(partial, z), b.select(partial, z, x)};
}

// The count of the eight neighbours as bit planes of weights 1, 2, 4 and 8.
std::array<Value, 4> neighbourCount(ProgramBuilder& b) {
    const auto in = [](unsigned k) { return ProgramBuilder::input(k); };
    const Sum left = fullAdder(b, in(0), in(1), in(2));
    const Sum middle = fullAdder(b, in(3), in(5), in(6));
    const Sum right = halfAdder(b, in(7), in(8));
    const Sum ones = fullAdder(b, left.sum, middle.sum, right.sum);
    // left.carry + middle.carry + right.carry + ones.carry, each of weight 2.
    const Sum twos = fullAdder(b, left.carry, middle.carry, right.carry);
    const Sum twosAndOnes = halfAdder(b, twos.sum, ones.carry);
    const Sum fours = halfAdder(b, twos.carry, twosAndOnes.carry);
    return {ones.sum, twosAndOnes.sum, fours.sum, fours.carry};
}

}  // namespace

std::optional<Program> countingProgram(const bool* entries) {
    // byCount[centre][count], or -1 while no entry of that class has been read.
    int byCount[2][9];
    std::fill(&byCount[0][0], &byCount[0][0] + 18, -1);
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned centre = i >> kCentre & 1;
        const auto count = std::bitset<9>(i & ~(1u << kCentre)).count();
        int& known = byCount[centre][count];
        if (known >= 0 && known != static_cast<int>(entries[i])) return std::nullopt;
        known = entries[i];
    }
    // The table of the count planes (bits 0..3) and the centre (bit 4); counts
    // above 8 cannot occur and take the value of 8.
    TruthTable table{5, std::vector<std::uint8_t>(32)};
    for (unsigned i = 0; i < 32; ++i) {
        table.entries[i] = static_cast<std::uint8_t>(byCount[i >> 4][std::min(i & 15u, 8u)]);
    }
    ProgramBuilder builder;
    const std::array<Value, 4> count = neighbourCount(builder);
    const Value variables[5] = {count[0], count[1], count[2], count[3], ProgramBuilder::input(kCentre)};
    const Value result = lowerDiagram(bestDiagram(table), builder, variables);
    return builder.finish(result);
}

}  // namespace nbrmapc::passes
