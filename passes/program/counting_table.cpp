// Recognising counting tables and compiling them into bit-sliced adders.
#include "program/counting_table.hpp"

#include <algorithm>
#include <bitset>
#include <utility>

#include "program/decision_diagram.hpp"
#include "program/program_builder.hpp"

namespace nbrmapc::passes {
namespace {

constexpr unsigned kCentre = 4;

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
    const Value variables[5] = {ProgramBuilder::countBit(0), ProgramBuilder::countBit(1),
                                ProgramBuilder::countBit(2), ProgramBuilder::countBit(3),
                                ProgramBuilder::input(kCentre)};
    Program program = builder.finish(lowerDiagram(bestDiagram(table), builder, variables));
    program.countsNeighbours = true;
    program.usedInputs |= 0b111101111;  // the adders read every neighbour
    return program;
}

}  // namespace nbrmapc::passes
