// The multi-pass engine beside k separate plug-in calls, on the dispatched, SSE4 and scalar
// targets; ten rounds against one plug-in call on one pinned core; the rate of a further `life`
// generation against the number of pinned threads. Floors and cases are interleaved in a new
// random order each round, best and worst kept.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "forced_targets.hpp"
#include "nbrmapc_passes/multi_pass.hpp"
#include "pinned_arena.hpp"
#include "support/module_under_test.hpp"

namespace {

namespace np = nbrmapc::passes;
using Clock = std::chrono::steady_clock;

// Squares of side 32 to 120 until about 40 % of the pixels are set: blobs that outlive ten erosions.
std::vector<std::uint8_t> blobs(std::uint64_t side) {
    // Pixels are stored column by column, so row r of column c is at c * side + r.
    std::vector<std::uint8_t> image(side * side, 0);
    std::mt19937_64 gen(15);
    std::uint64_t set = 0;
    // The bound is a whole number, 4000 of the 10000 pixels when side is 100. A side of 0 gives 0
    // < 0, so the loop is skipped and the `% side` below never divides by zero.
    while (set < side * side * 2 / 5) {
        // `gen() % 89` is 0 to 88, hence a size of 32 to 120. The three draws are taken in the
        // order written, and with the fixed seed the image depends on that order.
        const std::uint64_t size = 32 + gen() % 89, r0 = gen() % side, c0 = gen() % side;
        // Squares are cut off at the far edges: one that starts at column side - 10 is at most 10
        // columns wide.
        for (std::uint64_t c = c0; c < std::min(side, c0 + size); ++c) {
            for (std::uint64_t r = r0; r < std::min(side, r0 + size); ++r) {
                // Only a pixel that is still 0 is counted, so overlapping squares do not count
                // twice. The test has to come before the write below.
                set += image[c * side + r] == 0;
                image[c * side + r] = 1;
            }
        }
    }
    return image;
}

// Each 64-bit draw supplies 64 pixels, bit b going to pixel k + b. An image of 100 pixels takes
// two draws and uses 36 bits of the second; the inner bound on k + b keeps that last run inside
// the image.
std::vector<std::uint8_t> randomHalf(std::uint64_t side) {
    std::vector<std::uint8_t> image(side * side);
    std::mt19937_64 gen(16);
    for (std::size_t k = 0; k < image.size(); k += 64) {
        const std::uint64_t bits = gen();
        for (std::size_t b = 0; b < 64 && k + b < image.size(); ++b) image[k + b] = bits >> b & 1;
    }
    return image;
}

// Index 511 has all nine neighbourhood bits set, so a pixel stays set only where its whole 3-by-3
// neighbourhood is.
std::vector<std::uint8_t> erodeTable() {
    std::vector<std::uint8_t> table(512, 0);
    table[511] = 1;
    return table;
}

// Bit 4 of the index, value 16, is the centre pixel, and the mask drops it before the neighbours
// are counted. Index 19 (16 + 2 + 1) has a live centre and two neighbours and gives 1; index 3 has
// the same two neighbours round a dead centre and gives 0; index 7 has three neighbours and gives
// 1 whatever the centre.
std::vector<std::uint8_t> lifeTable() {
    std::vector<std::uint8_t> table(512);
    for (unsigned i = 0; i < 512; ++i) {
        const int around = __builtin_popcount(i & ~16u);
        table[i] = around == 3 || (around == 2 && (i & 16) != 0);
    }
    return table;
}

// `compile` is handed an array of bool, so the bytes are turned into bools first, any nonzero byte
// counting as true. The temporary array is freed on return.
np::TableProgram compiled(const std::vector<std::uint8_t>& table) {
    std::unique_ptr<bool[]> bits(new bool[table.size()]);
    for (std::size_t i = 0; i < table.size(); ++i) bits[i] = table[i] != 0;
    return np::TableProgram::compile(bits.get(), table.size());
}

// Every entry once per round in a new random order; the floor's share is taken per round.
void runGroup(const std::string& title, const std::map<std::string, std::function<void()>>& entries,
              const std::string& floor, int rounds) {
    // Element k of each vector is the time from round k, whatever place the entry had in that
    // round's order. The shares below rely on this to pair an entry with the floor of the same
    // round.
    std::map<std::string, std::vector<double>> times;
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) names.push_back(name);
    // The seed is the length of the title, so a repeated run goes through the same orders, and so
    // do groups of the same size whose titles are equally long.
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
        // `floor` has to be one of the keys of `entries`, since its times are looked up by name
        // here. If an entry took 50 ms in a round where the floor took 20 ms, its share is 2.5;
        // the floor's own share is 1. Dividing round by round lets a slow spell of the machine
        // fall on both sides of the ratio.
        for (int k = 0; k < rounds; ++k) shares.push_back(seconds[k] / times[floor][k]);
        std::printf("  %-34s %9.2f .. %9.2f ms   x floor %6.2f .. %6.2f\n", name.c_str(),
                    *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                    *std::max_element(seconds.begin(), seconds.end()) * 1e3,
                    *std::min_element(shares.begin(), shares.end()),
                    *std::max_element(shares.begin(), shares.end()));
    }
}

}  // namespace

