// A 128-bit digest of packed words, and the fold of tiles' digests into an image's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nbrmapc::passes {

struct Digest {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const Digest& other) const { return low == other.low && high == other.high; }
    bool operator<(const Digest& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};

namespace detail {
inline std::uint64_t rotate(std::uint64_t x, int bits) { return x << bits | x >> (64 - bits); }
// The finaliser of a well-mixed 64-bit hash: every input bit reaches every output bit.
inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ x >> 33;
}
}  // namespace detail

// Digests words one run after another; equal sequences of runs give equal digests. Four
// independent lanes keep the multiplier busy.
class WordDigest {
public:
    void add(const std::uint64_t* words, std::size_t count) {
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            for (int k = 0; k < 4; ++k) lanes_[k] = step(lanes_[k], words[i + k], k);
        }
        for (; i < count; ++i) lanes_[0] = step(lanes_[0], words[i], 0);
        length_ += count;
    }

    Digest finish() const {
        const std::uint64_t a = detail::mix(lanes_[0] ^ detail::rotate(lanes_[1], 17) ^ length_);
        const std::uint64_t b = detail::mix(lanes_[2] ^ detail::rotate(lanes_[3], 41) ^ ~length_);
        return {detail::mix(a ^ detail::rotate(b, 23)), detail::mix(b + a * 0x9e3779b97f4a7c15ULL)};
    }

private:
    static std::uint64_t step(std::uint64_t lane, std::uint64_t word, int k) {
        static constexpr std::uint64_t keys[4] = {0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL,
                                                  0x94d049bb133111ebULL, 0xd6e8feb86659fd93ULL};
        return detail::rotate((lane ^ word) * keys[k], 31) + keys[3 - k];
    }

    std::uint64_t lanes_[4] = {1, 2, 3, 4};
    std::uint64_t length_ = 0;
};

// The digest of an image from its tiles' digests, taken in one fixed order.
class DigestFold {
public:
    void add(const Digest& tile) {
        low_ = detail::mix(low_ ^ tile.low) + detail::rotate(tile.high, 29);
        high_ = detail::mix(high_ + tile.high) ^ detail::rotate(tile.low, 43);
    }
    Digest finish() const { return {low_, high_}; }

private:
    std::uint64_t low_ = 0x243f6a8885a308d3ULL;
    std::uint64_t high_ = 0x13198a2e03707344ULL;
};

}  // namespace nbrmapc::passes
