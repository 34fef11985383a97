// Recognising tables of the columns' "all set" and "any set", and their programs on those words.
#include "program/column_reductions.hpp"

#include <cstdint>
#include <vector>

#include "program/decision_diagram.hpp"
#include "program/program_builder.hpp"

namespace nbrmapc::passes {
namespace {

// A column's three pixels as the kernel stages them: none set, some, or all.
enum ColumnState : unsigned { kNone = 0, kSome = 1, kAll = 2 };

ColumnState stateOf(unsigned index, unsigned column) {
    const unsigned pixels = index >> (3 * column) & 7u;
    return pixels == 0 ? kNone : pixels == 7 ? kAll : kSome;
}

}  // namespace

std::optional<Program> columnReductionProgram(const bool* entries) {
    // byStates[left + 3 middle + 9 right], or -1 while no entry of those states has been read.
    int byStates[27];
    for (int& v : byStates) v = -1;
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned key = stateOf(i, 0) + 3 * stateOf(i, 1) + 9 * stateOf(i, 2);
        if (byStates[key] >= 0 && byStates[key] != static_cast<int>(entries[i])) return std::nullopt;
        byStates[key] = entries[i];
    }
    // Variables 2k and 2k + 1 are column k's "all" and "any". "All" without "any" cannot
    // occur; per column, that case reads as if one of the two were the other's value,
    // and of the eight choices the shortest diagram is kept.
    DecisionDiagram best;
    bool found = false;
    for (unsigned ignoresAll = 0; ignoresAll < 8; ++ignoresAll) {
        TruthTable table{6, std::vector<std::uint8_t>(64)};
        for (unsigned i = 0; i < 64; ++i) {
            unsigned key = 0;
            for (unsigned k = 0, weight = 1; k < 3; ++k, weight *= 3) {
                bool all = (i >> (2 * k) & 1) != 0;
                bool any = (i >> (2 * k + 1) & 1) != 0;
                if (all && !any) {
                    if ((ignoresAll >> k & 1) != 0) {
                        all = false;
                    } else {
                        any = true;
                    }
                }
                key += weight * (all ? kAll : any ? kSome : kNone);
            }
            table.entries[i] = static_cast<std::uint8_t>(byStates[key]);
        }
        DecisionDiagram candidate = bestDiagram(table);
        if (!found || candidate.cheaperThan(best)) best = std::move(candidate);
        found = true;
    }
    ProgramBuilder builder;
    const Value variables[6] = {ProgramBuilder::input(0), ProgramBuilder::input(2), ProgramBuilder::input(3),
                                ProgramBuilder::input(5), ProgramBuilder::input(6), ProgramBuilder::input(8)};
    Program program = builder.finish(lowerDiagram(best, builder, variables));
    program.reducesColumns = true;
    return program;
}

}  // namespace nbrmapc::passes
