// The fuzz harnesses' reading of their bytes, and the generator that stretches a few into many.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nbrmapc_fuzz {

// Reads the fuzz bytes front to back; past the end every read gives zero, so
// any input, the empty one included, decodes to some call. Bits come low first from
// a byte of their own, read when the last one's eight are spent; bytes read between
// bits do not disturb them.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::uint64_t wide() {
        std::uint64_t value = 0;
        for (int k = 0; k < 8; ++k) {
            value |= std::uint64_t{byte()} << (8 * k);
        }
        return value;
    }
    bool bit() {
        if (bitsLeft_ == 0) {
            bits_ = byte();
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        const bool set = bits_ & 1;
        bits_ >>= 1;
        return set;
    }
    bool exhausted() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::uint8_t bits_ = 0;
    int bitsLeft_ = 0;
};

// Fills arrays too large to take byte by byte from the input; seeded from it, so a
// case is still decided by its bytes alone.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

}  // namespace nbrmapc_fuzz
