// The two launchers: from the output's run-time class to a typed parallel lookup.
#pragma once

#include "host/hv_array.hpp"

namespace raskit::nbrmapc {

// Each fills output from image and lut, and returns when every element is
// written; for a class id they do not handle they return at once.
void runLookup2by2(hvClassID classId, hvArray* output, const hvArray* image, const hvArray* lut);
void runLookup3by3(hvClassID classId, hvArray* output, const hvArray* image, const hvArray* lut);

}  // namespace raskit::nbrmapc
