// A console reporter that also keeps each benchmark's time per iteration, for the ratio table.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace nbrmapc_bench {

class TimeRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            // With repetitions the fastest one counts: noise only ever adds time.
            const auto [it, inserted] = seconds_.emplace(run.run_name.function_name, seconds);
            if (!inserted) it->second = std::min(it->second, seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Wall-clock seconds per iteration of the named benchmark, if it ran.
    std::optional<double> seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? std::nullopt : std::optional<double>(it->second);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace nbrmapc_bench
