// The memory-traffic floor: copies that read and write the same bytes as one lookup.
#pragma once

#include <algorithm>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace nbrmapc_bench {

// One byte read and one element of T written per pixel, as the lookup does; for
// 8-byte elements the copy widens each byte, so the writes dominate as they do
// in the lookup.
template <typename T>
void serialCopy(const std::uint8_t* in, std::uint64_t count, T* out) {
    std::copy(in, in + count, out);
}

// The copy as plain oneTBB code would write it: default grain and partitioner.
template <typename T>
void parallelCopy(const std::uint8_t* in, std::uint64_t count, T* out) {
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, count), [=](const auto& range) {
        std::copy(in + range.begin(), in + range.end(), out + range.begin());
    });
}

}  // namespace nbrmapc_bench
