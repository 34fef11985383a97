// Zero-filled memory for the arrays the host creates: small blocks from calloc, large ones as huge pages.
#pragma once

#include <cstdint>

namespace hv::detail {

// The size of one transparent huge page on x86-64 and of the alignment of large arrays.
constexpr std::uint64_t kHugePageBytes = std::uint64_t{2} << 20;

// At least `bytes` (non-zero) of zeroed memory; hv:create:outOfMemory if there is none.
// From kHugePageBytes up the memory is a fresh anonymous mapping of whole huge
// pages, aligned to one and advised as huge-page memory: the kernel zeroes each
// page when it is first touched, on the thread that touches it, so creating
// the array writes nothing. Smaller blocks come from calloc.
void* allocateZeroed(std::uint64_t bytes);

// Gives back what allocateZeroed(bytes) returned, for the same `bytes`.
void releaseZeroed(void* data, std::uint64_t bytes) noexcept;

}  // namespace hv::detail
