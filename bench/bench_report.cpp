// Prints the run's tables and writes its JSON, from the times the recorder kept.
#include "bench_report.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace nbrmapc_bench {
namespace {

// Converts the time of one pass over a side by side image into billions of pixels per second: 8192
// by 8192 is 67,108,864 pixels, so 0.05 s gives about 1.34. A missing or zero time gives nullopt,
// which cell() turns into a dash.
std::optional<double> gpixPerSecond(std::uint64_t side, std::optional<double> seconds) {
    if (!seconds || *seconds <= 0) return std::nullopt;
    return static_cast<double>(side * side) / *seconds / 1e9;
}

// numerator / denominator of two times, when both ran.
std::optional<double> ratio(std::optional<double> numerator, std::optional<double> denominator) {
    // The denominator is tested before the division, so a zero time yields no figure instead of
    // infinity. A floor of 0.02 s over a case of 0.05 s gives 0.4: the case runs at 40% of the
    // floor's speed.
    if (!numerator || !denominator || *denominator <= 0) return std::nullopt;
    return *numerator / *denominator;
}

// Formats into a stream of its own, so fixed and the precision never stick to the report's stream.
// The width is a minimum: a longer value is printed whole and pushes the rest of its row to the
// right.
std::string cell(std::optional<double> value, int width, int precision = 2) {
    std::ostringstream text;
    // setw holds for the next insertion only. The manipulators below don't use it up, so it
    // reaches the number or the dash.
    text << std::setw(width);
    if (value) {
        text << std::fixed << std::setprecision(precision) << *value;
    } else {
        text << "-";
    }
    return text.str();
}

// The lowest and highest of the rounds' shares floor / case, each round's floor against the same
// round's case.
struct Spread {
    // Both stay empty when no round gave a usable pair, and are then printed as dashes.
    std::optional<double> low;
    std::optional<double> high;
};

// Pairs the times by index, so it relies on times.rounds() giving both names' times in round
// order. Floors {2, 3} against runs {5, 4} give shares 0.4 and 0.75, hence low 0.4 and high 0.75.
// The share of the two fastest times, 2 / 4 = 0.5, lies between them.
Spread roundShares(const TimeRecorder& times, const std::string& floor, const std::string& run) {
    const std::vector<double> floors = times.rounds(floor);
    const std::vector<double> runs = times.rounds(run);
    Spread spread;
    // Stops at the shorter list, so a round without its counterpart is left out.
    for (std::size_t k = 0; k < std::min(floors.size(), runs.size()); ++k) {
        if (runs[k] <= 0) continue;
        const double share = floors[k] / runs[k];
        spread.low = spread.low ? std::min(*spread.low, share) : share;
        spread.high = spread.high ? std::max(*spread.high, share) : share;
    }
    return spread;
}

// Finds the planned run for one table cell, or nullptr if the plan has none. The result points
// into plan.modules, so it is valid only while that vector is unchanged.
const ModuleRun* findRun(const Plan& plan, const TableCase& table, Pixels pixels, std::uint64_t side,
                         int threads, const std::string& target) {
    for (const ModuleRun& run : plan.modules) {
        // Tables are compared by address: the plan's pointers and the callers' references both
        // lead into the one static vector of tableCases(), and a copied TableCase would never
        // match. The forced flag follows from the target, because makePlan stores the best
        // target's runs as unforced and all others as forced.
        if (run.table == &table && run.pixels == pixels && run.side == side && run.threads == threads &&
            run.target.name == target && run.forced == (target != plan.best.name)) {
            return &run;
        }
    }
    return nullptr;
}

std::string settingTitle(const Plan& plan, std::uint64_t side, int threads) {
    return std::to_string(side) + "x" + std::to_string(side) + ", " + std::to_string(threads) +
           (threads == 1 ? " thread" : " threads") + (threads == plan.allThreads ? " (all)" : "");
}

void printCases(std::ostream& out, const Plan& plan, const TimeRecorder& times, std::uint64_t side,
                int threads) {
    out << "\n"
        << settingTitle(plan, side, threads) << ", " << plan.best.name
        << ": Gpix/s, its share of floor A (floor time / nbrmapc time, fastest rounds), the lowest and\n"
           "highest of the rounds' shares of floor A, and its share of floor B\n";
    // left and right stay in effect until changed, while setw must be repeated for each column.
    // The widths 10, 7, 6, 6 and 7 have to match those of the cells below.
    out << std::left << std::setw(22) << "case" << std::right;
    for (const char* pixels : {"random", "blobs"}) {
        out << std::setw(10) << pixels << std::setw(7) << "of A" << std::setw(6) << "low" << std::setw(6)
            << "high" << std::setw(7) << "of B";
    }
    out << '\n';
    for (const TableCase& table : tableCases()) {
        out << std::left << std::setw(22) << table.name << std::right;
        for (const Pixels pixels : {Pixels::random, Pixels::blobs}) {
            const ModuleRun* run = findRun(plan, table, pixels, side, threads, plan.best.name);
            // Five dashes with the same widths keep the blobs columns in place when the random run
            // is absent.
            if (run == nullptr) {
                out << cell(std::nullopt, 10) << cell(std::nullopt, 7) << cell(std::nullopt, 6)
                    << cell(std::nullopt, 6) << cell(std::nullopt, 7);
                continue;
            }
            // A planned run may still have no time, for instance when a Google Benchmark filter
            // left it out; its cells then become dashes.
            const std::optional<double> seconds = times.seconds(run->name());
            // The floor depends on the element width, size and threads but not on the pixels, so
            // the random and blobs runs of a row share one floor. A single-precision table, for
            // example, is held against the 4-byte floor.
            const std::string floorA = floorFor(*run, false).name();
            const Spread spread = roundShares(times, floorA, run->name());
            out << cell(gpixPerSecond(side, seconds), 10) << cell(ratio(times.seconds(floorA), seconds), 7)
                << cell(spread.low, 6) << cell(spread.high, 6)
                << cell(ratio(times.seconds(floorFor(*run, true).name()), seconds), 7);
        }
        out << '\n';
    }
}

void printFloors(std::ostream& out, const Plan& plan, const TimeRecorder& times) {
    out << "\nFloors: Gpix/s of floor A (new array from the host's create operation) and floor B "
           "(pre-touched),\n"
        << "and floor A's time over floor B's\n";
    out << std::left << std::setw(34) << "setting" << std::setw(10) << "output" << std::right << std::setw(10)
        << "A" << std::setw(10) << "B" << std::setw(8) << "A/B" << '\n';
    for (const std::uint64_t side : plan.sides) {
        for (const int threads : plan.threads) {
            for (const FloorKind& kind : floorKinds()) {
                // The FloorRun is built only for its name, the key under which the same setting
                // was registered and timed.
                const auto a = times.seconds(FloorRun{&kind, side, threads, false}.name());
                const auto b = times.seconds(FloorRun{&kind, side, threads, true}.name());
                out << std::left << std::setw(34) << settingTitle(plan, side, threads) << std::setw(10)
                    << kind.name << std::right << cell(gpixPerSecond(side, a), 10)
                    << cell(gpixPerSecond(side, b), 10) << cell(ratio(a, b), 8) << '\n';
            }
        }
    }
}

void printTargets(std::ostream& out, const Plan& plan, const TimeRecorder& times) {
    for (const std::uint64_t side : plan.sides) {
        for (const int threads : plan.threads) {
            // Only where a target was forced.
            const bool forced = std::any_of(plan.compared.begin(), plan.compared.end(), [&](const Target& t) {
                // The best target is skipped because its unforced runs exist at every setting and
                // would make this test true everywhere. Looking up the first table is enough,
                // since makePlan adds a forced target for all tables of a setting or for none.
                return t.bits != plan.best.bits &&
                       findRun(plan, tableCases().front(), Pixels::random, side, threads, t.name);
            });
            if (!forced) continue;
            out << "\nTargets, " << settingTitle(plan, side, threads) << ", random pixels: Gpix/s\n"
                << std::left << std::setw(22) << "case" << std::right;
            for (const Target& target : plan.compared) out << std::setw(10) << target.name;
            out << '\n';
            for (const TableCase& table : tableCases()) {
                out << std::left << std::setw(22) << table.name << std::right;
                for (const Target& target : plan.compared) {
                    // The best target's column comes from its unforced run. A target not forced at
                    // this setting, such as the scalar fallback on one thread at 16384, gets a
                    // column of dashes.
                    const ModuleRun* run = findRun(plan, table, Pixels::random, side, threads, target.name);
                    out << cell(gpixPerSecond(side, run ? times.seconds(run->name()) : std::nullopt), 10);
                }
                out << '\n';
            }
        }
    }
}

// ---- JSON -----------------------------------------------------------------------------------

std::string number(std::optional<double> value) {
    // JSON has no notation for a missing number, so readers must accept null wherever a time is
    // expected.
    if (!value) return "null";
    std::ostringstream text;
    text << std::setprecision(9) << *value;
    return text.str();
}

// Adds the quotes but escapes nothing, so names passed in must hold no quotes, backslashes or
// control characters.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string numbers(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t k = 0; k < values.size(); ++k) text += (k == 0 ? "" : ", ") + number(values[k]);
    return text + "]";
}

