// NumPy arrays as host array handles, and host arrays as NumPy arrays, without copies.
#pragma once

#include <cstddef>

#include <pybind11/numpy.h>

#include "hv/arrays.hpp"

namespace nbrmapc_python {

// Owns one array the host created and is the base object of the NumPy array
// over its data, so the data lives exactly as long as some view of it does.
class HostBuffer {
public:
    explicit HostBuffer(hv::ArrayPtr array) : array_(std::move(array)) {}
    const hvArray& array() const { return *array_; }

private:
    hv::ArrayPtr array_;
};

// A borrowing handle over the array's own memory. The array must be
// Fortran-contiguous, aligned and of a dtype with a host class (TypeError or
// ValueError naming input `position` otherwise), and must outlive the handle.
hv::ArrayPtr borrowNdarray(const pybind11::array& array, std::size_t position);

// A Fortran-ordered NumPy array over the host array's data, whose base owns
// the handle; None for a null handle. An empty array has no data to share and
// becomes a fresh empty NumPy array.
pybind11::object ndarrayOverHostArray(hv::ArrayPtr array);

}  // namespace nbrmapc_python
