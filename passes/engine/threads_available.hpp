// The threads the engine's parallel loops may count on, for cutting their work into tasks.
#pragma once

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>

namespace nbrmapc::passes {

// The arena's concurrency, or fewer under a tbb::global_control limit: the limit caps the threads
// that run but not the arena's count, and work cut for more threads than run only adds overhead.
inline std::size_t threadsAvailable() {
    const auto arena = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    return std::min(arena, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

}  // namespace nbrmapc::passes
