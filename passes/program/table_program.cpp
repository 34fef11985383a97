// Compiling a logical table into the program the packed pass runs.
#include <stdexcept>

#include "program/compiled_program.hpp"

namespace nbrmapc::passes {

TableProgram::TableProgram(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
TableProgram::TableProgram(TableProgram&&) noexcept = default;
TableProgram& TableProgram::operator=(TableProgram&&) noexcept = default;
TableProgram::~TableProgram() = default;

TableProgram TableProgram::compile(const bool* entries, std::size_t count) {
    if (count != 16 && count != 512) throw std::invalid_argument("a logical table has 16 or 512 entries");
    auto compiled = std::make_unique<Compiled>();
    compiled->entryCount = count;
    for (std::size_t i = 0; i < count; ++i) compiled->entries[i] = entries[i];
    return TableProgram(std::move(compiled));
}

std::size_t TableProgram::entryCount() const { return compiled_->entryCount; }
std::size_t TableProgram::operationCount() const { return compiled_->entryCount; }

}  // namespace nbrmapc::passes
