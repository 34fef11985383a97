// The lookup as a user would first write it: one thread, every neighbour tested against the edges.
#pragma once

#include <cstdint>

namespace nbrmapc_bench {

// side is 2 or 3. A 3-by-3 neighbourhood is centred on the pixel; a 2-by-2 one
// has the pixel at its top-left corner. Positions are visited down each column
// and the columns from left to right, the k-th one owning bit k of the index.
template <typename T>
void serialLookup(const bool* image, std::uint64_t rows, std::uint64_t cols, const T* lut, int side, T* out) {
    const auto M = static_cast<std::int64_t>(rows);
    const auto N = static_cast<std::int64_t>(cols);
    const std::int64_t first = side == 3 ? -1 : 0;
    for (std::int64_t c = 0; c < N; ++c) {
        for (std::int64_t r = 0; r < M; ++r) {
            unsigned index = 0;
            unsigned bit = 1;
            for (std::int64_t dc = first; dc <= 1; ++dc) {
                for (std::int64_t dr = first; dr <= 1; ++dr, bit <<= 1) {
                    const std::int64_t rr = r + dr;
                    const std::int64_t cc = c + dc;
                    if (rr >= 0 && rr < M && cc >= 0 && cc < N && image[cc * M + rr]) index |= bit;
                }
            }
            out[c * M + r] = lut[index];
        }
    }
}

}  // namespace nbrmapc_bench
