// Test support: logical tables with a structure the compiler may treat apart, and random ones.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"
#include "support/named_tables.hpp"
#include "support/random_tables.hpp"

namespace nbrmapc_test {

// A table as the plug-in takes it (bytes 0 and 1) and a name for messages.
struct LogicalTable {
    std::string name;
    std::vector<std::uint8_t> entries;

    std::vector<bool> asBools() const { return {entries.begin(), entries.end()}; }
};

inline void PrintTo(const LogicalTable& table, std::ostream* os) { *os << table.name; }

inline nbrmapc::passes::TableProgram compileTable(const LogicalTable& table) {
    bool entries[512];
    std::copy(table.entries.begin(), table.entries.end(), entries);
    return nbrmapc::passes::TableProgram::compile(entries, table.entries.size());
}

inline LogicalTable tableOf(std::string name, unsigned count, const std::function<bool(unsigned)>& rule) {
    LogicalTable table{std::move(name), std::vector<std::uint8_t>(count)};
    for (unsigned i = 0; i < count; ++i) table.entries[i] = rule(i);
    return table;
}

// How many of the 8 pixels around the centre (bit 4) are set.
inline unsigned neighbourCount(unsigned index) { return std::bitset<9>(index & ~16u).count(); }

inline LogicalTable randomLogicalTable(unsigned count, TableKind kind, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes = randomTable<bool>(count, kind, seed);
    for (auto& b : bytes) b = b != 0;
    return {"random" + std::to_string(count) + "/" + std::to_string(static_cast<int>(kind)) + "/" +
                std::to_string(seed),
            bytes};
}

// Random tables of each kind the plug-in tells apart, the named tables (counting
// tables among them), the constant tables, and tables of one pixel or of all of them.
inline std::vector<LogicalTable> tablesUnderTest() {
    std::vector<LogicalTable> tables;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        tables.push_back(randomLogicalTable(16, TableKind::arbitrary, seed));
        tables.push_back(randomLogicalTable(512, TableKind::arbitrary, seed));
        tables.push_back(randomLogicalTable(512, TableKind::centreOffFalse, seed + 10));
        tables.push_back(randomLogicalTable(512, TableKind::centreOnTrue, seed + 20));
    }
    for (const NamedTableFixture& named : kNamedTables) {
        tables.push_back(tableOf(named.name, 512, [&](unsigned i) { return named.entries[i] == '1'; }));
    }
    tables.push_back(tableOf("below right", 512, [](unsigned i) { return (i & 256) != 0; }));
    tables.push_back(tableOf("not above left", 512, [](unsigned i) { return (i & 1) == 0; }));
    tables.push_back(tableOf("parity", 512, [](unsigned i) { return std::bitset<9>(i).count() % 2 == 1; }));
    // Of the columns' "all set" and "any set" only: one reads "any" alone, one "all" alone.
    tables.push_back(
        tableOf("left column any, right none", 512, [](unsigned i) { return (i & 7) != 0 && i < 64; }));
    tables.push_back(tableOf("some column full", 512,
                             [](unsigned i) { return (i & 7) == 7 || (i & 56) == 56 || (i & 448) == 448; }));
    for (const unsigned count : {16u, 512u}) {
        tables.push_back(tableOf("clear" + std::to_string(count), count, [](unsigned) { return false; }));
        tables.push_back(tableOf("set" + std::to_string(count), count, [](unsigned) { return true; }));
    }
    tables.push_back(tableOf("2x2 and", 16, [](unsigned i) { return i == 15; }));
    tables.push_back(tableOf("2x2 below right", 16, [](unsigned i) { return (i & 8) != 0; }));
    tables.push_back(tableOf("2x2 not right", 16, [](unsigned i) { return (i & 4) == 0; }));
    return tables;
}

}  // namespace nbrmapc_test
