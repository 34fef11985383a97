// The multi-pass engine beside k separate plug-in calls, on the dispatched, SSE4 and scalar
// targets: floors and cases interleaved in a new random order each round, best and worst kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "forced_targets.hpp"
#include "nbrmapc_passes/multi_pass.hpp"
#include "support/module_under_test.hpp"

namespace {

namespace np = nbrmapc::passes;
using Clock = std::chrono::steady_clock;

// Squares of side 32 to 120 until about 40 % of the pixels are set: blobs that outlive ten erosions.
std::vector<std::uint8_t> blobs(std::uint64_t side) {
    std::vector<std::uint8_t> image(side * side, 0);
    std::mt19937_64 gen(15);
    std::uint64_t set = 0;
    while (set < side * side * 2 / 5) {
        const std::uint64_t size = 32 + gen() % 89, r0 = gen() % side, c0 = gen() % side;
        for (std::uint64_t c = c0; c < std::min(side, c0 + size); ++c) {
            for (std::uint64_t r = r0; r < std::min(side, r0 + size); ++r) {
                set += image[c * side + r] == 0;
                image[c * side + r] = 1;
            }
        }
    }
    return image;
}

std::vector<bool> erodeTable() {
    std::vector<bool> table(512, false);
    table[511] = true;
    return table;
}

// Every entry once per round in a new random order; the floor's share is taken per round.
void runGroup(const std::string& title, const std::map<std::string, std::function<void()>>& entries,
              const std::string& floor, int rounds) {
    std::map<std::string, std::vector<double>> times;
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) names.push_back(name);
    std::mt19937 order(static_cast<unsigned>(title.size()));
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(names.begin(), names.end(), order);
        for (const std::string& name : names) {
            const auto start = Clock::now();
            entries.at(name)();
            times[name].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    std::printf("\n%s\n", title.c_str());
    for (const auto& [name, seconds] : times) {
        std::vector<double> shares;
        for (int k = 0; k < rounds; ++k) shares.push_back(seconds[k] / times[floor][k]);
        std::printf("  %-34s %9.2f .. %9.2f ms   x floor %6.2f .. %6.2f\n", name.c_str(),
                    *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                    *std::max_element(seconds.begin(), seconds.end()) * 1e3,
                    *std::min_element(shares.begin(), shares.end()),
                    *std::max_element(shares.begin(), shares.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t side = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 8192;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::vector<std::uint8_t> pixels = blobs(side);
    const hv::ArrayPtr image = nbrmapc_test::makeArray(hvLOGICAL_CLASS, {side, side}, pixels);
    std::vector<std::uint8_t> lutBytes(512, 0);
    lutBytes[511] = 1;
    const hv::ArrayPtr lut = nbrmapc_test::makeArray(hvLOGICAL_CLASS, {1, 512}, lutBytes);
    const std::vector<bool> entries = erodeTable();
    std::unique_ptr<bool[]> bits(new bool[512]);
    for (int i = 0; i < 512; ++i) bits[i] = entries[i];
    const np::TableProgram program = np::TableProgram::compile(bits.get(), 512);
    const std::vector<const np::TableProgram*> round{&program};
    const np::ByteStack stack{
        static_cast<const std::uint8_t*>(image->get_pdata()), side, side, 1, side, side * side};

    auto pluginCalls = [&](int k) {
        hv::ArrayPtr current =
            std::move(nbrmapc_test::moduleUnderTest().call(1, {image.get(), lut.get()})[0]);
        for (int i = 1; i < k; ++i) {
            current = std::move(nbrmapc_test::moduleUnderTest().call(1, {current.get(), lut.get()})[0]);
        }
    };
    auto engine = [&](int k) {
        const std::uint64_t dims[] = {side, side};
        const hv::ArrayPtr out(hvCreateLogicalArray(2, dims));
        np::runRounds(round, stack, static_cast<std::uint8_t*>(out->get_pdata()), k, false, {}, {});
    };

    std::vector<nbrmapc_bench::Target> targets{nbrmapc_bench::bestTarget()};
    for (const auto& target : nbrmapc_test::vectorTargets()) {
        if (target.bits == HWY_SSE4 || target.bits == HWY_SCALAR) targets.push_back(target);
    }
    for (const auto& target : targets) {
        const nbrmapc_bench::ForcedTarget forced(target.bits);
        for (const int k : {1, 4, 10}) {
            std::map<std::string, std::function<void()>> group = {
                {"floor: one plug-in call", [&] { pluginCalls(1); }},
                {std::to_string(k) + " plug-in calls", [&] { pluginCalls(k); }},
                {"engine, " + std::to_string(k) + " rounds", [&] { engine(k); }},
            };
            runGroup("erode x" + std::to_string(k) + ", blobs " + std::to_string(side) + ", " + target.name,
                     group, "floor: one plug-in call", rounds);
        }
    }
    return 0;
}
