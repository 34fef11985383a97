// The fuzzer's reading of its bytes: one host call with its inputs, decided byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/hv_class_id.hpp"

namespace nbrmapc_fuzz {

// Reads the fuzz bytes front to back; past the end every read gives zero, so
// any input, the empty one included, decodes to some call.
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
    bool exhausted() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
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

// One array as the harness hands it to the host: class, dimensions as asked
// (before the host's normalisation), element bytes, and how it is made.
struct ArraySpec {
    hvClassID classId = hvLOGICAL_CLASS;
    std::vector<std::uint64_t> dims;
    std::vector<std::uint8_t> bytes;
    bool borrowed = false;
};

struct CallCase {
    int numInputs = 2;
    std::int32_t numOutputs = 1;
    bool returningChannel = false;
    std::size_t targetChoice = 0;  // index into the vector targets this CPU runs, modulo their count
    ArraySpec image;
    ArraySpec lut;
};

// The whole call, or nothing when the bytes ask for an image too large to check quickly.
bool decodeCall(ByteReader& in, CallCase& call);

}  // namespace nbrmapc_fuzz
