// Compiling a logical table into the shorter of two programs: its decision diagram, or what is left of it
// once the kernel has counted.
#include <stdexcept>
#include <utility>

#include "program/compiled_program.hpp"
#include "program/counting_table.hpp"
#include "program/decision_diagram.hpp"
#include "program/program_builder.hpp"

namespace nbrmapc::passes {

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
    if (count == 512) {
        // The count runs in registers; measured side by side, it costs about as much
        // as six stored instructions.
        std::optional<Program> adders = countingProgram(entries);
        if (adders && adders->instructions.size() + Program::kCountOperations / 2 <
                          compiled->program.instructions.size()) {
            compiled->program = std::move(*adders);
        }
    }
    return TableProgram(std::move(compiled));
}

std::size_t TableProgram::entryCount() const { return compiled_->entryCount; }
std::size_t TableProgram::operationCount() const { return compiled_->program.operationCount(); }

}  // namespace nbrmapc::passes
