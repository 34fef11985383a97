// The figures of one run: printed as tables of Gpix/s and shares of the floors, and written as JSON.
#pragma once

#include <ostream>
#include <string>

#include "bench_plan.hpp"
#include "time_recorder.hpp"

namespace nbrmapc_bench {

void printReport(std::ostream& out, const Plan& plan, const TimeRecorder& times);

// Throws std::runtime_error if the file cannot be written.
void writeJson(const std::string& path, const Plan& plan, const TimeRecorder& times);

}  // namespace nbrmapc_bench
