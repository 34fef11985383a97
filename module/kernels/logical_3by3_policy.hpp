// Picks the pixel policy for a logical 512-entry table: a shortcut where it gives the same output.
#pragma once

#include <cstdint>

namespace raskit::nbrmapc {

enum class Logical3by3Policy { zero, one, general };

// Names Algo3by3Zero when every centre-off entry is zero, else Algo3by3One when
// every centre-on entry is non-zero, else Algo3by3. Each half is scanned in
// ascending index order and only until its answer is known.
inline Logical3by3Policy chooseLogical3by3Policy(const std::uint8_t* lut) {
    constexpr unsigned kCentreBit = 16;
    bool centreOffAllZero = true;
    for (unsigned i = 0; i < 512 && centreOffAllZero; ++i) {
        if ((i & kCentreBit) == 0 && lut[i] != 0) centreOffAllZero = false;
    }
    if (centreOffAllZero) return Logical3by3Policy::zero;
    for (unsigned i = 0; i < 512; ++i) {
        if ((i & kCentreBit) != 0 && lut[i] == 0) return Logical3by3Policy::general;
    }
    return Logical3by3Policy::one;
}

}  // namespace raskit::nbrmapc
