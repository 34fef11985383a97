// The packed pass on its own: word operations per pixel of each kind of table, and its speed against a plain
// copy. Cases and the copy are timed in a new random order each round, on the dispatched target and forced
// ones.
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <hwy/targets.h>

#include "nbrmapc_passes/packed_pass.hpp"
#include "support/named_tables.hpp"
#include "support/vector_targets.hpp"

namespace {

using nbrmapc::passes::TableProgram;

struct Table {
    std::string name;
    std::vector<bool> entries;
};

// Bit 4, value 16, is the centre of the 3-by-3 neighbourhood and is masked out, so the result is 0
// to 8.
unsigned neighbours(unsigned i) { return static_cast<unsigned>(std::bitset<9>(i & ~16u).count()); }

// The rule is a plain function pointer, so only lambdas without captures can be passed.
Table ruleTable(std::string name, bool (*rule)(unsigned)) {
    Table t{std::move(name), std::vector<bool>(512)};
    for (unsigned i = 0; i < 512; ++i) t.entries[i] = rule(i);
    return t;
}

std::vector<Table> tables() {
    std::vector<Table> all = {
        ruleTable("erode", [](unsigned i) { return i == 511; }),
        ruleTable("dilate", [](unsigned i) { return i != 0; }),
        ruleTable("life",
                  [](unsigned i) { return neighbours(i) == 3 || ((i & 16) != 0 && neighbours(i) == 2); }),
        ruleTable("majority", [](unsigned i) { return std::bitset<9>(i).count() >= 5; }),
    };
    for (const nbrmapc_test::NamedTableFixture& named : nbrmapc_test::kNamedTables) {
        const std::string name = named.name;
        // Of the named tables only the two thinning steps are taken; the others are passed over.
        if (name != "thin 1" && name != "thin 2") continue;
        Table t{name, std::vector<bool>(512)};
        for (unsigned i = 0; i < 512; ++i) t.entries[i] = named.entries[i] == '1';
        all.push_back(t);
    }
    // The fixed seed gives the same random table in every run, so its operation count can be
    // compared between runs.
    std::mt19937 gen(7);
    Table random{"random", std::vector<bool>(512)};
    for (unsigned i = 0; i < 512; ++i) random.entries[i] = (gen() & 1) != 0;
    all.push_back(random);
    return all;
}

TableProgram compile(const Table& table) {
    // `std::vector<bool>` packs its bits and has no bool array to point to, so the entries are
    // copied out first. The buffer holds 512, the size of every table made here.
    bool flat[512];
    std::copy(table.entries.begin(), table.entries.end(), flat);
    return TableProgram::compile(flat, table.entries.size());
}

struct Shape {
    std::size_t rows;
    std::size_t columns;
};

// The starting values lie beyond any real time, so the first `add` replaces both.
struct Timing {
    double best = 1e300;
    double worst = 0;
    void add(double seconds) {
        best = std::min(best, seconds);
        worst = std::max(worst, seconds);
    }
};

// The clock is read once before and once after the whole batch, which spreads its cost over the
// calls. The result is their mean, and `calls` must be at least 1 because it divides.
template <class F>
double secondsPerCall(F&& f, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    // A tile as the engine holds it in cache, and a plane that is not.
    const Shape shapes[] = {{2048, 512}, {16384, 2048}};
    // Zero bits mark the target that the library picks itself; the timing loop forces nothing for
    // it.
    std::vector<nbrmapc_test::VectorTarget> targets = {{0, "dispatched"}};
    for (const nbrmapc_test::VectorTarget& t : nbrmapc_test::vectorTargets()) {
        if (t.bits == HWY_SSE4 || t.bits == HWY_SCALAR) targets.push_back(t);
    }
    const std::vector<Table> all = tables();
    // Filled in the order of `all`, so programs[k] belongs to all[k].
    std::vector<TableProgram> programs;
    for (const Table& t : all) programs.push_back(compile(t));

    std::printf("%-28s %8s %8s\n", "table", "word ops", "ops/px");
    for (std::size_t k = 0; k < all.size(); ++k) {
        // One word operation handles 64 pixels, so a program of 16 operations costs 0.25 per
        // pixel.
        std::printf("%-28s %8zu %8.3f\n", all[k].name.c_str(), programs[k].operationCount(),
                    programs[k].operationCount() / 64.0);
    }
    std::mt19937 gen(12345);
    for (const Shape& shape : shapes) {
        // Words per column, rounded up. Both shapes have a multiple of 64 rows, giving 32 and 256
        // words with no partly used word at the end.
        const std::size_t wpc = (shape.rows + 63) / 64;
        std::vector<std::uint64_t> in(wpc * shape.columns), out(in.size());
        // The generator yields 32 bits at a time, so two draws fill a word.
        for (auto& w : in) w = (static_cast<std::uint64_t>(gen()) << 32) ^ gen();
        const nbrmapc::passes::ConstPackedPlane from{in.data(), shape.rows, shape.columns, wpc};
        const nbrmapc::passes::PackedPlane to{out.data(), shape.rows, shape.columns, wpc};
        // Aims at about 40 million pixels per timing: 38 calls for the small shape and 1 for the
        // large one. The `max` keeps a still larger shape from getting 0 calls.
        const int calls = std::max<int>(1, static_cast<int>(4e7 / (shape.rows * shape.columns)));
        // Entry (target, -1) is the copy, (target, k) table k.
        struct Case {
            std::size_t target;
            int table;
        };
        std::vector<Case> cases;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            // Each target gets a run of consecutive cases that begins with its copy. The search
            // for the matching copy in the report depends on this layout.
            for (int k = -1; k < static_cast<int>(all.size()); ++k) cases.push_back({t, k});
        }
        std::vector<Timing> timings(cases.size());
        for (int round = 0; round < rounds; ++round) {
            // Only indices are shuffled, so timings[i] stays with cases[i].
            std::vector<std::size_t> order(cases.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), gen);
            for (const std::size_t i : order) {
                const Case& c = cases[i];
                const std::int64_t bits = targets[c.target].bits;
                // The target is set before `secondsPerCall` starts the clock, so switching is not
                // timed.
                if (bits != 0) hwy::SetSupportedTargetsForTest(bits);
                timings[i].add(
                    c.table < 0
                        ? secondsPerCall([&] { std::memcpy(out.data(), in.data(), in.size() * 8); }, calls)
                        : secondsPerCall(
                              [&] { nbrmapc::passes::runPackedPass(programs[c.table], from, to, false); },
                              calls));
                // Goes back to the library's own choice. Without it a dispatched case, which sets
                // nothing, would run on whatever target the case before it had forced.
                hwy::SetSupportedTargetsForTest(0);
            }
        }
        const double pixels = static_cast<double>(shape.rows * shape.columns);
        std::printf(
            "\n%zu rows by %zu columns, %d rounds; ns per pixel best (worst), and best against the copy's "
            "best\n",
            shape.rows, shape.columns, rounds);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // Steps back to the copy of the same target: table k sits k + 1 places after it, so
            // table 2 goes back 3, and the copy, with -1, goes back 0 to itself.
            const Timing& copy = timings[i - static_cast<std::size_t>(c.table + 1)];
            const std::string name = c.table < 0 ? "copy of the plane" : all[c.table].name;
            // The last figure counts words of the plane per second at the best time, not word
            // operations, so a table with a longer program shows a lower rate.
            std::printf("%-11s %-28s %7.4f (%7.4f)  %6.1f copies  %6.2f Gwords/s\n",
                        targets[c.target].name.c_str(), name.c_str(), timings[i].best * 1e9 / pixels,
                        timings[i].worst * 1e9 / pixels, timings[i].best / copy.best,
                        in.size() / timings[i].best * 1e-9);
        }
    }
}
