// Test support: reproducible random images and table contents.
#pragma once

#include <algorithm>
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

// Runs of clear and of set pixels (set bytes 1, 2 or 255) of 1 to maxRun
// pixels, as in solid shapes: whole vectors of one kind, and vectors that mix them.
inline std::vector<std::uint8_t> randomRuns(std::uint64_t pixels, std::uint64_t maxRun, std::uint32_t seed) {
    static constexpr std::uint8_t kSetBytes[] = {1, 2, 255};
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::uint64_t> length(1, maxRun);
    std::vector<std::uint8_t> image(pixels, 0);
    bool set = gen() % 2 != 0;
    for (std::uint64_t k = 0; k < pixels; set = !set) {
        const std::uint64_t end = std::min(pixels, k + length(gen));
        for (; k < end; ++k) image[k] = set ? kSetBytes[gen() % 3] : 0;
    }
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
