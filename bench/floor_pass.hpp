// The memory-traffic floor: a parallel pass that reads the image's bytes and writes one output element per
// pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "bench_cases.hpp"

namespace nbrmapc_bench {

// One byte read and one element of T written per pixel, as the lookup does;
// wider elements take the byte's value, so the writes are as wide as the lookup's.
template <typename T>
void floorPass(const std::uint8_t* in, std::uint64_t count, T* out) {
    constexpr std::uint64_t kGrain = std::uint64_t{1} << 16;
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, count, kGrain), [=](const auto& range) {
        std::copy(in + range.begin(), in + range.end(), out + range.begin());
    });
}

// The floors a case is measured against: an output as wide as the case's,
// made by the same host create operation (logical or numeric).
struct FloorKind {
    const char* name;
    hvClassID classId;
};

inline const std::vector<FloorKind>& floorKinds() {
    static const std::vector<FloorKind> kinds = {
        {"logical", hvLOGICAL_CLASS}, {"1-byte", hvUINT8_CLASS},  {"2-byte", hvUINT16_CLASS},
        {"4-byte", hvUINT32_CLASS},   {"8-byte", hvUINT64_CLASS},
    };
    return kinds;
}

inline const FloorKind& floorOf(hvClassID classId) {
    if (classId == hvLOGICAL_CLASS) return floorKinds().front();
    for (const FloorKind& kind : floorKinds()) {
        if (kind.classId != hvLOGICAL_CLASS && hv::elementSize(kind.classId) == hv::elementSize(classId))
            return kind;
    }
    return floorKinds().back();
}

}  // namespace nbrmapc_bench
