// The per-pixel lookup: the table entry that a pixel's neighbourhood selects.
#pragma once

#include <cstdint>
#include <type_traits>

namespace raskit::nbrmapc {

// Numeric entries are returned as they are, bit for bit. A logical entry is
// read as its byte and returned as 0 or 1, so a table byte of 2 or 255 never
// reaches a logical output.
template <typename T, typename IndexAlgo>
T lookupEntry(const T* lut, const std::uint8_t* image, std::uint64_t M, std::uint64_t N, std::uint64_t row,
              std::uint64_t col) {
    const std::uint64_t entry = IndexAlgo::computeIndex(image, M, N, row, col);
    if constexpr (std::is_same_v<T, bool>) {
        return reinterpret_cast<const std::uint8_t*>(lut)[entry] != 0;
    } else {
        return lut[entry];
    }
}

}  // namespace raskit::nbrmapc
