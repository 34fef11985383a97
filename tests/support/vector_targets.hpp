// Test support: the vector targets this CPU runs, and a scope that makes every kernel use one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <hwy/targets.h>

namespace nbrmapc_test {

struct VectorTarget {
    std::int64_t bits;  // one HWY_* target bit
    std::string name;   // as Highway names it, for test names and messages
};

// Every target that was compiled in and that this CPU can run, best first. A
// target the CPU lacks is not listed, so tests over this list skip it. "Compiled
// in" is judged by the includer's Highway settings, which are the plug-in's as
// long as both are built with the same compiler and flags.
inline std::vector<VectorTarget> vectorTargets() {
    std::vector<VectorTarget> targets;
    for (const std::int64_t bits : hwy::SupportedAndGeneratedTargets()) {
        targets.push_back({bits, hwy::TargetName(bits)});
    }
    return targets;
}

// While it lives, dynamic dispatch in this process picks `bits` only. libhwy
// is one shared library per process, so this reaches the kernels of a plug-in
// loaded with dlopen as well as those linked into the test.
class ForcedTarget {
public:
    explicit ForcedTarget(std::int64_t bits) { hwy::SetSupportedTargetsForTest(bits); }
    ~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }
    ForcedTarget(const ForcedTarget&) = delete;  // one scope, one restore
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};

}  // namespace nbrmapc_test