// Writes one self-contained object: the floors' times are repeated in every case that uses them,
// so a reader needs no join with the floors list. The two rounds arrays are meant to be paired by
// index, as roundShares does.
void writeCase(std::ostream& out, const ModuleRun& run, const TimeRecorder& times) {
    const TableCase& table = *run.table;
    const FloorRun floorA = floorFor(run, false);
    out << "{\"table\": " << quoted(table.name) << ", \"class\": " << quoted(hv::className(table.classId))
        << ", \"neighbourhood\": " << (table.length == 512 ? 3 : 2)
        << ", \"policy\": " << (table.policy ? quoted(policyName(*table.policy)) : "null")
        << ", \"element_bytes\": " << hv::elementSize(table.classId)
        << ", \"pixels\": " << quoted(pixelsName(run.pixels)) << ", \"side\": " << run.side
        << ", \"threads\": " << run.threads << ", \"target\": " << quoted(run.target.name)
        << ", \"forced\": " << (run.forced ? "true" : "false")
        << ", \"seconds\": " << number(times.seconds(run.name()))
        << ", \"floor\": " << quoted(floorA.kind->name)
        << ", \"floor_a_seconds\": " << number(times.seconds(floorA.name()))
        << ", \"floor_b_seconds\": " << number(times.seconds(floorFor(run, true).name()))
        << ", \"rounds_seconds\": " << numbers(times.rounds(run.name()))
        << ", \"rounds_floor_a_seconds\": " << numbers(times.rounds(floorA.name())) << "}";
}

