// The vector targets the benchmark forces on the plug-in: scalar, AVX2 and AVX-512 where the CPU has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <hwy/targets.h>

namespace nbrmapc_bench {

struct Target {
    std::int64_t bits;
    std::string name;
};

// The plug-in and this program share libhwy and its one chosen target per
// process, so forcing a target here forces the plug-in's dispatch too.
class ForcedTarget {
public:
    explicit ForcedTarget(std::int64_t bits) : forced_(bits != 0) {
        if (forced_) hwy::SetSupportedTargetsForTest(bits);
    }
    ~ForcedTarget() {
        if (forced_) hwy::SetSupportedTargetsForTest(0);
    }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;

private:
    bool forced_;
};

// What the dispatch picks when nothing is forced: the first (best) target this CPU runs.
inline Target bestTarget() {
    const std::vector<std::int64_t> targets = hwy::SupportedAndGeneratedTargets();
    return targets.empty() ? Target{0, "none"} : Target{targets.front(), hwy::TargetName(targets.front())};
}

// Of the targets this CPU runs, the ones worth comparing, best first:
// AVX-512 (with and without the byte permutes), AVX2, and the scalar fallback.
inline std::vector<Target> comparedTargets() {
    std::vector<Target> compared;
    for (const std::int64_t bits : hwy::SupportedAndGeneratedTargets()) {
        if (bits == HWY_AVX3_DL || bits == HWY_AVX3 || bits == HWY_AVX2 || bits == HWY_SCALAR ||
            bits == HWY_EMU128) {
            compared.push_back({bits, hwy::TargetName(bits)});
        }
    }
    return compared;
}

}  // namespace nbrmapc_bench
