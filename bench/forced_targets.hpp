// The vector targets the benchmark compares: scalar, AVX2 and AVX-512 where the CPU has them.
#pragma once

#include <cstdint>
#include <vector>

#include "support/vector_targets.hpp"

namespace nbrmapc_bench {

// The plug-in and this program share libhwy and its one chosen target per
// process, so forcing a target here forces the plug-in's dispatch too.
using Target = nbrmapc_test::VectorTarget;
using nbrmapc_test::ForcedTarget;

// What the dispatch picks when nothing is forced: the best target this CPU runs.
inline Target bestTarget() {
    const std::vector<Target> targets = nbrmapc_test::vectorTargets();
    return targets.empty() ? Target{0, "none"} : targets.front();
}

// Of the targets this CPU runs, the ones worth comparing, best first:
// AVX-512 (with and without the byte permutes), AVX2, and the scalar fallback.
inline std::vector<Target> comparedTargets() {
    std::vector<Target> compared;
    for (const Target& target : nbrmapc_test::vectorTargets()) {
        const std::int64_t bits = target.bits;
        if (bits == HWY_AVX3_DL || bits == HWY_AVX3 || bits == HWY_AVX2 || bits == HWY_SCALAR ||
            bits == HWY_EMU128) {
            compared.push_back(target);
        }
    }
    return compared;
}

}  // namespace nbrmapc_bench
