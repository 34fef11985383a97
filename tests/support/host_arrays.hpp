// Test support: new host arrays of any class, and their shapes as vectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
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

// A new host array of the class and shape holding a copy of bytes.
inline hv::ArrayPtr makeArray(hvClassID classId, const std::vector<std::uint64_t>& dims,
                              const std::vector<std::uint8_t>& bytes) {
    hv::ArrayPtr a = makeArray(classId, dims);
    if (bytes.size() != a->get_number_of_elements() * hv::elementSize(classId)) {
        throw std::invalid_argument("makeArray: the bytes do not fill the array");
    }
    if (!bytes.empty()) {  // an empty array has no data pointer to copy to
        std::memcpy(a->get_pdata(), bytes.data(), bytes.size());
    }
    return a;
}

// The array's elements as raw bytes, for bit-exact comparisons.
inline std::vector<std::uint8_t> bytesOf(const hvArray& a) {
    const auto* data = static_cast<const std::uint8_t*>(a.get_pdata());
    return {data, data + a.get_number_of_elements() * hv::elementSize(a.get_class_id())};
}

inline std::vector<std::uint64_t> dimensionsOf(const hvArray& a) {
    return {a.get_dimensions(), a.get_dimensions() + a.get_number_of_dimensions()};
}

}  // namespace nbrmapc_test
