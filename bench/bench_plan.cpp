// The benchmark names of the plan's runs, and the floor each module run is compared with.
#include "bench_plan.hpp"

namespace nbrmapc_bench {
namespace {

std::string setting(std::uint64_t side, int threads) {
    return std::to_string(side) + "x" + std::to_string(side) + "/threads:" + std::to_string(threads);
}

}  // namespace

std::string ModuleRun::name() const {
    return "module/" + table->name + "/" + pixelsName(pixels) + "/" + setting(side, threads) +
           (forced ? "/target:" + target.name : "");
}

std::string FloorRun::name() const {
    return std::string(preTouched ? "floorB/" : "floorA/") + kind->name + "/" + setting(side, threads);
}

FloorRun floorFor(const ModuleRun& run, bool preTouched) {
    return {&floorOf(run.table->classId), run.side, run.threads, preTouched};
}

}  // namespace nbrmapc_bench
