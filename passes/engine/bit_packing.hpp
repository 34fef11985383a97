// Bytes to packed bits and back, one column at a time, on the best vector target of the CPU.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nbrmapc::passes {

// pack: `count` bytes (any non-zero byte set) to ceil(count / 64) words, bit b of word w being
// byte 64 w + b; the last word's bits past `count` are clear.
// unpack: the first `count` bits of `words` to bytes of 0 or 1.
struct BitPackingKernels {
    void (*pack)(const std::uint8_t* bytes, std::size_t count, std::uint64_t* words);
    void (*unpack)(const std::uint64_t* words, std::size_t count, std::uint8_t* bytes);
};

// The kernels of the best target this CPU runs (or the one a test forced).
const BitPackingKernels& bitPackingKernels();

}  // namespace nbrmapc::passes
