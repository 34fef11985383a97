// Test support: random lookup tables of each kind a logical 3-by-3 lookup tells apart.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "support/random_bytes.hpp"

namespace nbrmapc_test {

// Bit 4 of a 3-by-3 index is the centre pixel itself.
inline bool centreOn(unsigned index) { return (index & 16u) != 0; }

// Arbitrary, all centre-off entries false, or all centre-on entries true.
enum class TableKind { arbitrary, centreOffFalse, centreOnTrue };

// The table's bytes: arbitrary ones for numeric tables (NaNs of every payload
// among them), bytes 0, 1, 2 and 255 for logical ones, with the kind imposed.
template <typename T>
std::vector<std::uint8_t> randomTable(std::uint64_t length, TableKind kind, std::uint32_t seed) {
    if (!std::is_same_v<T, bool>) return randomBytes(length * sizeof(T), seed);
    std::vector<std::uint8_t> lut = randomImage(length, seed);
    for (unsigned i = 0; i < length; ++i) {
        if (kind == TableKind::centreOffFalse && !centreOn(i)) lut[i] = 0;
        if (kind == TableKind::centreOnTrue && centreOn(i) && lut[i] == 0) lut[i] = 255;
    }
    return lut;
}

}  // namespace nbrmapc_test