// Puts the separator before each item, so no comma trails the last one, which JSON forbids. The
// comma after the closing bracket is left to the caller, who knows whether another key follows.
template <typename T, typename Write>
void writeList(std::ostream& out, const char* key, const std::vector<T>& items, Write&& write) {
    out << "  " << quoted(key) << ": [";
    for (std::size_t k = 0; k < items.size(); ++k) {
        out << (k == 0 ? "\n    " : ",\n    ");
        write(items[k]);
    }
    out << "\n  ]";
}

}  // namespace

void printReport(std::ostream& out, const Plan& plan, const TimeRecorder& times) {
    out << "\nAll figures from this run; compare ratios, not absolute times across machines.\n";
    for (const std::uint64_t side : plan.sides) {
        for (const int threads : plan.threads) printCases(out, plan, times, side, threads);
    }
    printFloors(out, plan, times);
    printTargets(out, plan, times);
    // Dividing by 1e-6 s turns the time into microseconds, so 0.00005 s prints as 50.00; width 0
    // means no padding.
    out << "\nThe host's call on a 16-by-16 image: " << cell(ratio(times.seconds(plan.hostCall), 1e-6), 0, 2)
        << " us\n";
}

void writeJson(const std::string& path, const Plan& plan, const TimeRecorder& times) {
    // Opening the file empties an existing one, so earlier figures at this path are gone even if a
    // later step throws.
    std::ofstream out(path);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << "{\n  \"all_threads\": " << plan.allThreads << ",\n  \"best_target\": " << quoted(plan.best.name)
        << ",\n  \"rounds\": " << plan.rounds
        << ",\n  \"host_call_16x16_seconds\": " << number(times.seconds(plan.hostCall)) << ",\n";
    writeList(out, "sides", plan.sides, [&](std::uint64_t side) { out << side; });
    out << ",\n";
    writeList(out, "threads", plan.threads, [&](int threads) { out << threads; });
    out << ",\n";
    writeList(out, "compared_targets", plan.compared,
              [&](const Target& target) { out << quoted(target.name); });
    out << ",\n";
    // The plan lists floors A and B as separate runs, while the JSON has one object for both. Only
    // the A runs are kept here, and each B is derived from its A.
    std::vector<FloorRun> floorsA;
    for (const FloorRun& floor : plan.floors) {
        if (!floor.preTouched) floorsA.push_back(floor);
    }
    writeList(out, "floors", floorsA, [&](const FloorRun& floor) {
        // The copy differs only in preTouched, which is enough for name() to yield floor B's key.
        FloorRun b = floor;
        b.preTouched = true;
        out << "{\"kind\": " << quoted(floor.kind->name)
            << ", \"element_bytes\": " << hv::elementSize(floor.kind->classId) << ", \"side\": " << floor.side
            << ", \"threads\": " << floor.threads
            << ", \"floor_a_seconds\": " << number(times.seconds(floor.name()))
            << ", \"floor_b_seconds\": " << number(times.seconds(b.name()))
            << ", \"rounds_floor_a_seconds\": " << numbers(times.rounds(floor.name()))
            << ", \"rounds_floor_b_seconds\": " << numbers(times.rounds(b.name())) << "}";
    });
    out << ",\n";
    writeList(out, "cases", plan.modules, [&](const ModuleRun& run) { writeCase(out, run, times); });
    out << "\n}\n";
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace nbrmapc_bench
