// Compiling a logical table into the shortest of its programs: its decision diagram, or what is left of it
// once the kernel has counted the pixels or reduced the columns.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "program/column_reductions.hpp"
#include "program/compiled_program.hpp"
#include "program/counting_table.hpp"
#include "program/decision_diagram.hpp"
#include "program/exact_synthesis.hpp"
#include "program/program_builder.hpp"

namespace nbrmapc::passes {
namespace {

// What a program costs in a pass, in stored instructions. The count runs in registers;
// measured side by side, it costs about as much as six stored instructions. Staging a
// column's "all" and "any" costs no more than staging the pixels above and below it.
std::size_t costOf(const Program& program) {
    return program.instructions.size() + (program.countsNeighbourhood ? Program::kCountOperations / 2 : 0);
}

// For a table that reads at most five of its inputs, the shortest circuit on those, if it
// has no more than `limit` gates.
std::optional<Program> exactProgram(const TruthTable& table, unsigned limit) {
    unsigned read[kMaxVariables];
    unsigned reads = 0;
    const std::size_t size = table.entries.size();
    for (unsigned k = 0; k < table.variables; ++k) {
        bool depends = false;
        for (std::size_t i = 0; i < size && !depends; ++i)
            depends = table.entries[i] != table.entries[i ^ (1u << k)];
        if (depends) {
            if (reads == 5) return std::nullopt;
            read[reads++] = k;
        }
    }
    SmallFunction function{reads, 0,
                           reads == 5 ? ~std::uint32_t{0} : (std::uint32_t{1} << (1u << reads)) - 1};
    for (std::uint32_t j = 0; j < (1u << reads); ++j) {
        std::size_t i = 0;
        for (unsigned k = 0; k < reads; ++k) i |= std::size_t{j >> k & 1} << read[k];
        function.values |= std::uint32_t{table.entries[i] != 0} << j;
    }
    const std::optional<Circuit> circuit = cachedShortestCircuit(function, limit);
    if (!circuit) return std::nullopt;
    Value variables[5];
    for (unsigned k = 0; k < reads; ++k) variables[k] = ProgramBuilder::input(read[k]);
    ProgramBuilder builder;
    return builder.finish(circuit->emit(builder, variables, reads));
}

}  // namespace

TableProgram::TableProgram(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
TableProgram::TableProgram(TableProgram&&) noexcept = default;
TableProgram& TableProgram::operator=(TableProgram&&) noexcept = default;
TableProgram::~TableProgram() = default;

TableProgram TableProgram::compile(const bool* entries, std::size_t count) {
    if (count != 16 && count != 512) throw std::invalid_argument("a logical table has 16 or 512 entries");
    TruthTable table{count == 512 ? 9u : 4u, std::vector<std::uint8_t>(entries, entries + count)};
    ProgramBuilder builder;
    Value inputs[kMaxVariables];
    for (unsigned k = 0; k < kMaxVariables; ++k) inputs[k] = ProgramBuilder::input(k);
    auto compiled = std::make_unique<Compiled>();
    compiled->entryCount = count;
    compiled->fusedRule = fusedRuleOf(entries, count);
    compiled->program = builder.finish(lowerDiagram(bestDiagram(table), builder, inputs));
    const auto consider = [&](std::optional<Program> candidate) {
        if (candidate && costOf(*candidate) < costOf(compiled->program))
            compiled->program = std::move(*candidate);
    };
    if (count == 512) {
        consider(countingProgram(entries));
        consider(columnReductionProgram(entries));
    }
    // And-or-xor circuits beat the diagram's selects on a few inputs at equal length too.
    const std::size_t length = compiled->program.instructions.size();
    if (!compiled->program.countsNeighbourhood && !compiled->program.reducesColumns && length > 1) {
        std::optional<Program> exact = exactProgram(table, std::min<unsigned>(kExactGates, length));
        if (exact && exact->instructions.size() <= length) compiled->program = std::move(*exact);
    }
    return TableProgram(std::move(compiled));
}

std::size_t TableProgram::entryCount() const { return compiled_->entryCount; }
std::size_t TableProgram::operationCount() const { return compiled_->program.operationCount(); }

}  // namespace nbrmapc::passes
