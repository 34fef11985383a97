// What one run measures: the module's cases, the floors they are compared with, and their names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_cases.hpp"
#include "floor_pass.hpp"
#include "forced_targets.hpp"

namespace nbrmapc_bench {

// One measurement of the module: a table on an image of one size, on a number of threads,
// with the dispatch's own choice (forced false) or a forced target.
struct ModuleRun {
    const TableCase* table;
    Pixels pixels;
    std::uint64_t side;
    int threads;
    Target target;
    bool forced;
    std::string name() const;
};

// Floor A: the pass into an array made by the host's create operation on
// every call. Floor B: the same pass into an array written once before timing.
struct FloorRun {
    const FloorKind* kind;
    std::uint64_t side;
    int threads;
    bool preTouched;
    std::string name() const;
};

struct Plan {
    std::vector<std::uint64_t> sides;
    std::vector<int> threads;
    int allThreads;
    Target best;
    std::vector<Target> compared;
    int rounds;  // each floor and case runs once per round
    std::vector<ModuleRun> modules;
    std::vector<FloorRun> floors;
    std::string hostCall;  // the module on a 16-by-16 image, for the Python per-call cost
};

FloorRun floorFor(const ModuleRun& run, bool preTouched);

}  // namespace nbrmapc_bench
