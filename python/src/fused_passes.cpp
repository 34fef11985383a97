// fused_passes: NumPy stacks of planes through the multi-pass engine, tables compiled once each.
#include "fused_passes.hpp"

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "byte_stacks.hpp"
#include "nbrmapc_passes/multi_pass.hpp"

namespace py = pybind11;
namespace passes = nbrmapc::passes;

namespace nbrmapc_python {
namespace {

// Compiling a 3-by-3 table tries many variable orders, so each table is compiled once and kept
// until 256 different tables have been asked for, when the cache starts again; a run of rounds
// asks for the same few again and again. A run holds its own references, so dropping a table
// never pulls it from under a run.
std::shared_ptr<const passes::TableProgram> compiled(const std::string& entries) {
    constexpr std::size_t kept = 256;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const passes::TableProgram>> cache;
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = cache.find(entries); found != cache.end()) return found->second;
    std::unique_ptr<bool[]> bits(new bool[entries.size()]);
    for (std::size_t i = 0; i < entries.size(); ++i) bits[i] = entries[i] != 0;
    auto program = std::make_shared<const passes::TableProgram>(
        passes::TableProgram::compile(bits.get(), entries.size()));
    if (cache.size() >= kept) cache.clear();
    cache.emplace(entries, program);
    return program;
}

std::string entriesOf(const py::handle& table) {
    const auto array = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(table);
    if (!array || (array.size() != 16 && array.size() != 512)) {
        throw py::value_error("every table of fused passes must be a bool table of 16 or 512 entries");
    }
    return {reinterpret_cast<const char*>(array.data()), static_cast<std::size_t>(array.size())};
}

// Thrown through the engine when Python code it called raised; the Python error is kept apart.
struct PythonRaised {};

// Signal handlers run only where Python checks for them: between the engine's trips, at most
// every few milliseconds (a trip of a small image takes microseconds, and the check the GIL).
class SignalCheck {
public:
    explicit SignalCheck(std::optional<py::error_already_set>& raised) : raised_(raised) {}

    void operator()() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(10)) return;
        last_ = now;
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            raised_.emplace();
            throw PythonRaised{};
        }
    }

private:
    std::optional<py::error_already_set>& raised_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

py::tuple fusedPasses(
    const py::array& stack, const py::list& tables, std::size_t maxRounds, bool untilStable, bool border,
    const std::optional<py::function>& progress, std::size_t tileRows, std::size_t tileColumns,
    std::size_t maxFused,
    const std::optional<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>>& watch) {
    const passes::ByteStack image = byteStackOf(stack, "fused passes");
    std::vector<std::string> entries;
    for (const py::handle table : tables) entries.push_back(entriesOf(table));
    if (entries.empty()) throw py::value_error("fused passes need at least one table");
    py::array_t<bool, py::array::f_style> result({image.rows, image.columns, image.planes});
    auto* out = reinterpret_cast<std::uint8_t*>(result.mutable_data());

    passes::EngineOptions options;
    options.outsideSet = border;
    options.tileRows = tileRows;
    options.tileColumns = tileColumns;
    options.maxFusedPasses = maxFused;
    if (watch) {
        const auto [rowBegin, rowEnd, columnBegin, columnEnd] = *watch;
        options.watch = passes::WatchRectangle{rowBegin, rowEnd, columnBegin, columnEnd};
    }
    std::optional<py::error_already_set> raised;
    std::function<void(std::size_t)> report;
    if (progress) {
        report = [&](std::size_t round) {
            const py::gil_scoped_acquire acquire;
            try {
                (*progress)(round);
            } catch (py::error_already_set& error) {
                raised = std::move(error);
                throw PythonRaised{};
            }
        };
    }
    passes::RunOutcome outcome;
    try {
        const py::gil_scoped_release release;
        std::vector<std::shared_ptr<const passes::TableProgram>> programs;
        std::vector<const passes::TableProgram*> round;
        for (const std::string& table : entries) {
            programs.push_back(compiled(table));
            round.push_back(programs.back().get());
        }
        outcome = passes::runRounds(round, image, out, maxRounds, untilStable, options, report,
                                    SignalCheck(raised));
    } catch (const PythonRaised&) {
        throw std::move(*raised);
    }
    py::dict found;
    found["rounds"] = outcome.rounds;
    found["changing_rounds"] = outcome.changingRounds;
    found["stable"] = outcome.stable;
    found["cycle"] = outcome.cycle;
    found["cycle_first"] = outcome.cycleFirst;
    found["cycle_period"] = outcome.cyclePeriod;
    found["tile_rounds"] = outcome.tileRounds;
    found["skipped_tile_rounds"] = outcome.skippedTileRounds;
    if (watch) {
        py::list changes;
        for (const bool changed : outcome.watchChanges) changes.append(changed);
        found["watch_changes"] = changes;
    }
    return py::make_tuple(result, found);
}

}  // namespace

void registerFusedPasses(py::module_& m) {
    m.def("fused_passes", &fusedPasses, py::arg("stack"), py::arg("tables"), py::arg("max_rounds"),
          py::arg("until_stable"), py::arg("border"), py::arg("progress") = py::none(),
          py::arg("tile_rows") = 0, py::arg("tile_columns") = 0, py::arg("max_fused") = 0,
          py::arg("watch") = py::none(),
          "Rounds of logical tables over a (rows, columns, planes) bool stack, each plane its own "
          "image, fused in cache; returns the result and what the run found. With `watch`, rows "
          "[r0, r1) x columns [c0, c1) of every plane, what it found holds per round whether any "
          "pixel there changed (`watch_changes`).");
}

}  // namespace nbrmapc_python
