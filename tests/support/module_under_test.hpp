// Test support: the built plug-in, loaded once, as a host loads it.
#pragma once

#include "hv/plugin.hpp"
#include "support/host_arrays.hpp"

namespace nbrmapc_test {

// Loaded through the loader, from the build tree.
inline const hv::Plugin& moduleUnderTest() {
    static const hv::Plugin plugin = hv::Plugin::load(NBRMAPC_MODULE_PATH);
    return plugin;
}

}  // namespace nbrmapc_test
