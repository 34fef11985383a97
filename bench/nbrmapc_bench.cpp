// The benchmark program: the plug-in, loaded as a host loads it, against the memory-traffic floors.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include "agreement_check.hpp"
#include "bench_cases.hpp"
#include "bench_plan.hpp"
#include "bench_report.hpp"
#include "floor_pass.hpp"
#include "forced_targets.hpp"
#include "hv/arrays.hpp"
#include "hv/errors.hpp"
#include "hv/plugin.hpp"
#include "time_recorder.hpp"

namespace nbrmapc_bench {
namespace {

// Loaded through the loader from the build tree, as a host loads it.
const hv::Plugin& plugin() {
    static const hv::Plugin loaded = hv::Plugin::load(NBRMAPC_MODULE_PATH);
    return loaded;
}

// Built once per shape and shared, so every benchmark of a shape reads the same pixels.
const hvArray& imageOf(const Shape& shape) {
    static std::map<std::string, hv::ArrayPtr> images;
    hv::ArrayPtr& image = images[shape.name()];
    if (!image) image = makeImage(shape, shape.rows * 31 + shape.cols);
    return *image;
}

// The module through plgFunction, its output created (and destroyed) on every call.
// The module shares this process's libtbb, so the limit applies to its parallel loop too.
void benchModule(benchmark::State& state, const ModuleRun& run) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, run.threads);
    const hvArray& image = imageOf({run.side, run.side, run.pixels});
    const hv::ArrayPtr lut = makeTable(*run.table);
    const ForcedTarget forced(run.forced ? run.target.bits : 0);
    for (auto _ : state) {
        const std::vector<hv::ArrayPtr> outputs = plugin().call(1, {&image, lut.get()});
        benchmark::DoNotOptimize(outputs.front()->get_pdata());
    }
}

void benchFloor(benchmark::State& state, const FloorRun& run) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, run.threads);
    const hvArray& image = imageOf({run.side, run.side, Pixels::random});
    const auto* in = static_cast<const std::uint8_t*>(image.get_pdata());
    const std::uint64_t count = image.get_number_of_elements();
    visitClass(run.kind->classId, [&](auto element) {
        using T = std::conditional_t<std::is_same_v<typename decltype(element)::type, bool>, std::uint8_t,
                                     typename decltype(element)::type>;
        if (run.preTouched) {
            const hv::ArrayPtr reused = makeArray(run.kind->classId, run.side, run.side);
            floorPass(in, count, static_cast<T*>(reused->get_pdata()));
            for (auto _ : state) {
                floorPass(in, count, static_cast<T*>(reused->get_pdata()));
                benchmark::ClobberMemory();
            }
        } else {
            for (auto _ : state) {
                const hv::ArrayPtr fresh = makeArray(run.kind->classId, run.side, run.side);
                floorPass(in, count, static_cast<T*>(fresh->get_pdata()));
                benchmark::DoNotOptimize(fresh->get_pdata());
            }
        }
    });
}

// One call on a tiny image: what a call costs beyond its pixels.
void benchHostCall(benchmark::State& state) {
    const hvArray& image = imageOf({16, 16});
    const hv::ArrayPtr lut = makeTable(tableCases()[1]);
    for (auto _ : state) {
        const std::vector<hv::ArrayPtr> outputs = plugin().call(1, {&image, lut.get()});
        benchmark::DoNotOptimize(outputs.front()->get_pdata());
    }
}

struct Options {
    std::vector<std::uint64_t> sides = {8192, 16384};
    int rounds = 3;
    std::string json;
};

// One run of at least 0.05 s; each round registers it anew.
template <typename Run>
void add(const std::string& name, Run&& run) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Run>(run))
        ->UseRealTime()  // the work runs on the scheduler's threads, not on this one alone
        ->MinTime(0.05)
        ->Unit(benchmark::kMillisecond);
}

// Forced vector targets on one thread and on all threads at every size, the
// figures the goals are set for; the scalar fallback on all threads, and on
// one thread up to 4096 by 4096 (on one thread at 16384 by 16384 it would take
// longer than all the rest).
bool forcesTarget(const Target& target, std::uint64_t side, int threads, int allThreads) {
    if (target.bits == HWY_SCALAR || target.bits == HWY_EMU128) {
        return threads == allThreads || (threads == 1 && side <= 4096);
    }
    return threads == allThreads || threads == 1;
}

