// The transpose of a 64-by-64 bit matrix held as 64 words.
#pragma once

#include <cstdint>

namespace nbrmapc::passes::regions {

// Bit j of block[i] becomes bit i of block[j]. Six rounds, w = 32, 16, ..., 1: in each, for every
// i and j clear of bit w, bit j + w of block[i] and bit j of block[i + w] change places (the
// off-diagonal quarters of each square of side 2w swap).
inline void transpose64(std::uint64_t* block) {
    std::uint64_t mask = 0x00000000ffffffffULL;
    for (unsigned width = 32; width != 0; width >>= 1, mask ^= mask << width) {
        for (unsigned i = 0; i < 64; i = (i + width + 1) & ~width) {
            // Row i's high part swaps with row i + width's low part.
            const std::uint64_t swapped = ((block[i] >> width) ^ block[i + width]) & mask;
            block[i] ^= swapped << width;
            block[i + width] ^= swapped;
        }
    }
}

}  // namespace nbrmapc::passes::regions
