// A stack in packed bits, and the two packed states a run keeps between its trips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "nbrmapc_passes/multi_pass.hpp"

namespace nbrmapc::passes {

// A whole stack in packed bits: column c of plane p is `wordsPerColumn` words at
// words + (p * columns + c) * wordsPerColumn.
struct PackedStack {
    std::uint64_t* words;
    std::size_t rows;
    std::size_t columns;
    std::size_t planes;
    std::size_t wordsPerColumn;

    std::uint64_t* column(std::size_t plane, std::size_t c) const {
        return words + (plane * columns + c) * wordsPerColumn;
    }
};

// The words a packed stack of the image's shape takes.
std::size_t packedWords(const ByteStack& image);

// Copies one packed stack into another of its shape, in parallel.
void copyPackedStack(const PackedStack& from, const PackedStack& to);

// The two packed states between trips. Where they fit, they lie at the end of the output's
// own memory, which holds nothing until the last unpack; otherwise (or without an output) they are
// allocated.
class PackedStates {
public:
    PackedStates(const ByteStack& image, std::uint8_t* out);

    const PackedStack& source() const { return a_; }
    const PackedStack& target() const { return b_; }
    void swap() { std::swap(a_, b_); }

    // The source state as bytes into the output, in place where it lies there: the columns
    // whose bytes end below the state first, then the rest from a copy of their bits.
    void unpackSource();

private:
    ByteStack image_;
    std::uint8_t* out_;
    std::vector<std::uint64_t> owned_;
    PackedStack a_{}, b_{};
};

// A packed stack of the image's shape in memory of its own.
class OwnedPackedStack {
public:
    // Left uninitialised: a kept state is read only where it was written.
    explicit OwnedPackedStack(const ByteStack& image)
        : words_(new std::uint64_t[packedWords(image)]),
          stack_{words_.get(), image.rows, image.columns, image.planes, (image.rows + 63) / 64} {}
    // One of another's shape.
    explicit OwnedPackedStack(const PackedStack& shape)
        : OwnedPackedStack(ByteStack{nullptr, shape.rows, shape.columns, shape.planes, shape.rows,
                                     shape.rows * shape.columns}) {}
    const PackedStack& stack() const { return stack_; }

private:
    std::unique_ptr<std::uint64_t[]> words_;
    PackedStack stack_;
};

}  // namespace nbrmapc::passes
