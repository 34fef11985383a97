// A 128-bit digest of packed words, which suggests where two runs of words are equal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nbrmapc::passes {

struct Digest {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const Digest& other) const { return low == other.low && high == other.high; }
    bool operator!=(const Digest& other) const { return !(*this == other); }
};

namespace detail {
__extension__ typedef unsigned __int128 Product;  // a 64-by-64-bit product, whole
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

// Digests words one run after another; equal sequences of words give equal digests. Each word
// is xor-ed with a key of its place in the sequence and multiplied, as 128 bits, by the next
// one, and the products' halves are summed: what a changed word adds depends on the word beside
// it, so unlike a sum or a chain of words each mixed on its own, no pattern of changes cancels
// out for every image. Equal digests still only suggest equal words: whoever acts on a match
// compares the words themselves.
class WordDigest {
public:
    void add(const std::uint64_t* words, std::size_t count) {
        std::size_t i = 0;
        if (odd_ && count > 0) {
            fold(pending_, keyed(words[i++]));
            odd_ = false;
        }
        for (; i + 2 <= count; i += 2) {
            const std::uint64_t first = keyed(words[i]);
            fold(first, keyed(words[i + 1]));
        }
        if (i < count) {
            pending_ = keyed(words[i]);
            odd_ = true;
        }
    }

    Digest finish() const {
        std::uint64_t low = low_, high = high_;
        if (odd_) {
            const detail::Product product = static_cast<detail::Product>(pending_) * (key_ | 1);
            low += static_cast<std::uint64_t>(product);
            high += static_cast<std::uint64_t>(product >> 64);
        }
        const std::uint64_t a = detail::mix(low ^ key_);
        const std::uint64_t b = detail::mix(high + detail::rotate(a, 23));
        return {detail::mix(a ^ detail::rotate(b, 41)), b};
    }

private:
    // The key of the next place: an additive sequence of an odd constant, distinct for 2^64 places.
    std::uint64_t keyed(std::uint64_t word) {
        key_ += 0x9e3779b97f4a7c15ULL;
        return word ^ key_;
    }
    void fold(std::uint64_t first, std::uint64_t second) {
        const detail::Product product = static_cast<detail::Product>(first) * second;
        low_ += static_cast<std::uint64_t>(product);
        high_ += static_cast<std::uint64_t>(product >> 64);
    }

    std::uint64_t low_ = 0, high_ = 0;
    std::uint64_t key_ = 0x243f6a8885a308d3ULL;
    std::uint64_t pending_ = 0;
    bool odd_ = false;
};

}  // namespace nbrmapc::passes
