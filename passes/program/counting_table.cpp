// Recognising counting tables, and their programs once the kernel has counted the set pixels.
#include "program/counting_table.hpp"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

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
    // The table of the count of all nine pixels (bits 0..3) and the centre (bit 4),
    // where some entries cannot occur: the centre set and a count of 0, or a count
    // above 8 plus the centre. Those take the value of an entry that can occur and
    // differs from them only in some bits, which lets the table ignore those bits;
    // every choice of bits is tried, and the shortest diagram kept.
    const auto occurs = [](unsigned i) {
        const unsigned centre = i >> 4, all = i & 15u;
        return all >= centre && all <= 8 + centre;
    };
    const auto value = [&](unsigned i) {
        const unsigned centre = i >> 4;
        return static_cast<std::uint8_t>(byCount[centre][std::clamp(i & 15u, centre, 8 + centre) - centre]);
    };
    DecisionDiagram best;
    bool found = false;
    std::vector<std::uint32_t> tried;
    for (unsigned ignored = 0; ignored < 32; ++ignored) {
        TruthTable table{5, std::vector<std::uint8_t>(32)};
        std::uint32_t key = 0;
        for (unsigned i = 0; i < 32; ++i) {
            unsigned from = i;
            for (unsigned bits = ignored; !occurs(from) && bits != 0; bits = (bits - 1) & ignored) {
                from = i ^ bits;
            }
            table.entries[i] = value(occurs(from) ? from : i);
            key |= std::uint32_t{table.entries[i]} << i;
        }
        if (std::find(tried.begin(), tried.end(), key) != tried.end()) continue;  // many choices fill alike
        tried.push_back(key);
        DecisionDiagram candidate = bestDiagram(table);
        if (!found || candidate.cost() < best.cost()) best = std::move(candidate);
        found = true;
    }
    ProgramBuilder builder;
    const Value variables[5] = {ProgramBuilder::countBit(0), ProgramBuilder::countBit(1),
                                ProgramBuilder::countBit(2), ProgramBuilder::countBit(3),
                                ProgramBuilder::input(kCentre)};
    Program program = builder.finish(lowerDiagram(best, builder, variables));
    program.countsNeighbourhood = true;
    program.usedInputs |= 0b111111111;  // the count reads every pixel
    return program;
}

}  // namespace nbrmapc::passes
