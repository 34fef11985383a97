// Test support: a range cut into pieces by a reproducible random sequence of splits.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <tbb/blocked_range.h>

namespace nbrmapc_test {

// Splits randomly chosen divisible pieces until there are maxPieces or none is
// divisible. The pieces come back in no particular order.
template <typename Range>
std::vector<Range> splitRandomly(const Range& whole, std::uint32_t seed, std::size_t maxPieces) {
    std::vector<Range> pieces{whole};
    std::mt19937 gen(seed);
    for (std::size_t attempt = 0; attempt < 8 * maxPieces && pieces.size() < maxPieces; ++attempt) {
        Range& source = pieces[gen() % pieces.size()];
        if (!source.is_divisible()) continue;
        const Range upper(source, tbb::split());
        pieces.push_back(upper);
    }
    return pieces;
}

}  // namespace nbrmapc_test
