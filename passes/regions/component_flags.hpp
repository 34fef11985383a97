// Flags per component that only a few of its runs can raise: the edge's runs, the marker's runs.
#pragma once

#include <cstdint>

#include "regions/packed_rows.hpp"
#include "regions/run_forest.hpp"
#include "regions/scratch_memory.hpp"

namespace nbrmapc::passes::regions {

// flags[root] for every root of the forest: whether the component has a pixel on the image's edge.
// Only the first and last rows' runs and each row's first and last run are read.
ScratchArray<std::uint8_t> edgeComponents(const RunForest& forest);

// flags[root] for every root: whether the component holds a set pixel of `marker`, whose set
// pixels must all lie in the forest's runs. Only the rows that hold marker pixels are read, and
// of those only the runs their pixels fall in.
ScratchArray<std::uint8_t> markedComponents(const RunForest& forest, const PackedRows& marker);

}  // namespace nbrmapc::passes::regions
