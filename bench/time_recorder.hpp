// A reporter that keeps every round's time of each benchmark and prints one line per run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace nbrmapc_bench {

// Each benchmark is registered once per round under the same name, so the
// k-th time kept for a name is its time in round k.
class TimeRecorder : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override {
        std::printf("%d CPUs at %.0f MHz; one line per benchmark and round: ms per call\n",
                    context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const std::string& name = run.run_name.function_name;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            std::vector<double>& rounds = rounds_[name];
            rounds.push_back(seconds);
            std::printf("%-64s %3zu %12.4f\n", name.c_str(), rounds.size(), seconds * 1e3);
            std::fflush(stdout);
        }
    }

    // The fastest round's wall-clock seconds per call of the named benchmark, if it ran:
    // noise only ever adds time.
    std::optional<double> seconds(const std::string& name) const {
        const std::vector<double>* const all = find(name);
        if (all == nullptr) return std::nullopt;
        return *std::min_element(all->begin(), all->end());
    }

    // The slowest round's.
    std::optional<double> worstSeconds(const std::string& name) const {
        const std::vector<double>* const all = find(name);
        if (all == nullptr) return std::nullopt;
        return *std::max_element(all->begin(), all->end());
    }

    // Every round's, in round order; empty if it never ran.
    std::vector<double> rounds(const std::string& name) const {
        const std::vector<double>* const all = find(name);
        return all == nullptr ? std::vector<double>{} : *all;
    }

private:
    const std::vector<double>* find(const std::string& name) const {
        const auto it = rounds_.find(name);
        return it == rounds_.end() || it->second.empty() ? nullptr : &it->second;
    }

    std::map<std::string, std::vector<double>> rounds_;
};

}  // namespace nbrmapc_bench
