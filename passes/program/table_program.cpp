// Compiling a logical table into the shortest of its programs: its decision diagram, or what is left of it once
// the kernel has counted the pixels or reduced the columns.
#include <optional>
#include <stdexcept>
#include <utility>

#include "program/column_reductions.hpp"
#include "program/compiled_program.hpp"
#include "program/counting_table.hpp"
#include "program/decision_diagram.hpp"
#include "program/program_builder.hpp"

namespace nbrmapc::passes {
namespace {

// What a program costs in a pass, in stored instructions. The count runs in registers;
// measured side by side, it costs about as much as six stored instructions. Staging a
// column's "all" and "any" costs no more than staging the pixels above and below it.
std::size_t costOf(const Program& program) {
    return program.instructions.size() + (program.countsNeighbourhood ? Program::kCountOperations / 2 : 0);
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
    compiled->program = builder.finish(lowerDiagram(bestDiagram(table), builder, inputs));
    const auto consider = [&](std::optional<Program> candidate) {
        if (candidate && costOf(*candidate) < costOf(compiled->program)) compiled->program = std::move(*candidate);
    };
    if (count == 512) {
        consider(countingProgram(entries));
        consider(columnReductionProgram(entries));
    }
    return TableProgram(std::move(compiled));
}

std::size_t TableProgram::entryCount() const { return compiled_->entryCount; }
std::size_t TableProgram::operationCount() const { return compiled_->program.operationCount(); }

}  // namespace nbrmapc::passes
