// Host-side array ownership and bookkeeping on top of the plug-in's array operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/hv_array.hpp"

namespace hv {

struct ArrayDeleter {
    void operator()(hvArray* a) const noexcept { hvDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<hvArray, ArrayDeleter>;

// A handle over memory the caller keeps: destroying the handle leaves the memory
// alone, and the memory must outlive the handle.
HV_API ArrayPtr borrowArray(void* data, hvClassID classId, std::uint64_t ndim, const std::uint64_t* dims);

// Bytes per element; classes outside the host's table are stored as opaque 8-byte elements.
HV_API std::uint64_t elementSize(hvClassID classId);
// "logical", "double", ..., or "class N" for an id outside the table.
HV_API std::string className(hvClassID classId);

// Counts of arrays created by the host's create operations, for leak checks.
HV_API std::uint64_t createdArrayCount();
HV_API std::uint64_t liveArrayCount();

}  // namespace hv
