// Builds a program one value at a time, then drops what the result does not need and gives values slots.
#pragma once

#include <cstdint>
#include <vector>

#include "program/program.hpp"

namespace nbrmapc::passes {

// A value of the program under construction: an input, a constant, or an instruction's result.
using Value = std::uint32_t;

class ProgramBuilder {
public:
    static Value input(unsigned k) { return k; }
    static Value zero() { return Program::kZeroSlot; }
    static Value ones() { return Program::kOnesSlot; }
    // Bit k of the count of set neighbours, which the kernel computes before the program.
    static Value countBit(unsigned k) { return Program::kCountSlots + k; }

    Value select(Value s, Value yes, Value no) { return emit(Opcode::select, s, yes, no); }
    Value bitAnd(Value a, Value b) { return emit(Opcode::andOp, a, b); }
    Value bitOr(Value a, Value b) { return emit(Opcode::orOp, a, b); }
    Value andNot(Value a, Value b) { return emit(Opcode::andNot, a, b); }
    Value orNot(Value a, Value b) { return emit(Opcode::orNot, a, b); }
    Value bitXor(Value a, Value b) { return emit(Opcode::xorOp, a, b); }
    Value bitNot(Value a) { return emit(Opcode::notOp, a); }

    // The instructions `result` depends on, in order, with temporaries reused as soon
    // as their last reader has run; the last instruction writes the output slot.
    Program finish(Value result) const;

private:
    Value emit(Opcode opcode, Value a, Value b = 0, Value c = 0);

    struct Pending {
        Opcode opcode;
        Value a, b, c;
    };
    std::vector<Pending> pending_;  // value kFirstTemporary + i is pending_[i]'s result
};

}  // namespace nbrmapc::passes
