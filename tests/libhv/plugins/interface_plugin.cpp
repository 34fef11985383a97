// A plug-in that gets its interface wrong in one way, chosen when it is built:
// REPORTED_VERSION and REPORTED_FEATURES set what it reports, and OMIT_ENTRY or
// OMIT_VERSION leave one of the two exports out.
#include <cstdint>

#include "host/hv_plugin_abi.hpp"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef OMIT_ENTRY
TEST_PLUGIN_EXPORT void plgFunction(std::int32_t, hvArray*[], std::int32_t, const hvArray*[]) {}
#endif

#ifndef OMIT_VERSION
TEST_PLUGIN_EXPORT void plgfilerequiredapiversion(std::int32_t* interfaceVersion,
                                                  std::int32_t* interfaceFeatures) {
    *interfaceVersion = REPORTED_VERSION;
    *interfaceFeatures = REPORTED_FEATURES;
}
#endif
