// libFuzzer harness of the multi-pass engine: rounds of the tables an input spells out, over
// the stack it spells out, compared with the same rounds as chained plug-in calls.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_bytes.hpp"
#include "passes/engine/engine_support.hpp"
#include "support/vector_targets.hpp"

namespace {

using nbrmapc_fuzz::ByteReader;
using nbrmapc_test::Bytes;

// Prints the mismatch and the image size to stderr, then aborts. The abort is what marks the input
// as failing: libFuzzer reports a crash and saves the input, while a plain return would count as a
// pass.
[[noreturn]] void fail(const char* what, std::uint64_t rows, std::uint64_t columns, std::uint64_t planes) {
    std::fprintf(stderr, "nbrmapc passes fuzz: %s (%llu x %llu x %llu)\n", what,
                 static_cast<unsigned long long>(rows), static_cast<unsigned long long>(columns),
                 static_cast<unsigned long long>(planes));
    std::abort();
}

}  // namespace

// Reads the settings first, then the tables, then the stack. The order of the reads gives each
// input byte its meaning, so moving one changes what saved inputs test.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    // The added 1 keeps every size above zero: 1 to 150 rows, 1 to 60 columns, 1 to 3 planes.
    const std::uint64_t rows = 1 + in.byte() % 150, columns = 1 + in.byte() % 60, planes = 1 + in.byte() % 3;
    const std::uint8_t flags = in.byte();
    nbrmapc_test::np::EngineOptions options;
    options.outsideSet = flags & 1;
    const bool untilStable = flags & 2;
    // Bit 2 of the flags picks tiles of 64 or 128 rows; the next byte gives 4 to 43 columns.
    options.tileRows = 64 * (1 + (flags >> 2 & 1));
    options.tileColumns = 4 + in.byte() % 40;
    options.maxFusedPasses = in.byte() % 13;  // 0: the engine chooses its trips
    const std::uint64_t rounds = 1 + in.byte() % 8;
    const std::vector<nbrmapc_test::VectorTarget> targets = nbrmapc_test::vectorTargets();
    // The remainder needs at least one target in the list.
    const nbrmapc_test::ForcedTarget target(targets[in.byte() % targets.size()].bits);
    // One to three tables. The top flag bits are used again for the engine call: flags of 40 give
    // 5 % 3 + 1 = 3 tables here and 40 >> 5 = 1 there.
    std::vector<Bytes> tables(1 + (flags >> 3) % 3);
    for (Bytes& table : tables) {
        // Each table draws its own length, so one run can mix both lengths.
        table.resize(in.bit() ? 512 : 16);
        for (auto& entry : table) entry = in.bit();
    }
    Bytes stack(rows * columns * planes);
    for (auto& pixel : stack) pixel = in.bit() ? 1 : 0;

    // Until stable only where chained calls settle or cycle soon: random tables may wander long.
    const nbrmapc_test::ChainedRun want = nbrmapc_test::chainedRounds(
        stack, rows, columns, planes, tables, untilStable ? 64 : rounds, untilStable, options.outsideSet);
    // All rounds changed something and no cycle was seen, so the chained run was cut off by its
    // limit of 64 and there is no settled result to compare.
    if (untilStable && want.rounds == want.changing && !want.cycle) return 0;
    // With untilStable the engine gets 0 rounds instead of the limit of 64, so it has to find the
    // stopping point itself.
    const nbrmapc_test::EngineRun got = nbrmapc_test::engineRounds(
        stack, rows, columns, planes, tables, untilStable ? 0 : rounds, untilStable, options, flags >> 5);
    // Compared first, because the checks below choose by want.cycle alone what else must agree.
    if (got.outcome.cycle != want.cycle) fail("cycle found by one and not the other", rows, columns, planes);
    if (got.outcome.rounds != want.rounds || got.outcome.changingRounds != want.changing) {
        fail("round counts differ", rows, columns, planes);
    }
    // For a cycle the start and the period are compared instead of the images.
    if (want.cycle) {
        if (got.outcome.cycleFirst != want.first || got.outcome.cyclePeriod != want.period) {
            fail("cycle start or period differs", rows, columns, planes);
        }
    } else if (got.image != want.image) {
        fail("images differ", rows, columns, planes);
    }
    return 0;
}
