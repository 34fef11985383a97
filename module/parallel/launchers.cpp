// The launchers. The typed lookup is not built yet: the output comes back as created.
#include "parallel/launchers.hpp"

namespace raskit::nbrmapc {

void runLookup2by2(hvClassID /*classId*/, hvArray* /*output*/, const hvArray* /*image*/,
                   const hvArray* /*lut*/) {}

void runLookup3by3(hvClassID /*classId*/, hvArray* /*output*/, const hvArray* /*image*/,
                   const hvArray* /*lut*/) {}

}  // namespace raskit::nbrmapc
