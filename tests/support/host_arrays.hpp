// Test support: new host arrays of any class, and their shapes as vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "host/hv_array.hpp"
#include "hv/arrays.hpp"

namespace nbrmapc_test {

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
