// Recognising counting tables, and their programs once the kernel has counted the set pixels.
#include "program/counting_table.hpp"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "program/decision_diagram.hpp"
#include "program/exact_synthesis.hpp"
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
    SmallFunction function{5, 0, 0};
    for (unsigned i = 0; i < 32; ++i) {
        function.cares |= std::uint32_t{occurs(i)} << i;
        function.values |= std::uint32_t{occurs(i) && value(i) != 0} << i;
    }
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
        if (!found || candidate.cheaperThan(best)) best = std::move(candidate);
        found = true;
    }
    const Value variables[5] = {ProgramBuilder::countBit(0), ProgramBuilder::countBit(1),
                                ProgramBuilder::countBit(2), ProgramBuilder::countBit(3),
                                ProgramBuilder::input(kCentre)};
    ProgramBuilder builder;
    Program program = builder.finish(lowerDiagram(best, builder, variables));
    // A circuit of and, or and xor is often shorter than the diagram's selects, and never slower.
    if (program.instructions.size() > 1) {
        const unsigned limit =
            std::min<unsigned>(kExactGates, static_cast<unsigned>(program.instructions.size()));
        if (const std::optional<Circuit> circuit = cachedShortestCircuit(function, limit)) {
            ProgramBuilder exact;
            Program shorter = exact.finish(circuit->emit(exact, variables, 5));
            if (shorter.instructions.size() <= program.instructions.size()) program = std::move(shorter);
        }
    }
    program.countsNeighbourhood = true;
    program.usedInputs |= 0b111111111;  // the count reads every pixel
    return program;
}

}  // namespace nbrmapc::passes
