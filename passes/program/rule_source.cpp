// Writing a compiled table's straight-line program out as a fused-pass rule: one named value per instruction.
#include "program/rule_source.hpp"

#include <memory>
#include <sstream>
#include <stdexcept>

#include "program/compiled_program.hpp"

namespace nbrmapc::passes {
namespace {

// Input slot k is row k % 3 (above, centre, below) of column k / 3 (left, middle, right).
std::string inputName(unsigned slot) {
    static const char* const columns[] = {"left", "middle", "right"};
    static const char* const rows[] = {"above", "centre", "below"};
    return std::string(columns[slot / 3]) + "." + rows[slot % 3];
}

std::string operation(const Instruction& in, const std::vector<std::string>& name) {
    const std::string& a = name.at(in.a);
    switch (in.opcode) {
        case Opcode::select: return "Ops::select(" + a + ", " + name.at(in.b) + ", " + name.at(in.c) + ")";
        case Opcode::andOp: return "Ops::andOf(" + a + ", " + name.at(in.b) + ")";
        case Opcode::orOp: return "Ops::orOf(" + a + ", " + name.at(in.b) + ")";
        case Opcode::andNot: return "Ops::andNotOf(" + a + ", " + name.at(in.b) + ")";
        case Opcode::orNot: return "Ops::orNotOf(" + a + ", " + name.at(in.b) + ")";
        case Opcode::xorOp: return "Ops::xorOf(" + a + ", " + name.at(in.b) + ")";
        case Opcode::notOp: return "Ops::notOf(" + a + ")";
        case Opcode::copy: return a;
    }
    throw std::logic_error("an instruction of no known kind");
}

void writeRule(std::ostringstream& out, const GeneratedRule& rule) {
    std::unique_ptr<bool[]> entries(new bool[rule.entries.size()]);
    for (std::size_t i = 0; i < rule.entries.size(); ++i) entries[i] = rule.entries[i];
    const TableProgram table = TableProgram::compile(entries.get(), rule.entries.size());
    const Program& program = table.compiled().program;
    if (table.entryCount() != 512 || program.reducesColumns) {
        throw std::invalid_argument("\"" + rule.tableName +
                                    "\" has no 3-by-3 program of its own to write out");
    }
    const bool counts = program.countsNeighbourhood;
    // Each slot's current value by name; a slot written again gets a new name. A counting program
    // reads the centre and the count's four bits, which the rule's own adders make first.
    std::vector<std::string> name(program.slotCount());
    for (unsigned k = 0; k < Program::kInputSlots; ++k) name[k] = counts && k != 4 ? "" : inputName(k);
    for (unsigned k = 0; k < 4; ++k)
        name[Program::kCountSlots + k] = counts ? "count" + std::to_string(k) : "";
    out << "\n// \"" << rule.tableName << "\", as its compiled program of " << program.instructions.size()
        << " instructions" << (counts ? " after the count of the nine" : "") << ".\n"
        << "struct " << rule.structName << " {\n"
        << "    template <class W>\n"
        << "    struct Staged {\n";
    if (counts) {
        out << "        W centre, ones, twos;  // and the two-bit sum of the column's three pixels\n"
            << "    };\n\n"
            << "    template <class Ops, class W>\n"
            << "    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {\n"
            << "        const W partial = Ops::xorOf(above, centre);\n"
            << "        return {centre, Ops::xorOf(partial, below), Ops::select(partial, below, above)};\n"
            << "    }\n\n";
    } else {
        out << "        W above, centre, below;\n"
            << "    };\n\n"
            << "    template <class Ops, class W>\n"
            << "    static HWY_INLINE Staged<W> stage(W above, W centre, W below) {\n"
            << "        return {above, centre, below};\n"
            << "    }\n\n";
    }
    out << "    template <class Ops, class W>\n"
        << "    static HWY_INLINE W combine(const Staged<W>& left, const Staged<W>& middle, const Staged<W>& "
           "right) {\n";
    if (counts) {
        out << "        const W onesPartial = Ops::xorOf(left.ones, middle.ones);\n"
            << "        const W count0 = Ops::xorOf(onesPartial, right.ones);\n"
            << "        const W onesCarry = Ops::select(onesPartial, right.ones, left.ones);\n"
            << "        const W twosPartial = Ops::xorOf(left.twos, middle.twos);\n"
            << "        const W twos = Ops::xorOf(twosPartial, right.twos);\n"
            << "        const W twosCarry = Ops::select(twosPartial, right.twos, left.twos);\n"
            << "        const W count1 = Ops::xorOf(twos, onesCarry);\n"
            << "        const W foursCarry = Ops::andOf(twos, onesCarry);\n"
            << "        const W count2 = Ops::xorOf(twosCarry, foursCarry);\n"
            << "        const W count3 = Ops::andOf(twosCarry, foursCarry);\n"
            << "        (void)count0, (void)count1, (void)count2, (void)count3;\n";
    }
    std::size_t values = 0;
    for (const Instruction& in : program.instructions) {
        const unsigned reads = in.opcode == Opcode::select                               ? 3
                               : in.opcode == Opcode::notOp || in.opcode == Opcode::copy ? 1
                                                                                         : 2;
        const std::uint16_t operands[] = {in.a, in.b, in.c};
        for (unsigned k = 0; k < reads; ++k) {
            if (name.at(operands[k]).empty()) {
                throw std::invalid_argument("\"" + rule.tableName + "\" reads a slot the rule does not have");
            }
        }
        const std::string value = "v" + std::to_string(values++);
        out << "        const W " << value << " = " << operation(in, name) << ";\n";
        name.at(in.dest) = value;
    }
    // A side column the program never reads is still a parameter.
    if (!counts && (program.usedInputs & 0b000000111) == 0) out << "        (void)left;\n";
    if (!counts && (program.usedInputs & 0b111000000) == 0) out << "        (void)right;\n";
    out << "        return " << name.at(program.outputSlot()) << ";\n"
        << "    }\n"
        << "};\n";
}

}  // namespace

std::string generatedRulesHeader(const std::vector<GeneratedRule>& rules) {
    std::ostringstream out;
    out << "// Fused-pass rules of named tables, generated from their compiled programs; do not edit.\n"
        << "// Made by the generate_fused_rules tool; a test checks that this file is what it prints.\n"
        << "// Included with the rules of fused_rules-inl.hpp, once per target: hence the toggling guard.\n"
        << "#if defined(NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_) == defined(HWY_TARGET_TOGGLE)\n"
        << "#ifdef NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_\n"
        << "#undef NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_\n"
        << "#else\n"
        << "#define NBRMAPC_PASSES_GENERATED_RULES_INL_HPP_\n"
        << "#endif\n\n"
        << "#include <hwy/highway.h>\n\n"
        << "HWY_BEFORE_NAMESPACE();\n"
        << "namespace nbrmapc::passes::HWY_NAMESPACE {\n";
    for (const GeneratedRule& rule : rules) writeRule(out, rule);
    out << "\n}  // namespace nbrmapc::passes::HWY_NAMESPACE\n"
        << "HWY_AFTER_NAMESPACE();\n\n"
        << "#endif  // toggling guard\n";
    return out.str();
}

}  // namespace nbrmapc::passes
