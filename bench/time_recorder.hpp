// A reporter that keeps each benchmark's fastest repetition and prints one line per benchmark.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace nbrmapc_bench {

class TimeRecorder : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override {
        std::printf("%d CPUs at %.0f MHz; one line per benchmark: fastest repetition, ms per call\n",
                    context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6);
        return true;
    }

    // Called once per repetition, so a benchmark's line is printed when the next one starts, and at the end.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const std::string& name = run.run_name.function_name;
            if (name != current_) {
                printCurrent();
                current_ = name;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The fastest repetition counts: noise only ever adds time.
            const auto [it, inserted] = seconds_.emplace(name, seconds);
            if (!inserted) it->second = std::min(it->second, seconds);
        }
    }

    void Finalize() override {
        printCurrent();
        current_.clear();
    }

    // Wall-clock seconds per call of the named benchmark, if it ran.
    std::optional<double> seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? std::nullopt : std::optional<double>(it->second);
    }

private:
    void printCurrent() const {
        if (const std::optional<double> s = seconds(current_)) {
            std::printf("%-64s %12.4f\n", current_.c_str(), *s * 1e3);
            std::fflush(stdout);
        }
    }

    std::map<std::string, double> seconds_;
    std::string current_;
};

}  // namespace nbrmapc_bench
