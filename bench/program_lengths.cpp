// Prints the program each named table and a few counting tables compile to: its word operations per output
// word (64 cells, or 256 in one AVX2 vector), how many of them run as stored instructions, and which kinds.
#include <bitset>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"
#include "program/compiled_program.hpp"
#include "support/named_tables.hpp"

namespace {

namespace np = nbrmapc::passes;

struct Table {
    // The name is only a label in the printed table; the number of entries, 512 or 16, tells a
    // 3-by-3 table from a 2-by-2 one.
    std::string name;
    std::vector<bool> entries;
};

// The centre is bit 4, value 16. Masking it out leaves the eight neighbours, so index 511 gives 8
// and index 16 gives 0.
unsigned neighbours(unsigned i) { return static_cast<unsigned>(std::bitset<9>(i & ~16u).count()); }

// The rule's type is a template parameter so that a lambda with captures can be passed, as the
// named tables need. It is called only before the return, so capturing by reference is fine.
// Results that are not bool, such as the remainder in the parity rules, are converted when stored.
template <class Rule>
Table ruleTable(std::string name, unsigned count, Rule rule) {
    Table t{std::move(name), std::vector<bool>(count)};
    for (unsigned i = 0; i < count; ++i) t.entries[i] = rule(i);
    return t;
}

std::vector<Table> tables() {
    std::vector<Table> all;
    for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
        all.push_back(ruleTable(named.name, 512, [&](unsigned i) { return named.entries[i] == '1'; }));
    }
    // Counting tables that are not named, and the 2-by-2 ones a user is likely to write.
    all.push_back(ruleTable("count: highlife (B36/S23)", 512, [](unsigned i) {
        const unsigned n = neighbours(i);
        // The centre decides which counts matter: six neighbours turn a clear pixel on but a set
        // one off, three give 1 either way, and two only keep a set pixel.
        return (i & 16) != 0 ? n == 2 || n == 3 : n == 3 || n == 6;
    }));
    all.push_back(
        ruleTable("count: parity of nine", 512, [](unsigned i) { return std::bitset<9>(i).count() % 2; }));
    all.push_back(ruleTable("count: anneal (B4678/S35678)", 512, [](unsigned i) {
        const unsigned n = neighbours(i);
        // Counted with the centre included, both branches say the same thing: the total of nine is
        // 4, or 6 and more. A set centre with 3 neighbours and a clear one with 4 both make 4,
        // while a total of 5 gives 0 in both.
        return (i & 16) != 0 ? n == 3 || n >= 5 : n == 4 || n >= 6;
    }));
    all.push_back(ruleTable("count: exactly 4 of nine", 512,
                            [](unsigned i) { return std::bitset<9>(i).count() == 4; }));
    // A 2-by-2 neighbourhood has four bits and so 16 entries; index 15 has all four set.
    all.push_back(ruleTable("2x2: all four", 16, [](unsigned i) { return i == 15; }));
    all.push_back(ruleTable("2x2: any", 16, [](unsigned i) { return i != 0; }));
    all.push_back(ruleTable("2x2: parity", 16, [](unsigned i) { return std::bitset<4>(i).count() % 2; }));
    all.push_back(ruleTable("2x2: 2 or more", 16, [](unsigned i) { return std::bitset<4>(i).count() >= 2; }));
    return all;
}

const char* opcodeName(np::Opcode op) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // an opcode added later. A value outside the list falls through to the question mark.
    switch (op) {
        case np::Opcode::select: return "select";
        case np::Opcode::andOp: return "and";
        case np::Opcode::orOp: return "or";
        case np::Opcode::andNot: return "andNot";
        case np::Opcode::orNot: return "orNot";
        case np::Opcode::xorOp: return "xor";
        case np::Opcode::notOp: return "not";
        case np::Opcode::copy: return "copy";
    }
    return "?";
}

// The rule a fused pass runs instead of the program, where the table is one.
const char* fusedName(np::FusedRule rule) {
    switch (rule) {
        case np::FusedRule::life: return "life";
        case np::FusedRule::erosion: return "erosion";
        case np::FusedRule::dilation: return "dilation";
        case np::FusedRule::thinFirst: return "thin 1";
        case np::FusedRule::thinSecond: return "thin 2";
        case np::FusedRule::thinFirstTransposed: return "thin 1 T";
        case np::FusedRule::thinSecondTransposed: return "thin 2 T";
        case np::FusedRule::majority: return "majority";
        case np::FusedRule::fill: return "fill";
        case np::FusedRule::endpoints: return "endpoints";
        case np::FusedRule::perimeter: return "perimeter";
        case np::FusedRule::clean: return "clean";
        case np::FusedRule::branchpoints: return "branchpoints";
        case np::FusedRule::prune: return "prune";
        case np::FusedRule::skeletonFirst: return "skeleton 1";
        case np::FusedRule::skeletonSecond: return "skeleton 2";
        // Leaves the switch for the dash below, which marks a table that has no fused rule.
        case np::FusedRule::none: break;
    }
    return "-";
}

}  // namespace

int main() {
    std::printf("%-30s %9s %7s %6s %12s  %s\n", "table", "word ops", "stored", "count", "fused",
                "stored instructions");
    for (const Table& table : tables()) {
        // Sized for the largest table. A 2-by-2 table fills only the first 16 elements, and the
        // size passed to `compile` is that of the table, not of the buffer.
        bool flat[512];
        for (std::size_t i = 0; i < table.entries.size(); ++i) flat[i] = table.entries[i];
        const np::TableProgram program = np::TableProgram::compile(flat, table.entries.size());
        const np::Program& code = program.compiled().program;
        std::map<std::string, int> kinds;
        // A kind seen for the first time starts from 0 in the map, so kinds that do not occur are
        // not listed.
        for (const np::Instruction& in : code.instructions) ++kinds[opcodeName(in.opcode)];
        std::string mix;
        // The map is sorted by name, so the kinds come out alphabetically, for example "3 and, 2
        // xor". The separator is left out while `mix` is empty, and a program without stored
        // instructions prints nothing here.
        for (const auto& [name, n] : kinds) mix += (mix.empty() ? "" : ", ") + std::to_string(n) + " " + name;
        std::printf("%-30s %9zu %7zu %6s %12s  %s\n", table.name.c_str(), program.operationCount(),
                    code.instructions.size(), code.countsNeighbourhood ? "yes" : "no",
                    fusedName(program.compiled().fusedRule), mix.c_str());
    }
    std::printf(
        "\nword ops: per 64-bit word of output (64 cells; one 256-bit vector operation covers 256);\n"
        "count: the kernel's adders first (%zu operations, in registers), then the stored instructions;\n"
        "fused: the rule the pass evaluates in registers instead, the program unused\n",
        np::Program::kCountOperations);
    return 0;
}
