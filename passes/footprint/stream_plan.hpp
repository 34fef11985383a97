// How a run of footprint steps is cut: into trips through memory, and each trip into tasks.
#pragma once

#include <cstddef>
#include <vector>

#include "footprint/column_stream.hpp"

namespace nbrmapc::passes {

// The steps of each trip, in order: consecutive steps while the sums of their reaches stay at
// most `maxReach` on every side (a step that reaches further alone).
std::vector<std::vector<const FootprintStep*>> planTrips(const std::vector<const FootprintStep*>& steps,
                                                         std::size_t maxReach);

// The sum of the steps' reaches, and the longest shifted read of any.
StepReach reachOf(const std::vector<const FootprintStep*>& steps);
std::size_t longestShiftOf(const std::vector<const FootprintStep*>& steps);

// The tasks of a trip over a rows x columns x planes stack: bands of whole words of rows by
// strips of columns. Zero sides are chosen: whole columns unless a band's streamed columns
// would take several megabytes, and on more than one thread strips for a few tasks a thread.
std::vector<StreamTask> planTasks(const StreamTrip& trip, std::size_t planes, std::size_t threads,
                                  std::size_t bandRows, std::size_t stripColumns);

}  // namespace nbrmapc::passes
