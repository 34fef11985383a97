// Dead-code removal and slot assignment for a program built value by value.
#include "program/program_builder.hpp"

#include <stdexcept>

namespace nbrmapc::passes {
namespace {

unsigned operandCount(Opcode opcode) {
    switch (opcode) {
        case Opcode::select: return 3;
        case Opcode::notOp:
        case Opcode::copy: return 1;
        default: return 2;
    }
}

bool isTemporary(Value v) { return v >= Program::kFirstTemporary; }

}  // namespace

Value ProgramBuilder::emit(Opcode opcode, Value a, Value b, Value c) {
    pending_.push_back({opcode, a, b, c});
    return Program::kFirstTemporary + static_cast<Value>(pending_.size() - 1);
}

Program ProgramBuilder::finish(Value result) const {
    const std::size_t count = pending_.size();
    // Which instructions the result needs, and where each needed value is last read.
    std::vector<bool> needed(count, false);
    std::vector<std::size_t> lastRead(count, 0);
    if (isTemporary(result)) needed[result - Program::kFirstTemporary] = true;
    for (std::size_t i = count; i-- > 0;) {
        if (!needed[i]) continue;
        const Pending& p = pending_[i];
        const Value ops[3] = {p.a, p.b, p.c};
        for (unsigned k = 0; k < operandCount(p.opcode); ++k) {
            if (!isTemporary(ops[k])) continue;
            const std::size_t j = ops[k] - Program::kFirstTemporary;
            if (!needed[j]) lastRead[j] = i;
            needed[j] = true;
        }
    }

    Program program;
    std::vector<std::uint16_t> slotOf(count, 0);
    std::vector<std::uint16_t> freeSlots;
    auto slot = [&](Value v) -> std::uint16_t {
        if (!isTemporary(v)) {
            if (v < Program::kInputSlots) program.usedInputs |= static_cast<std::uint16_t>(1u << v);
            return static_cast<std::uint16_t>(v);
        }
        return slotOf[v - Program::kFirstTemporary];
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!needed[i]) continue;
        const Pending& p = pending_[i];
        const Value ops[3] = {p.a, p.b, p.c};
        Instruction instruction{p.opcode, 0, 0, 0, 0};
        std::uint16_t* fields[3] = {&instruction.a, &instruction.b, &instruction.c};
        for (unsigned k = 0; k < operandCount(p.opcode); ++k) *fields[k] = slot(ops[k]);
        // A slot whose value is read for the last time here may take this result:
        // every lane is read before it is written.
        for (unsigned k = 0; k < operandCount(p.opcode); ++k) {
            if (!isTemporary(ops[k])) continue;
            const std::size_t j = ops[k] - Program::kFirstTemporary;
            bool seen = false;
            for (unsigned m = 0; m < k; ++m) seen |= ops[m] == ops[k];
            if (lastRead[j] == i && !seen) freeSlots.push_back(slotOf[j]);
        }
        if (freeSlots.empty()) {
            slotOf[i] = static_cast<std::uint16_t>(Program::kFirstTemporary + program.temporaries++);
        } else {
            slotOf[i] = freeSlots.back();
            freeSlots.pop_back();
        }
        instruction.dest = slotOf[i];
        program.instructions.push_back(instruction);
    }
    if (program.temporaries + Program::kFirstTemporary >= 0xffff) throw std::length_error("program too long");

    // The result goes to the output slot: the instruction that made it writes there,
    // or a copy of an input or constant does.
    if (isTemporary(result)) {
        program.instructions.back().dest = program.outputSlot();
    } else {
        program.instructions.push_back({Opcode::copy, program.outputSlot(), slot(result), 0, 0});
    }
    return program;
}

}  // namespace nbrmapc::passes
