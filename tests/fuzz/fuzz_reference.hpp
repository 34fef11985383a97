// What one host call must give, worked out apart from the module: the error, or every output byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_case.hpp"
#include "hv/arrays.hpp"

namespace nbrmapc_fuzz {

struct Outcome {
    std::string error;  // the identifier of the error, or empty for a result
    std::vector<std::uint64_t> dims;
    std::vector<std::uint8_t> bytes;
};

// Host arrays have at least two dimensions: missing ones are 1.
inline std::vector<std::uint64_t> hostDims(std::vector<std::uint64_t> dims) {
    while (dims.size() < 2) {
        dims.push_back(1);
    }
    return dims;
}

// The weight of the neighbour at (dr, dc) from the pixel, or 0 outside the neighbourhood:
// bits count down each column, then across, from the neighbourhood's top left.
inline unsigned weight(int size, int dr, int dc) {
    const int first = size == 3 ? -1 : 0;
    if (dr < first || dc < first || dr >= first + size || dc >= first + size) {
        return 0;
    }
    return 1u << ((dc - first) * size + (dr - first));
}

inline unsigned neighbourhoodIndex(const std::vector<std::uint8_t>& pixels, std::uint64_t M, std::uint64_t N,
                                   std::uint64_t row, std::uint64_t col, int size) {
    unsigned index = 0;
    for (int dc = -1; dc <= 1; ++dc) {
        for (int dr = -1; dr <= 1; ++dr) {
            const std::int64_t r = static_cast<std::int64_t>(row) + dr;
            const std::int64_t c = static_cast<std::int64_t>(col) + dc;
            const bool inside =
                r >= 0 && c >= 0 && r < static_cast<std::int64_t>(M) && c < static_cast<std::int64_t>(N);
            if (inside && pixels[static_cast<std::uint64_t>(c) * M + static_cast<std::uint64_t>(r)] != 0) {
                index += weight(size, dr, dc);
            }
        }
    }
    return index;
}

// In the module's order: the input count, the table's length, the host's create, then the lookup.
inline Outcome expectedOutcome(const CallCase& call) {
    if (call.numInputs != 2) {
        return {"raskit:nbrmapc:invalidNumInputs", {}, {}};
    }
    const std::uint64_t elementBytes = hv::elementSize(call.lut.classId);
    const std::uint64_t length = call.lut.bytes.size() / elementBytes;
    if (length != 16 && length != 512) {
        return {"raskit:nbrmap:invalidLUTLength", {}, {}};
    }
    const bool logical = call.lut.classId == hvLOGICAL_CLASS;
    if (!logical && (call.lut.classId < hvDOUBLE_CLASS || call.lut.classId > hvUINT64_CLASS)) {
        return {"hv:create:notNumericClass", {}, {}};
    }
    Outcome out{"", hostDims(call.image.dims), {}};
    std::uint64_t pixels = 1;
    for (const std::uint64_t d : out.dims) {
        pixels *= d;
    }
    if (pixels == 0) {
        return out;
    }
    const std::uint64_t M = out.dims[0];
    const std::uint64_t N = pixels / M;
    const int size = length == 16 ? 2 : 3;
    out.bytes.resize(pixels * elementBytes);
    for (std::uint64_t c = 0; c < N; ++c) {
        for (std::uint64_t r = 0; r < M; ++r) {
            const unsigned index = neighbourhoodIndex(call.image.bytes, M, N, r, c, size);
            std::uint8_t* element = &out.bytes[(c * M + r) * elementBytes];
            const std::uint8_t* entry = &call.lut.bytes[index * elementBytes];
            if (logical) {
                *element = *entry != 0 ? 1 : 0;
            } else {
                std::memcpy(element, entry, elementBytes);
            }
        }
    }
    return out;
}

}  // namespace nbrmapc_fuzz
