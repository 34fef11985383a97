// The forest's roots numbered as labels in C order, and the table of each label's first pixel and size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/run_forest.hpp"

namespace nbrmapc::passes::regions {

// labels[root] is the root's label, 1 up in the order of the components' first pixels; other
// entries are left as they were. Returns the count; std::length_error beyond int32 labels.
std::size_t numberRoots(const RunForest& forest, std::int32_t* labels);

// The table of every label numberRoots gave: first row, first column, pixel count.
void fillTable(const RunForest& forest, const std::int32_t* labels, std::size_t count, RegionTable& table);

}  // namespace nbrmapc::passes::regions
