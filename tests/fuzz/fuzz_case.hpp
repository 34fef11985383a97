// The fuzzer's reading of its bytes: one host call with its inputs, decided byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_bytes.hpp"
#include "host/hv_class_id.hpp"

namespace nbrmapc_fuzz {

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
