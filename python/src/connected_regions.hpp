// Connected regions for Python: labels, propagation, holes, the edge and small objects, without the GIL.
#pragma once

#include <pybind11/pybind11.h>

namespace nbrmapc_python {

// Adds label_regions, propagate_regions, fill_holes, clear_border, remove_small_objects,
// remove_small_holes, seam_label_pairs and relabel_regions to the module.
void registerConnectedRegions(pybind11::module_& m);

}  // namespace nbrmapc_python
