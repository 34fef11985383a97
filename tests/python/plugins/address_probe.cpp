// A test plug-in that reports where its first input's data lies, so a test can
// tell whether the host lent an array's own memory or a copy of it.
#include <cstdint>

#include "host/hv_array.hpp"
#include "host/hv_plugin_abi.hpp"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Slot 0: a uint64 array with input 0's dimensions, every element the address
// of input 0's data (shaped like the module's output, so lookup() accepts it).
TEST_PLUGIN_EXPORT void plgFunction(std::int32_t /*numOutputs*/, hvArray* outputs[],
                                    std::int32_t /*numInputs*/, const hvArray* inputs[]) {
    const hvArray* image = inputs[0];
    hvArray* report = hvCreateNumericArray(image->get_number_of_dimensions(), image->get_dimensions(),
                                           hvUINT64_CLASS, hvREAL);
    const auto address = reinterpret_cast<std::uintptr_t>(image->get_pdata());
    auto* values = static_cast<std::uint64_t*>(report->get_pdata());
    for (std::uint64_t k = 0; k < report->get_number_of_elements(); ++k) {
        values[k] = address;
    }
    outputs[0] = report;
}

TEST_PLUGIN_EXPORT void plgfilerequiredapiversion(std::int32_t* interfaceVersion,
                                                  std::int32_t* interfaceFeatures) {
    *interfaceVersion = hvPLUGIN_INTERFACE_VERSION;
    *interfaceFeatures = hvPLUGIN_INTERFACE_FEATURES;
}
