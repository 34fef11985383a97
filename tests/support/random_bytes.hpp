// Test support: reproducible random images and table contents.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace nbrmapc_test {

// Pixels as a host may hand them over: mostly 0 and 1, with other set bytes
// mixed in, since any non-zero byte counts as set.
inline std::vector<std::uint8_t> randomImage(std::uint64_t pixels, std::uint32_t seed) {
    static constexpr std::uint8_t kBytes[] = {0, 0, 0, 1, 1, 2, 255};
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, sizeof(kBytes) - 1);
    std::vector<std::uint8_t> image(pixels);
    for (auto& p : image) p = kBytes[pick(gen)];
    return image;
}

// Arbitrary bytes: for floating-point tables these include NaNs of every payload.
inline std::vector<std::uint8_t> randomBytes(std::uint64_t count, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(gen));
    return bytes;
}

}  // namespace nbrmapc_test