// One image and table, as the plug-in takes them and as the engine does.
struct Case {
    // The one `table` feeds both the array for the plug-in and the compiled program, so both ways
    // of running a case apply the same rule. `image` is built from the member `pixels`, because
    // `bytes` has been moved from by then.
    Case(std::uint64_t sideLength, std::vector<std::uint8_t> bytes, const std::vector<std::uint8_t>& table)
        : side(sideLength),
          pixels(std::move(bytes)),
          image(nbrmapc_test::makeArray(hvLOGICAL_CLASS, {side, side}, this->pixels)),
          lut(nbrmapc_test::makeArray(hvLOGICAL_CLASS, {1, table.size()}, table)),
          program(compiled(table)),
          round{&program},
          stack{static_cast<const std::uint8_t*>(image->get_pdata()), side, side, 1, side, side * side} {}

    // Chains k calls, each result being the input of the next. The first call stands outside the
    // loop because it reads the case's own image, so k = 4 makes 1 + 3 calls and any k below 1
    // still makes one. `current` is read for the call before the assignment replaces it.
    void pluginCalls(int k) const {
        hv::ArrayPtr current =
            std::move(nbrmapc_test::moduleUnderTest().call(1, {image.get(), lut.get()})[0]);
        for (int i = 1; i < k; ++i) {
            current = std::move(nbrmapc_test::moduleUnderTest().call(1, {current.get(), lut.get()})[0]);
        }
    }
    // The output array is created and released within the call, so a timing of `engine` includes
    // that cost. The input is the case's own image each time, so repeated calls start from the
    // same pixels.
    void engine(std::size_t k) const {
        const std::uint64_t dims[] = {side, side};
        const hv::ArrayPtr out(hvCreateLogicalArray(2, dims));
        np::runRounds(round, stack, static_cast<std::uint8_t*>(out->get_pdata()), k, false, {}, {});
    }

    // Members are initialised in this order, not in that of the constructor's list, and later ones
    // read earlier ones: `image` needs `side` and `pixels`, `round` needs the address of
    // `program`, and `stack` needs the data of `image`.
    std::uint64_t side;
    std::vector<std::uint8_t> pixels;
    hv::ArrayPtr image, lut;
    np::TableProgram program;
    // Points at the `program` member of this same object, so a copied or moved case would still
    // refer to the one it came from.
    std::vector<const np::TableProgram*> round;
    np::ByteStack stack;
};

