// The module's two exported functions: the version query and the entry point.
#include <cstdint>

#include "entry/module_errors.hpp"
#include "entry/raise_error.hpp"
#include "host/hv_array.hpp"
#include "host/hv_plugin_abi.hpp"
#include "parallel/launchers.hpp"

#define NBRMAPC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint64_t kLut2by2Length = 16;
constexpr std::uint64_t kLut3by3Length = 512;

// The output has the image's whole dimension vector and the LUT's class.
hvArray* createOutput(hvClassID classId, const hvArray& image) {
    const std::uint64_t* dims = image.get_dimensions();
    const std::uint64_t ndim = image.get_number_of_dimensions();
    if (classId == hvLOGICAL_CLASS) {
        return hvCreateLogicalArray(ndim, dims);
    }
    return hvCreateNumericArray(ndim, dims, classId, hvREAL);
}

}  // namespace

NBRMAPC_EXPORT void plgfilerequiredapiversion(std::int32_t* interfaceVersion,
                                              std::int32_t* interfaceFeatures) {
    *interfaceVersion = hvPLUGIN_INTERFACE_VERSION;
    *interfaceFeatures = hvPLUGIN_INTERFACE_FEATURES;
}

// numOutputs is never read: slot 0 is always written, and the host always provides it.
NBRMAPC_EXPORT void plgFunction(std::int32_t /*numOutputs*/, hvArray* outputs[], std::int32_t numInputs,
                                const hvArray* inputs[]) {
    using namespace raskit::nbrmapc;
    if (numInputs != 2) {
        raiseError<raskit::nbrmapc::invalidNumInputs>(invalidNumInputsId());
    }
    const hvArray* image = inputs[0];
    const hvArray* lut = inputs[1];

    const std::uint64_t lutLength = lut->get_number_of_elements();
    if (lutLength != kLut2by2Length && lutLength != kLut3by3Length) {
        raiseError<raskit::nbrmap::invalidLUTLength>(invalidLUTLengthId());
    }

    const hvClassID classId = lut->get_class_id();
    hvArray* output = createOutput(classId, *image);
    outputs[0] = output;
    if (hvIsEmpty(output)) {
        return;
    }

    if (lutLength == kLut2by2Length) {
        runLookup2by2(classId, output, image, lut);
    } else {
        runLookup3by3(classId, output, image, lut);
    }
}
