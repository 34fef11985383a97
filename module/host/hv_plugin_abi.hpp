// The binary interface between the host and a plug-in: the two exported functions.
#pragma once

#include <cstdint>

class hvArray;

extern "C" {
// The plug-in's only way in for work: fills output slots from the inputs.
using hvPluginFunction = void (*)(std::int32_t numOutputs, hvArray* outputs[], std::int32_t numInputs,
                                  const hvArray* inputs[]);
// Reports the host interface the plug-in was built against.
using hvPluginVersionFunction = void (*)(std::int32_t* interfaceVersion, std::int32_t* interfaceFeatures);
}

inline constexpr const char* hvPLUGIN_FUNCTION_NAME = "plgFunction";
inline constexpr const char* hvPLUGIN_VERSION_FUNCTION_NAME = "plgfilerequiredapiversion";

// The one interface this host speaks; a plug-in must report exactly these.
inline constexpr std::int32_t hvPLUGIN_INTERFACE_VERSION = 131482;
inline constexpr std::int32_t hvPLUGIN_INTERFACE_FEATURES = 0x8000000;
