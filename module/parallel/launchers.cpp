// The launchers: the output's run-time class becomes the element type of a typed parallel loop.
#include "parallel/launchers.hpp"

#include <cstdint>

#include "kernels/logical_3by3_policy.hpp"
#include "kernels/neighbourhood_index.hpp"
#include "kernels/pixel_policies.hpp"
#include "parallel/numeric_class_types.hpp"
#include "parallel/run_lookup.hpp"

namespace raskit::nbrmapc {

// Turns the output's run-time class into template arguments and hands the work to runLookup, which
// runs the parallel loop. Logical output is dealt with ahead of the numeric classes, because
// visitNumericClass has no case for it and would leave the output unwritten.
void runLookup2by2(hvClassID classId, hvArray* output, const hvArray* image, const hvArray* lut) {
    if (classId == hvLOGICAL_CLASS) {
        runLookup<bool, Algo2by2>(output, image, lut);
        return;
    }
    visitNumericClass(classId, [&](auto element) {
        runLookup<typename decltype(element)::type, Algo2by2>(output, image, lut);
    });
}

void runLookup3by3(hvClassID classId, hvArray* output, const hvArray* image, const hvArray* lut) {
    if (classId == hvLOGICAL_CLASS) {
        // The policy is chosen once per call, from the table's contents; the cast reads the table
        // as one-byte elements.
        switch (chooseLogical3by3Policy(static_cast<const std::uint8_t*>(lut->get_pdata()))) {
            case Logical3by3Policy::zero: runLookup<bool, Algo3by3Zero>(output, image, lut); return;
            case Logical3by3Policy::one: runLookup<bool, Algo3by3One>(output, image, lut); return;
            case Logical3by3Policy::general: runLookup<bool, Algo3by3>(output, image, lut); return;
        }
        return;
    }
    // The argument is an empty tag: only its type matters, to name the instantiation.
    visitNumericClass(classId, [&](auto element) {
        runLookup<typename decltype(element)::type, Algo3by3>(output, image, lut);
    });
}

}  // namespace raskit::nbrmapc
