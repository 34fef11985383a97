// The table printed after the run: each case's times as ratios to its baselines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "time_recorder.hpp"

namespace nbrmapc_bench {

// The names of the benchmarks one row compares.
struct RatioRow {
    std::string label;
    std::string module;  // on all threads
    std::string moduleOneThread;
    std::string parallelCopy;
    std::string parallelCopyWithAllocation;
    std::string serialCopy;
    std::string serialLoop;
};

// A ratio whose benchmarks did not both run (a filter left one out) is shown as "-".
void printRatioTable(std::ostream& out, const std::vector<RatioRow>& rows, const TimeRecorder& times,
                     int allThreads);

}  // namespace nbrmapc_bench
