// Test support: the built plug-in, loaded once, and host arrays to call it with.
#pragma once

#include <cstdint>
#include <vector>

#include "host/hv_array.hpp"
#include "hv/arrays.hpp"
#include "hv/plugin.hpp"

namespace nbrmapc_test {

// Loaded as a host loads it: through the loader, from the build tree.
inline const hv::Plugin& moduleUnderTest() {
    static const hv::Plugin plugin = hv::Plugin::load(NBRMAPC_MODULE_PATH);
    return plugin;
}

// A new zero-filled host array of any class, owned by the test.
inline hv::ArrayPtr makeArray(hvClassID classId, const std::vector<std::uint64_t>& dims) {
    return hv::ArrayPtr(classId == hvLOGICAL_CLASS
                            ? hvCreateLogicalArray(dims.size(), dims.data())
                            : hvCreateNumericArray(dims.size(), dims.data(), classId, hvREAL));
}

inline std::vector<std::uint64_t> dimensionsOf(const hvArray& a) {
    return {a.get_dimensions(), a.get_dimensions() + a.get_number_of_dimensions()};
}

}  // namespace nbrmapc_test