Plan makePlan(const Options& options) {
    Plan plan;
    plan.sides = options.sides;
    plan.allThreads = tbb::info::default_concurrency();
    for (const int threads : {1, 2, plan.allThreads}) {
        if (threads <= plan.allThreads &&
            std::find(plan.threads.begin(), plan.threads.end(), threads) == plan.threads.end()) {
            plan.threads.push_back(threads);
        }
    }
    plan.best = bestTarget();
    plan.compared = comparedTargets();
    plan.rounds = options.rounds;
    plan.hostCall = "host-call/16x16";
    for (const std::uint64_t side : plan.sides) {
        for (const int threads : plan.threads) {
            for (const FloorKind& kind : floorKinds()) {
                plan.floors.push_back({&kind, side, threads, false});
                plan.floors.push_back({&kind, side, threads, true});
            }
            for (const Pixels pixels : {Pixels::random, Pixels::blobs}) {
                for (const TableCase& table : tableCases()) {
                    plan.modules.push_back({&table, pixels, side, threads, plan.best, false});
                }
            }
            for (const Target& target : plan.compared) {
                if (target.bits == plan.best.bits || !forcesTarget(target, side, threads, plan.allThreads)) {
                    continue;
                }
                for (const TableCase& table : tableCases()) {
                    plan.modules.push_back({&table, Pixels::random, side, threads, target, true});
                }
            }
        }
    }
    return plan;
}

// Every round registers every floor and case once, in a new random order: a
// slow moment then lands on a random few of them, not on all of one setting,
// and the spread of the rounds shows it.
void registerPlan(const Plan& plan) {
    std::vector<std::pair<std::string, std::function<void(benchmark::State&)>>> runs;
    runs.emplace_back(plan.hostCall, benchHostCall);
    for (const FloorRun& floor : plan.floors) {
        runs.emplace_back(floor.name(), [floor](benchmark::State& state) { benchFloor(state, floor); });
    }
    for (const ModuleRun& run : plan.modules) {
        runs.emplace_back(run.name(), [run](benchmark::State& state) { benchModule(state, run); });
    }
    std::mt19937_64 random(std::random_device{}());
    for (int round = 0; round < plan.rounds; ++round) {
        std::shuffle(runs.begin(), runs.end(), random);
        for (const auto& [name, run] : runs) add(name, run);
    }
}

std::vector<std::uint64_t> parseSides(const std::string& text) {
    std::vector<std::uint64_t> sides;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        const std::uint64_t side = std::stoull(item);
        if (side == 0) throw std::invalid_argument("a side must be at least 1");
        sides.push_back(side);
    }
    return sides;
}

// Takes this program's own options out of argv, leaving Google Benchmark's.
Options parseOptions(int& argc, char** argv) {
    Options options;
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg.rfind("--sides=", 0) == 0) {
            options.sides = parseSides(arg.substr(8));
        } else if (arg.rfind("--rounds=", 0) == 0) {
            options.rounds = std::max(1, std::stoi(arg.substr(9)));
        } else if (arg.rfind("--json=", 0) == 0) {
            options.json = arg.substr(7);
        } else {
            argv[kept++] = argv[k];
        }
    }
    argc = kept;
    return options;
}

}  // namespace
}  // namespace nbrmapc_bench

int main(int argc, char** argv) {
    using namespace nbrmapc_bench;
    try {
        const Options options = parseOptions(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        if (!casesAgree(plugin())) return 1;
        const Plan plan = makePlan(options);
        registerPlan(plan);
        TimeRecorder times;
        benchmark::RunSpecifiedBenchmarks(&times);
        printReport(std::cout, plan, times);
        if (!options.json.empty()) {
            writeJson(options.json, plan, times);
            std::cout << "Figures written to " << options.json << '\n';
        }
    } catch (const hv::Error& e) {
        std::cerr << "nbrmapc_bench: error: " << e.what() << " [" << e.identifier() << "]\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "nbrmapc_bench: error: " << e.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
