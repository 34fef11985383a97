// Test support: the engine on test images, compiled tables, and test images with set bytes of any value.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nbrmapc_passes/multi_pass.hpp"
#include "passes/engine/chained_lookup.hpp"

namespace nbrmapc_test {

namespace np = nbrmapc::passes;

inline Bytes tableFromString(const char* bits) {
    Bytes table(std::strlen(bits));
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = bits[i] == '1';
    return table;
}

struct EngineRun {
    Bytes image;
    np::RunOutcome outcome;
    std::vector<std::uint64_t> progress;
};

// The engine over a stack whose columns lie `columnGap` bytes apart beyond the rows, the gap
// holding set bytes that are no part of the image.
inline EngineRun engineRounds(const Bytes& stack, std::uint64_t rows, std::uint64_t columns,
                              std::uint64_t planes, const std::vector<Bytes>& tables, std::uint64_t maxRounds,
                              bool untilStable, const np::EngineOptions& options,
                              std::uint64_t columnGap = 0) {
    const std::uint64_t stride = rows + columnGap;
    Bytes strided(stride * columns * planes, 7);
    for (std::uint64_t k = 0; k < columns * planes; ++k) {
        std::memcpy(strided.data() + k * stride, stack.data() + k * rows, rows);
    }
    std::vector<np::TableProgram> programs;
    std::vector<const np::TableProgram*> round;
    for (const Bytes& table : tables) {
        std::unique_ptr<bool[]> entries(new bool[table.size()]);
        for (std::size_t i = 0; i < table.size(); ++i) entries[i] = table[i] != 0;
        programs.push_back(np::TableProgram::compile(entries.get(), table.size()));
    }
    for (const auto& program : programs) round.push_back(&program);
    EngineRun run;
    run.image.assign(stack.size(), 9);
    const np::ByteStack image{strided.data(), rows, columns, planes, stride, stride * columns};
    run.outcome = np::runRounds(round, image, run.image.data(), maxRounds, untilStable, options,
                                [&](std::size_t done) { run.progress.push_back(done); });
    return run;
}

}  // namespace nbrmapc_test
