// The benchmark program: the plug-in against copy floors, a serial loop and itself on one thread.
#include <cstdint>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include "agreement_check.hpp"
#include "bench_cases.hpp"
#include "copy_floor.hpp"
#include "hv/arrays.hpp"
#include "hv/errors.hpp"
#include "hv/plugin.hpp"
#include "ratio_table.hpp"
#include "serial_lookup.hpp"
#include "time_recorder.hpp"

namespace nbrmapc_bench {
namespace {

// Loaded through the loader from the build tree, as a host loads it.
const hv::Plugin& plugin() {
    static const hv::Plugin loaded = hv::Plugin::load(NBRMAPC_MODULE_PATH);
    return loaded;
}

int allThreads() { return tbb::info::default_concurrency(); }

// Built once per shape and shared, so every benchmark of a shape reads the same pixels.
const hvArray& imageOf(const Shape& shape) {
    static std::map<std::string, hv::ArrayPtr> images;
    hv::ArrayPtr& image = images[shape.name()];
    if (!image) image = makeImage(shape, shape.rows * 31 + shape.cols);
    return *image;
}

// One class per element size: the floor of a case is the one whose elements are as wide as its output's.
const hvClassID kFloorClasses[] = {hvUINT8_CLASS, hvDOUBLE_CLASS};

std::string bytesName(hvClassID classId) { return std::to_string(hv::elementSize(classId)) + "-byte"; }
std::string moduleName(const TableCase& table, const Shape& shape, int threads) {
    return "module/" + std::string(table.name) + "/" + shape.name() + "/threads:" + std::to_string(threads);
}
std::string serialLoopName(const TableCase& table, const Shape& shape) {
    return "serial-loop/" + std::string(table.name) + "/" + shape.name();
}
std::string copyName(const char* kind, hvClassID classId) {
    return std::string("copy/") + kind + "/" + bytesName(classId);
}

// Each pixel is read once from memory and its output element written once; the
// neighbours read again come from cache.
void setBytes(benchmark::State& state, std::uint64_t pixels, hvClassID outputClass) {
    const auto perIteration = pixels * (1 + hv::elementSize(outputClass));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
}

// The module shares this process's libtbb, so the limit applies to its parallel loop too.
void benchModule(benchmark::State& state, const TableCase& table, Shape shape, int threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const hvArray& image = imageOf(shape);
    const hv::ArrayPtr lut = makeTable(table);
    for (auto _ : state) {
        const std::vector<hv::ArrayPtr> outputs = plugin().call(1, {&image, lut.get()});
        benchmark::DoNotOptimize(outputs.front()->get_pdata());
    }
    setBytes(state, image.get_number_of_elements(), table.classId);
}

// A fresh output each time, created as the module creates its own, so the two
// compare loops and not allocators.
template <typename T>
void runSerialLoop(const TableCase& table, const hvArray& image, const hvArray& lut, const Shape& shape) {
    const hv::ArrayPtr output = makeArray(table.classId, shape.rows, shape.cols);
    serialLookup(hvGetLogicals(&image), shape.rows, shape.cols, static_cast<const T*>(lut.get_pdata()),
                 table.length == 512 ? 3 : 2, static_cast<T*>(output->get_pdata()));
    benchmark::DoNotOptimize(output->get_pdata());
}

void benchSerialLoop(benchmark::State& state, const TableCase& table, Shape shape) {
    const hvArray& image = imageOf(shape);
    const hv::ArrayPtr lut = makeTable(table);
    visitClass(table.classId, [&](auto element) {
        for (auto _ : state) runSerialLoop<typename decltype(element)::type>(table, image, *lut, shape);
    });
    setBytes(state, image.get_number_of_elements(), table.classId);
}

enum class CopyKind { serial, parallel, parallelWithAllocation };

void benchCopy(benchmark::State& state, CopyKind kind, hvClassID outputClass) {
    const hvArray& image = imageOf(kSquare);
    const auto* in = static_cast<const std::uint8_t*>(image.get_pdata());
    const std::uint64_t count = image.get_number_of_elements();
    visitClass(outputClass, [&](auto element) {
        using T = typename decltype(element)::type;
        const hv::ArrayPtr reused = makeArray(outputClass, kSquare.rows, kSquare.cols);
        for (auto _ : state) {
            if (kind == CopyKind::parallelWithAllocation) {
                const hv::ArrayPtr fresh = makeArray(outputClass, kSquare.rows, kSquare.cols);
                parallelCopy(in, count, static_cast<T*>(fresh->get_pdata()));
                benchmark::DoNotOptimize(fresh->get_pdata());
            } else {
                T* out = static_cast<T*>(reused->get_pdata());
                if (kind == CopyKind::serial) {
                    serialCopy(in, count, out);
                } else {
                    parallelCopy(in, count, out);
                }
                benchmark::ClobberMemory();
            }
        }
    });
    setBytes(state, count, outputClass);
}

template <typename Lambda>
void add(const std::string& name, Lambda&& run) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Lambda>(run))
        ->UseRealTime()  // the work runs on the scheduler's threads, not on this one alone
        ->Unit(benchmark::kMillisecond);
}

// Registers the three runs of one case (module on all threads and on one, serial
// loop) and names the floors it is compared with.
RatioRow addCase(const TableCase& table, const Shape& shape) {
    const int threads = allThreads();
    add(moduleName(table, shape, threads), [=](auto& state) { benchModule(state, table, shape, threads); });
    add(moduleName(table, shape, 1), [=](auto& state) { benchModule(state, table, shape, 1); });
    add(serialLoopName(table, shape), [=](auto& state) { benchSerialLoop(state, table, shape); });
    const hvClassID floor = hv::elementSize(table.classId) == 1 ? hvUINT8_CLASS : hvDOUBLE_CLASS;
    return {std::string(table.name) + "/" + shape.name(),
            moduleName(table, shape, threads),
            moduleName(table, shape, 1),
            copyName("parallel", floor),
            copyName("parallel+alloc", floor),
            copyName("serial", floor),
            serialLoopName(table, shape)};
}

std::vector<RatioRow> registerBenchmarks() {
    for (const hvClassID floor : kFloorClasses) {
        add(copyName("serial", floor), [=](auto& state) { benchCopy(state, CopyKind::serial, floor); });
        add(copyName("parallel", floor), [=](auto& state) { benchCopy(state, CopyKind::parallel, floor); });
        add(copyName("parallel+alloc", floor),
            [=](auto& state) { benchCopy(state, CopyKind::parallelWithAllocation, floor); });
    }
    std::vector<RatioRow> rows;
    for (const TableCase& table : tableCases()) rows.push_back(addCase(table, kSquare));
    // Thin images with the general table: one row splits into one-pixel columns,
    // one column cannot be split at all.
    const TableCase& general = tableCases().front();
    rows.push_back(addCase(general, kOneRow));
    rows.push_back(addCase(general, kOneColumn));
    // Solid shapes, where the shortcuts' branch on the centre pixel is predictable.
    for (const TableCase& table : tableCases()) {
        if (table.policy) rows.push_back(addCase(table, kSquareBlobs));
    }
    return rows;
}

}  // namespace
}  // namespace nbrmapc_bench

int main(int argc, char** argv) {
    using namespace nbrmapc_bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        if (!casesAgree(plugin())) return 1;
        const std::vector<RatioRow> rows = registerBenchmarks();
        TimeRecorder times;
        benchmark::RunSpecifiedBenchmarks(&times);
        printRatioTable(std::cout, rows, times, allThreads());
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