// Ten erosions of blobs and ten `life` generations of random pixels against one plug-in call of
// the same table, all on one pinned core.
void oneCore(std::uint64_t side, int rounds) {
    const std::vector<int> cpus = nbrmapc_bench::allowedCpus();
    nbrmapc_bench::PinnedArena arena(1, cpus);
    // Both cases are built before the arena is entered, so making the images and compiling the
    // tables is in no timing.
    const Case erode(side, blobs(side), erodeTable()), life(side, randomHalf(side), lifeTable());
    arena.execute([&] {
        // The whole group runs inside the arena, so the floor and the engine are timed under the
        // same pinning.
        for (const Case* c : {&erode, &life}) {
            const std::string name = c == &erode ? "erode" : "life";
            std::map<std::string, std::function<void()>> group = {
                {"floor: one plug-in call", [&] { c->pluginCalls(1); }},
                {"engine, 10 rounds", [&] { c->engine(10); }},
            };
            runGroup(name + " x10, " + std::to_string(side) + ", one core (cpu " +
                         std::to_string(cpus.at(0)) + "), " + nbrmapc_bench::bestTarget().name,
                     group, "floor: one plug-in call", rounds);
        }
    });
}

// Word operations per second of a loop that keeps its words in registers, spread over the
// arena's threads: what the machine's cores give at the moment, with nothing shared between them.
double registerRate(nbrmapc_bench::PinnedArena& arena, std::size_t threads) {
    constexpr std::size_t pieces = 64, steps = 1 << 20;
    std::vector<std::uint64_t> sink(pieces);
    const auto start = Clock::now();
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pieces * threads, 1),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t p = range.begin(); p != range.end(); ++p) {
                                  // The starting words depend on p, so the pieces do not all
                                  // compute the same values.
                                  std::uint64_t a = p, b = ~p, c = p * 7, d = p ^ 0x55;
                                  for (std::size_t k = 0; k < steps; ++k) {
                                      a ^= b & c;
                                      b |= c ^ d;
                                      c ^= d | a;
                                      d &= a ^ b;
                                      // An empty statement that claims to change all four words.
                                      // It emits no instruction, but the compiler can neither work
                                      // the loop out in advance nor merge its steps, so each step
                                      // really does its eight operations.
                                      asm volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
                                  }
                                  // Storing the sum gives the loop a result that is used.
                                  sink[p % pieces] += a + b + c + d;
                              }
                          });
    });
    // Each step has four lines of two operations, hence the 8. One thread does 8 * 2^20 * 64,
    // about 537 million operations. The work grows with the thread count, so with perfect scaling
    // the time stays the same and the rate is multiplied by the number of threads.
    return 8.0 * steps * pieces * threads / std::chrono::duration<double>(Clock::now() - start).count();
}

// A further `life` generation: (100 generations less 10) over 90, in G cell-updates per second, on
// 1, 2, 4, ... and all the allowed CPUs, one pinned thread each; thread counts interleaved in a
// new random order each round, each against the one-thread rate of its round.
void rateAgainstThreads(std::uint64_t side, int rounds) {
    const std::vector<int> cpus = nbrmapc_bench::allowedCpus();
    std::vector<std::size_t> counts;
    // The doubling stops strictly below the CPU count, which is then added, so no count appears
    // twice: 12 CPUs give 1, 2, 4, 8, 12 and 8 give 1, 2, 4, 8. The shares at the end need the
    // entry for one thread.
    for (std::size_t n = 1; n < cpus.size(); n *= 2) counts.push_back(n);
    counts.push_back(cpus.size());
    const Case life(side, randomHalf(side), lifeTable());
    std::map<std::size_t, std::vector<double>> rates, machine;
    std::mt19937 order(27);
    for (int round = 0; round < rounds; ++round) {
        // A copy is shuffled so that `counts` stays ascending for the printed table.
        std::vector<std::size_t> shuffled = counts;
        std::shuffle(shuffled.begin(), shuffled.end(), order);
        for (const std::size_t n : shuffled) {
            nbrmapc_bench::PinnedArena arena(n, cpus);
            double seconds[2];
            arena.execute([&] {
                for (int k = 0; k < 2; ++k) {
                    const auto start = Clock::now();
                    // Whatever a call does once, such as creating its output, is in both the 10-
                    // and the 100-generation time and cancels in the difference, leaving 90
                    // generations.
                    life.engine(k == 0 ? 10 : 100);
                    seconds[k] = std::chrono::duration<double>(Clock::now() - start).count();
                }
            });
            // The lower limit keeps the divisor positive when noise makes the long run look no
            // slower than the short one. With side 8192, 90 generations are about 6.04e9 cell
            // updates, so a difference of 0.1 s gives about 60 G/s.
            rates[n].push_back(90.0 * side * side / std::max(seconds[1] - seconds[0], 1e-9) * 1e-9);
            // Measured straight after the engine and in the same arena, so both figures belong to
            // the same CPUs and nearly the same moment.
            machine[n].push_back(registerRate(arena, n));
        }
    }
    std::printf(
        "\na further life generation, random 50%% %llu, %s, G cell-updates/s against pinned threads\n",
        static_cast<unsigned long long>(side), nbrmapc_bench::bestTarget().name.c_str());
    std::printf(
        "  (the machine: a loop in registers on as many pinned threads, against threads x one thread,"
        " in the same rounds)\n");
    const auto range = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    for (const std::size_t n : counts) {
        std::vector<double> shares, machineShares;  // of n times the one-thread rate of the same round
        for (int k = 0; k < rounds; ++k) {
            // 1 means perfect scaling: 30 G/s on 4 threads against 10 G/s on one in the same round
            // gives 30 / 40 = 0.75.
            shares.push_back(rates[n][k] / (n * rates[1][k]));
            machineShares.push_back(machine[n][k] / (n * machine[1][k]));
        }
        const auto [low, high] = range(rates[n]);
        const auto [shareLow, shareHigh] = range(shares);
        const auto [machineLow, machineHigh] = range(machineShares);
        std::printf(
            "  %2zu threads  %8.1f .. %8.1f G/s   x (threads x one thread) %5.2f .. %5.2f"
            "   machine %5.2f .. %5.2f\n",
            n, low, high, shareLow, shareHigh, machineLow, machineHigh);
    }
}

