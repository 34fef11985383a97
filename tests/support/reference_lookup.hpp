// Test support: the lookup written the obvious way, byte by byte, apart from the module's code.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace nbrmapc_test {

// The index from the rule itself: the neighbourhood's positions, counted down
// each column and then across, own bits 0, 1, 2, ...; a 2-by-2 neighbourhood
// starts at the pixel, a 3-by-3 one is centred on it; outside counts as clear.
inline unsigned referenceIndex(const std::vector<std::uint8_t>& image, std::uint64_t M, std::uint64_t N,
                               std::uint64_t row, std::uint64_t col, int size) {
    const int first = size == 3 ? -1 : 0;
    unsigned index = 0;
    int bit = 0;
    for (int dc = first; dc < first + size; ++dc) {
        for (int dr = first; dr < first + size; ++dr, ++bit) {
            const auto r = static_cast<std::int64_t>(row) + dr;
            const auto c = static_cast<std::int64_t>(col) + dc;
            if (r < 0 || c < 0 || r >= static_cast<std::int64_t>(M) || c >= static_cast<std::int64_t>(N))
                continue;
            if (image[static_cast<std::uint64_t>(c) * M + static_cast<std::uint64_t>(r)] != 0)
                index |= 1u << bit;
        }
    }
    return index;
}

// The expected output bytes: a copy of the selected entry's bytes, except that a
// logical table's entry becomes exactly 0 or 1.
inline std::vector<std::uint8_t> referenceLookup(const std::vector<std::uint8_t>& image, std::uint64_t M,
                                                 std::uint64_t N, const std::vector<std::uint8_t>& lutBytes,
                                                 std::uint64_t lutLength, bool logical) {
    const std::uint64_t elementSize = lutBytes.size() / lutLength;
    const int size = lutLength == 16 ? 2 : 3;
    std::vector<std::uint8_t> out(M * N * elementSize);
    for (std::uint64_t c = 0; c < N; ++c) {
        for (std::uint64_t r = 0; r < M; ++r) {
            const std::uint64_t at = (c * M + r) * elementSize;
            const std::uint64_t entry = referenceIndex(image, M, N, r, c, size) * elementSize;
            if (logical) {
                out[at] = lutBytes[entry] != 0 ? 1 : 0;
            } else {
                std::memcpy(&out[at], &lutBytes[entry], elementSize);
            }
        }
    }
    return out;
}

}  // namespace nbrmapc_test
