// A oneTBB arena of n threads pinned to n CPUs of the process's set, as `taskset` pins a process.
#pragma once

#include <sched.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace nbrmapc_bench {

// The CPUs this process may run on (its taskset), lowest first.
inline std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Work run through `execute` runs on `threads` threads pinned to the first `threads` allowed
// CPUs, so that a figure for n threads is one of n cores. Each may move among those CPUs, as a
// process under `taskset` does, where the system's other work holds one of them for a while. The
// calling thread is pinned too while it works in the arena, and set free again after.
class PinnedArena {
public:
    PinnedArena(std::size_t threads, const std::vector<int>& cpus)
        : arena_(static_cast<int>(threads), 1), observer_(arena_, threads, cpus) {
        observer_.observe(true);
    }
    ~PinnedArena() { observer_.observe(false); }

    template <class F>
    void execute(const F& f) {
        arena_.execute(f);
    }

private:
    class Pinning : public tbb::task_scheduler_observer {
    public:
        Pinning(tbb::task_arena& arena, std::size_t threads, std::vector<int> cpus)
            : tbb::task_scheduler_observer(arena), threads_(threads), cpus_(std::move(cpus)) {}
        void on_scheduler_entry(bool) override {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t k = 0; k < threads_ && k < cpus_.size(); ++k) CPU_SET(cpus_[k], &some);
            sched_setaffinity(0, sizeof some, &some);
        }
        void on_scheduler_exit(bool) override {
            cpu_set_t all;
            CPU_ZERO(&all);
            for (const int cpu : cpus_) CPU_SET(cpu, &all);
            sched_setaffinity(0, sizeof all, &all);
        }

    private:
        std::size_t threads_;
        std::vector<int> cpus_;
    };

    tbb::task_arena arena_;
    Pinning observer_;
};

}  // namespace nbrmapc_bench