int main(int argc, char** argv) {
    // A first argument that starts with a digit is the side, not a mode, so `4096 3` runs the
    // default comparison with side 4096 and 3 rounds, while `one-core 4096 3` shifts both numbers
    // along by one. The cast is needed because `isdigit` is undefined for negative character
    // values.
    const std::string mode = argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0])) ? argv[1] : "";
    const int first = mode.empty() ? 1 : 2;
    const std::uint64_t side = argc > first ? std::strtoull(argv[first], nullptr, 10) : 8192;
    const int rounds = argc > first + 1 ? std::atoi(argv[first + 1]) : 5;
    if (mode == "one-core") {
        oneCore(side, rounds);
        return 0;
    }
    if (mode == "threads") {
        rateAgainstThreads(side, rounds);
        return 0;
    }
    // The known modes have returned by now, so any name left is unknown and is refused before an
    // image is built.
    if (!mode.empty()) {
        std::fprintf(stderr, "usage: %s [one-core | threads] [SIDE [ROUNDS]]\n", argv[0]);
        return 2;
    }
    const Case erode(side, blobs(side), erodeTable());

    std::vector<nbrmapc_bench::Target> targets{nbrmapc_bench::bestTarget()};
    for (const auto& target : nbrmapc_test::vectorTargets()) {
        if (target.bits == HWY_SSE4 || target.bits == HWY_SCALAR) targets.push_back(target);
    }
    for (const auto& target : targets) {
        // Lives for one turn of the outer loop, so all three values of k are timed under the same
        // forced target.
        const nbrmapc_bench::ForcedTarget forced(target.bits);
        for (const int k : {1, 4, 10}) {
            // For k = 1 the second entry does the same work as the floor, so the spread of its
            // share shows how much noise the other shares carry.
            std::map<std::string, std::function<void()>> group = {
                {"floor: one plug-in call", [&] { erode.pluginCalls(1); }},
                {std::to_string(k) + " plug-in calls", [&] { erode.pluginCalls(k); }},
                {"engine, " + std::to_string(k) + " rounds", [&] { erode.engine(k); }},
            };
            runGroup("erode x" + std::to_string(k) + ", blobs " + std::to_string(side) + ", " + target.name,
                     group, "floor: one plug-in call", rounds);
        }
    }
    return 0;
}
